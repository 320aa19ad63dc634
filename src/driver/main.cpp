// Program entry of the solver: rivora_breach CASEFILE (or the file name at the prompt).
#include <cstdlib>
#include <unistd.h>

#include "driver/run.hpp"

namespace {

// OpenMP threads that wait at a barrier spin for a long time before they sleep; on a machine whose other
// cores are busy the spinning thread takes the core from the one it waits for, and a run gets 5-10 times
// slower. Unless the user chose a waiting policy, the solver restarts itself once with a short spin: the
// thread library reads its settings only when the program starts.
void limit_spin_waiting(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
    if (setenv("GOMP_SPINCOUNT", "1000", 1) != 0) return;
    execvp(argv[0], argv);  // returns only on failure: then go on with the default policy
}

}  // namespace

int main(int argc, char** argv) {
    limit_spin_waiting(argv);
    return rivora::driver::run_main(argc, argv);
}

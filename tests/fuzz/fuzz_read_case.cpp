// libFuzzer target for the reading of a case file: the input bytes are written to a scratch file, which is then
// opened as the solver opens it (modify mode: old results are cleared) and read as the solver reads it - grid,
// attributes, conditions, hydrograph, tributary and grain-size tables. A stop with a message is an allowed
// ending; a crash, a sanitizer report or a leak is not.
#include <cgnslib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "casefile/condition_reader.hpp"
#include "casefile/grid_input.hpp"
#include "core/fatal.hpp"

namespace {

std::string scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz_read_case." + std::to_string(getpid()) + ".cgn";
}

void read_case(const std::string& file) {
    using namespace rivora;
    int fn = -1;
    if (cg_open(file.c_str(), CG_MODE_MODIFY, &fn) != CG_OK) return;
    try {
        casefile::CfLayer cf;
        if (casefile::cf_init_modify(cf, fn) == 0) {
            const auto input = casefile::read_grid_input(cf, file);
            if (casefile::cf_init_read(cf, fn) == 0) {
                Model m;
                m.cond = casefile::read_conditions(cf, file, input.isize - 1, input.jsize - 1);
                casefile::read_hydrograph(cf, m, file);
                if (m.cond.j_mix == 1) casefile::read_mixture(cf, m, file);
            }
        }
    } catch (const FatalStop&) {
    }
    cg_close(fn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = scratch_file();
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    read_case(file);
    std::remove(file.c_str());
    return 0;
}

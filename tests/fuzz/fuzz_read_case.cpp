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

#include "casefile/case_reading.hpp"
#include "casefile/cf.hpp"
#include "core/fatal.hpp"

namespace {

std::string scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fuzz_read_case." + std::to_string(getpid()) + ".cgn";
}

void read_case(const std::string& file) {
    int fn = -1;
    if (cg_open(file.c_str(), CG_MODE_MODIFY, &fn) != CG_OK) return;
    try {
        rivora::casefile::CfLayer cf;
        if (rivora::casefile::cf_init_modify(cf, fn) == 0) rivora::casefile::read_whole_case(fn, file);
    } catch (const rivora::FatalStop&) {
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

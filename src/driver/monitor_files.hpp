// Plain-text monitor files in the current folder: the two discharge monitors (levee-breach runs
// with "i_qcal"/"j_qcal" = 1) and the two levee-end search logs (always, with a header line).
// Reads: "i_qcal", "j_qcal".
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/state/conditions.hpp"

namespace rivora::driver {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct MonitorFiles {
    FilePtr i_qcal, j_qcal, ts_check_j, ts_check_k;  // null when not opened

    // Replaces or creates the files that are to exist; a file that cannot be created stops the run.
    void open(const Conditions& c);
};

}  // namespace rivora::driver

// Scenario sweeps: one case per combination of listed values, written into a folder of case folders, and the
// summary table collected from the runs in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rivora::casebuild {

struct SweepCase {
    std::string name;                 // "case_001", ...
    std::vector<std::string> values;  // one per swept key, as TOML text
};

struct Sweep {
    std::vector<std::string> keys;  // dotted paths, e.g. "grid.breach_i", "conditions.alphaSta"
    std::vector<SweepCase> cases;
};

// Reads BASE (a case description) and SWEEP (the same sections, every leaf a list of the values to try; a value
// may itself be a list), builds and checks every combination, then writes OUTDIR/case_NNN/case.toml and case.cgn
// and OUTDIR/cases.csv (case name and the values of each swept key). OUTDIR must not exist or be empty. Throws
// std::runtime_error naming the key or the case (with its values) that cannot be built; nothing is written then.
Sweep write_sweep(const std::filesystem::path& base, const std::filesystem::path& sweep, const std::filesystem::path& outdir);

// Status of the run in a case folder from its "exit_status" file: "ok" (0), "outputs missing" (2: the run reached
// its end but some output steps could not be written), "failed N", or "not run" (no such file).
std::string run_status(const std::filesystem::path& case_dir);

// The case folder names of a sweep folder, in the order of OUTDIR/cases.csv. Throws std::runtime_error when it
// cannot be read.
std::vector<std::string> sweep_cases(const std::filesystem::path& outdir);

// The summary table of a sweep folder as CSV: case, the swept values, the run's status ("ok", "outputs missing",
// "failed N", "not run"), breach time (the opening time the run's console log run.log reports, else the first
// output with a breached cell), peak breach discharge and flooded volume (largest land-side water) from each
// case's breach_record.csv, and the water-budget imbalance in % when run.log reports one. Cells without a value
// are empty. Throws when OUTDIR/cases.csv cannot be read.
std::string sweep_summary(const std::filesystem::path& outdir);

}  // namespace rivora::casebuild

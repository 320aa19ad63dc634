// The solver's breach record "breach_record.csv" read back: one row per output step.
#pragma once

#include <filesystem>
#include <vector>

namespace rivora::casebuild {

struct BreachRow {
    double time = 0, breached_cells = 0, width = 0, discharge = 0, land_volume = 0;
};

// Throws std::runtime_error naming the file and the line for a missing file, another header or a row that is
// not five numbers.
std::vector<BreachRow> read_breach_record(const std::filesystem::path& file);

}  // namespace rivora::casebuild

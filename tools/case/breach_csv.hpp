// The solver's breach record "breach_record.csv" read back: one row per output step.
#pragma once

#include <filesystem>
#include <vector>

namespace rivora::casebuild {

struct BreachRow {
    double time = 0, breached_cells = 0, width = 0, discharge = 0, land_volume = 0;
    double land_inflow = 0, land_edge_outflow = 0, land_bed_taken = 0;  // 0 in a record of five columns
    double opening_width = 0;  // 0 in a record of five columns
};

// Throws std::runtime_error naming the file and the line for a missing file, another header or a row that has
// not the header's number of values. Takes the record of nine columns and the earlier one of five.
std::vector<BreachRow> read_breach_record(const std::filesystem::path& file);

}  // namespace rivora::casebuild

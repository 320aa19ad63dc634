// Reader of "breach_record.csv": the header the solver writes, then rows of numbers. Records of earlier
// solvers end after the land volume; their rows read back with zero land-side totals.
#include "case/breach_csv.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace rivora::casebuild {

// Reads the whole file or throws; no partly read record is returned. The first line must match one
// of the two headers exactly, and that choice fixes how many values each later row must hold.
std::vector<BreachRow> read_breach_record(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(fmt::format("cannot read the breach record {}", file.string()));
    std::string line;
    const std::string old_header = "time_s,breached_cells,breach_width_m,breach_discharge_m3s,land_volume_m3";
    const std::string header = old_header + ",land_inflow_m3,land_edge_outflow_m3,land_bed_taken_m3,opening_width_m";
    if (!std::getline(in, line) || (line != header && line != old_header))
        throw std::runtime_error(fmt::format("{} is not a breach record: its first line is not \"{}\"", file.string(), header));
    // Kept before the loop, which overwrites `line` with the data rows.
    const bool old = line == old_header;
    const int columns = old ? 5 : 9;
    std::vector<BreachRow> rows;
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        // Zeroed for each row, so a row of five values leaves the last four at 0.
        std::array<double, 9> v{};
        const char* p = line.data();
        const char* end = p + line.size();
        int n = 0;
        for (; n < columns && p <= end; ++n) {
            const auto [next, ec] = std::from_chars(p, end, v[n]);
            if (ec != std::errc{} || (next != end && *next != ',')) break;
            p = next + 1;
        }
        // After the last number `p` stands at `end + 1`, so this proves the line was used up. With
        // five columns, "1,2,3,4,5," leaves `p` at `end` and is rejected, as is a sixth value.
        if (n != columns || p != end + 1)
            throw std::runtime_error(fmt::format("{} line {}: expected {} numbers, found \"{}\"", file.string(), number,
                                                 old ? "five" : "nine", line));
        rows.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
    }
    return rows;
}

}  // namespace rivora::casebuild

// Quick-look plots as PNG: a map of one output field over the grid (colour bar, levee cells outlined,
// axes in metres, title with the time) and the breach record as line plots over time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace rivora::casebuild {

struct FieldPlot {
    std::filesystem::path case_file;
    int step = 0;                        // output number 1..N; 0: the last output
    std::string field;                   // an output field name, e.g. "Depth(m)"
    std::filesystem::path png;
    std::optional<double> min, max;      // colour range; default: the field's range in this output
    std::optional<double> dry;           // nodes whose "Depth(m)" is at most this are drawn grey, m
};

// Throws std::runtime_error for an unreadable case file, an output or field it does not hold, or a PNG that
// cannot be written.
void plot_field(const FieldPlot& p);

struct BreachPlot {
    std::filesystem::path record;  // "breach_record.csv"
    std::string title;             // what the record belongs to (the case file's name)
    std::filesystem::path png;
};

// Breach discharge, breach width and land-side water over time, one panel each. Throws std::runtime_error for
// a record that cannot be read or has no rows.
void plot_breach_record(const BreachPlot& p);

}  // namespace rivora::casebuild

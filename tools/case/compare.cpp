// Comparison of the outputs of two case files (two runs of one case): for every output field, the
// largest difference at a node over all outputs both files hold, relative to the field's largest
// magnitude in that output. Used by bench/run to check that a faster build computes the same.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild {

using casefile::OutputFile;

namespace {

// Largest |a - b| and largest magnitude; a NaN on one side only counts as an infinite difference.
std::pair<double, double> difference(const std::vector<double>& a, const std::vector<double>& b) {
    double diff = 0, scale = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const bool na = std::isnan(a[k]), nb = std::isnan(b[k]);
        if (na || nb) {
            if (na != nb) diff = std::numeric_limits<double>::infinity();
            continue;
        }
        diff = std::max(diff, std::abs(a[k] - b[k]));
        scale = std::max({scale, std::abs(a[k]), std::abs(b[k])});
    }
    return {diff, scale};
}

}  // namespace

OutputComparison compare_outputs(const std::filesystem::path& a, const std::filesystem::path& b) {
    const OutputFile fa(a), fb(b);
    if (fa.isize() != fb.isize() || fa.jsize() != fb.jsize())
        throw std::runtime_error(fmt::format("the grids differ: {} x {} and {} x {} nodes", fa.isize(), fa.jsize(),
                                             fb.isize(), fb.jsize()));
    OutputComparison c;
    c.outputs_a = fa.outputs();
    c.outputs_b = fb.outputs();
    for (int s = 1; s <= std::min(c.outputs_a, c.outputs_b); ++s) {
        std::vector<std::string> names_b;
        for (const auto& f : fb.fields(s)) names_b.push_back(f.name);
        for (const auto& [name, integer] : fa.fields(s)) {
            auto it = std::find_if(c.fields.begin(), c.fields.end(), [&](const auto& f) { return f.field == name; });
            if (it == c.fields.end()) it = c.fields.insert(c.fields.end(), FieldDifference{name});
            if (std::find(names_b.begin(), names_b.end(), name) == names_b.end()) {
                it->missing = true;
                continue;
            }
            const auto [diff, scale] = difference(fa.field(s, name), fb.field(s, name));
            const double rel = diff == 0 ? 0.0 : scale > 0 ? diff / scale : std::numeric_limits<double>::infinity();
            if (it->output == 0 || rel > it->relative || (rel == it->relative && scale > it->scale)) {
                it->relative = rel, it->max_abs = diff, it->scale = scale, it->output = s;
            }
        }
    }
    for (const auto& f : c.fields)
        if (f.relative > c.largest_relative || (c.worst_field.empty() && !f.missing)) {
            c.largest_relative = f.relative;
            c.worst_field = f.field;
            c.worst_output = f.output;
        }
    return c;
}

std::string describe_comparison(const OutputComparison& c) {
    std::string out = fmt::format("outputs {} and {}", c.outputs_a, c.outputs_b);
    out += c.outputs_a == c.outputs_b ? "\n" : fmt::format(" (the first {} compared)\n", std::min(c.outputs_a, c.outputs_b));
    out += fmt::format("{:<34} {:>11} {:>11} {:>11} {:>7}\n", "field", "max |a-b|", "max |a|", "relative", "output");
    for (const auto& f : c.fields) {
        if (f.missing)
            out += fmt::format("{:<34} missing from the second file\n", f.field);
        else
            out += fmt::format("{:<34} {:11.4e} {:11.4e} {:11.4e} {:7}\n", f.field, f.max_abs, f.scale, f.relative, f.output);
    }
    out += fmt::format("largest relative difference: {:.4e} ({}, output {})\n", c.largest_relative,
                       c.worst_field.empty() ? "no field" : c.worst_field, c.worst_output);
    return out;
}

}  // namespace rivora::casebuild

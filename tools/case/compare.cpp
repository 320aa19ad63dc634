// Comparison of the outputs of two case files (two runs of one case): for every output field, the
// largest difference at a node over all outputs both files hold, relative to the field's largest
// magnitude in that output. Used by bench/run to check that a faster build computes the same.
#include <cgnslib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "case/casebuild.hpp"

namespace rivora::casebuild {

namespace {

// A case file opened read-only on base "Ovra", zone "OvraZone".
class Outputs {
public:
    explicit Outputs(const std::filesystem::path& path) : path_(path.string()) {
        if (cg_open(path_.c_str(), CG_MODE_READ, &fn_) != CG_OK) {
            fn_ = -1;
            throw std::runtime_error(fmt::format("cannot read {}: {}", path_, cg_get_error()));
        }
        int nbases = 0;
        cg_nbases(fn_, &nbases);
        for (int b = 1; b <= nbases && zone_ == 0; ++b) {
            char name[33];
            int cdim = 0, pdim = 0;
            if (cg_base_read(fn_, b, name, &cdim, &pdim) != CG_OK || std::string_view(name) != "Ovra") continue;
            int nzones = 0;
            cg_nzones(fn_, b, &nzones);
            for (int z = 1; z <= nzones; ++z) {
                cgsize_t size[9];
                if (cg_zone_read(fn_, b, z, name, size) == CG_OK && std::string_view(name) == "OvraZone") {
                    base_ = b, zone_ = z;
                    nodes_ = static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]);
                    isize_ = size[0], jsize_ = size[1];
                    break;
                }
            }
        }
        if (zone_ == 0) throw std::runtime_error(fmt::format("{} has no base \"Ovra\" with zone \"OvraZone\"", path_));
        cg_nsols(fn_, base_, zone_, &solutions_);
    }
    ~Outputs() {
        if (fn_ >= 0) cg_close(fn_);
    }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    int solutions() const { return solutions_; }
    std::size_t nodes() const { return nodes_; }
    std::pair<long, long> size() const { return {isize_, jsize_}; }

    std::vector<std::string> fields(int sol) const {
        std::vector<std::string> names;
        int n = 0;
        cg_nfields(fn_, base_, zone_, sol, &n);
        for (int f = 1; f <= n; ++f) {
            CGNS_ENUMT(DataType_t) type;
            char name[33];
            if (cg_field_info(fn_, base_, zone_, sol, f, &type, name) == CG_OK) names.emplace_back(name);
        }
        return names;
    }

    // The field as doubles, or empty when this output has no such field.
    std::vector<double> field(int sol, const std::string& name) const {
        std::vector<double> v(nodes_);
        cgsize_t lo[2] = {1, 1}, hi[2] = {isize_, jsize_};
        if (cg_field_read(fn_, base_, zone_, sol, name.c_str(), CGNS_ENUMV(RealDouble), lo, hi, v.data()) != CG_OK)
            return {};
        return v;
    }

private:
    std::string path_;
    int fn_ = -1, base_ = 0, zone_ = 0, solutions_ = 0;
    cgsize_t isize_ = 0, jsize_ = 0;
    std::size_t nodes_ = 0;
};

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
    const Outputs fa(a), fb(b);
    if (fa.size() != fb.size())
        throw std::runtime_error(fmt::format("the grids differ: {} x {} and {} x {} nodes", fa.size().first,
                                             fa.size().second, fb.size().first, fb.size().second));
    OutputComparison c;
    c.outputs_a = fa.solutions();
    c.outputs_b = fb.solutions();
    for (int s = 1; s <= std::min(c.outputs_a, c.outputs_b); ++s) {
        const auto names_b = fb.fields(s);
        for (const auto& name : fa.fields(s)) {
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

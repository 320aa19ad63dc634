// The case file's node layout: names and paths of its nodes, finding base "Ovra" and zone "OvraZone", and reading
// the outputs back: the iteration series, the fields of "FlowSolution"k, the grid "GridCoordinatesForSolution"k.
// Reads: "BaseIterativeData", "FlowSolution"k, "GridCoordinatesForSolution"k, "GridConditions"/name/"Value".
#include "casefile/layout.hpp"

#include <cgnslib.h>

#include <stdexcept>

#include <fmt/format.h>

#include "casefile/cf.hpp"

namespace rivora::casefile {

namespace {

// Name buffers are declared one longer than this, to leave room for the terminating zero.
constexpr int node_name_len = 32;  // longest CGNS node name

// Name and number of values of array a of the node last visited; 0 values when it cannot be read.
std::size_t array_count(int a, char (&name)[node_name_len + 1]) {
    // Callers use one buffer for a whole loop over arrays. Clearing it keeps the name of the
    // previous array from being matched again when this one cannot be read.
    name[0] = '\0';
    CGNS_ENUMT(DataType_t) type;
    int dim = 0;
    cgsize_t len[12] = {};
    if (cg_array_info(a, name, &type, &dim, len) != CG_OK) return 0;
    // The extents are multiplied together, so a 3 x 4 array counts as 12 values whatever its
    // shape.
    std::size_t count = 1;
    for (int d = 0; d < dim; ++d) count *= static_cast<std::size_t>(len[d]);
    return count;
}

// Reads every base name of the file and the zone names of each base "Ovra".
int list_bases(int fn, std::vector<CfBaseZones>& bases) {
    // Any library status other than 0 is handed straight back, and the list may then be
    // incomplete.
    int nb = 0;
    if (int st = cg_nbases(fn, &nb)) return st;
    char name[node_name_len + 1];
    cgsize_t size[9];
    for (int B = 1; B <= nb; ++B) {
        int cell_dim = 0, phys_dim = 0, nz = 0;
        if (int st = cg_base_read(fn, B, name, &cell_dim, &phys_dim)) return st;
        CfBaseZones b{name, {}};
        if (b.name == case_base) {  // only a case base's zones matter
            if (int st = cg_nzones(fn, B, &nz)) return st;
            for (int Z = 1; Z <= nz; ++Z) {
                if (int st = cg_zone_read(fn, B, Z, name, size)) return st;
                b.zones.emplace_back(name);
            }
        }
        // Every base is listed, also those of other names, because the position in this vector
        // plus 1 is the CGNS base index that find_case_nodes relies on.
        bases.push_back(std::move(b));
    }
    return 0;
}

}  // namespace

// The number is appended without padding, so output 12 is "FlowSolution12".
std::string solution_node(int k) { return "FlowSolution" + std::to_string(k); }
std::string solution_grid_node(int k) { return "GridCoordinatesForSolution" + std::to_string(k); }

std::string base_path() { return "/" + std::string(case_base); }
std::string conditions_path() { return base_path() + "/" + std::string(conditions_node); }
std::string condition_path(std::string_view key) { return conditions_path() + "/" + std::string(key); }
std::string zone_path() { return base_path() + "/" + std::string(case_zone); }
std::string attributes_path() { return zone_path() + "/" + std::string(attributes_node); }
std::string attribute_path(std::string_view name) { return attributes_path() + "/" + std::string(name); }

// On a failed listing nodes is left as the caller passed it. Otherwise it is overwritten, with 0
// for what was not found.
int find_case_nodes(int fn, CaseNodes& nodes) {
    std::vector<CfBaseZones> bases;
    if (int st = list_bases(fn, bases)) return st;
    const auto [B, Z] = cf_find_case_zone(bases);
    nodes = CaseNodes{B, Z};
    // Runs only when the search for base and zone together gave no base. It still reports a case
    // base that lacks its zone, which the constructor accepts under Needs::base.
    for (std::size_t b = 0; b < bases.size() && nodes.base == 0; ++b)
        if (bases[b].name == case_base) nodes.base = static_cast<int>(b) + 1;
    return 0;
}

// Either leaves an open file with its base found, or throws with the file closed again; no
// half-open object reaches a caller.
OutputFile::OutputFile(const std::filesystem::path& path, Needs needs) : path_(path.string()) {
    if (cg_open(path_.c_str(), CG_MODE_READ, &fn_) != CG_OK) {
        fn_ = -1;
        throw std::runtime_error(fmt::format("cannot read {}: {}", path_, cg_get_error()));
    }
    CaseNodes found;
    if (find_case_nodes(fn_, found) == 0) base_ = found.base, zone_ = found.zone;
    if (zone_ == 0 && (needs == Needs::zone || base_ == 0)) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here by hand.
        cg_close(fn_);
        fn_ = -1;
        throw std::runtime_error(needs == Needs::zone
                                     ? fmt::format("{} has no base \"{}\" with zone \"{}\"", path_, case_base, case_zone)
                                     : fmt::format("{} holds no base \"{}\"", path_, case_base));
    }
    // Without a zone the sizes and the solution count keep their 0, so nodes() and outputs()
    // report 0 as well.
    if (zone_ == 0) return;
    char name[node_name_len + 1];
    cgsize_t size[9] = {};
    cg_zone_read(fn_, base_, zone_, name, size);
    // For a structured zone the size array starts with the node counts of each direction, so the
    // first two entries are isize and jsize of this two-dimensional grid.
    isize_ = static_cast<int>(size[0]), jsize_ = static_cast<int>(size[1]);
    cg_nsols(fn_, base_, zone_, &solutions_);
}

// Copying is deleted in the class, so one object owns the handle and it is closed once.
OutputFile::~OutputFile() {
    if (fn_ >= 0) cg_close(fn_);
}

int OutputFile::grids() const {
    int n = 0;
    if (zone_ != 0) cg_ngrids(fn_, base_, zone_, &n);
    return n;
}

std::size_t OutputFile::series_length(const std::string& wanted) const {
    char name[node_name_len + 1];
    int steps = 0;
    if (cg_biter_read(fn_, base_, name, &steps) != CG_OK) return 0;
    // cg_goto sets a position inside the library, and cg_narrays and the array calls that follow
    // work on it. No other cg_goto may come between them.
    if (cg_goto(fn_, base_, "BaseIterativeData_t", 1, "end") != CG_OK) return 0;
    int narrays = 0;
    cg_narrays(&narrays);
    std::size_t length = 0;
    for (int a = 1; a <= narrays; ++a) {
        const std::size_t count = array_count(a, name);
        if (wanted == name) length = count;
    }
    return length;
}

std::vector<double> OutputFile::series(const std::string& wanted) const {
    char name[node_name_len + 1];
    int steps = 0;
    if (cg_biter_read(fn_, base_, name, &steps) != CG_OK) return {};
    if (cg_goto(fn_, base_, "BaseIterativeData_t", 1, "end") != CG_OK) return {};
    int narrays = 0;
    cg_narrays(&narrays);
    for (int a = 1; a <= narrays; ++a) {
        CGNS_ENUMT(DataType_t) type;
        int dim = 0;
        cgsize_t len[12] = {};
        // A series must have one dimension; an array with the right name but another shape is
        // passed over.
        if (cg_array_info(a, name, &type, &dim, len) != CG_OK || wanted != name || dim != 1) continue;
        std::vector<double> v(static_cast<std::size_t>(len[0]));
        // The library converts the stored type to double. An array without values ends up the same
        // as an absent one: an empty result.
        if (v.empty() || cg_array_read_as(a, CGNS_ENUMV(RealDouble), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

std::vector<double> OutputFile::flood_map(std::string_view wanted) const {
    const std::string node(flood_maps_node);
    // With index 0 the text given to cg_goto is taken as the name of a node, not as its type.
    if (cg_goto(fn_, base_, node.c_str(), 0, "end") != CG_OK) return {};
    int narrays = 0;
    cg_narrays(&narrays);
    char name[node_name_len + 1];
    for (int a = 1; a <= narrays; ++a) {
        // Unlike series(), this accepts any number of dimensions and returns the values flattened
        // in stored order.
        const std::size_t count = array_count(a, name);
        if (wanted != name || count == 0) continue;
        std::vector<double> v(count);
        if (cg_array_read_as(a, CGNS_ENUMV(RealDouble), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

// Reads the whole series on each call, so a loop over many outputs does better to call series()
// once. With 3 times stored, k = 3 returns the last one, while 0 and 4 throw.
double OutputFile::time(int k) const {
    const auto t = series(std::string(time_series));
    if (k < 1 || k > static_cast<int>(t.size()))
        throw std::runtime_error(fmt::format("{} holds no time for output {} ({} times)", path_, k, t.size()));
    return t[k - 1];
}

// Looks the node up by name because the position of a solution in the file need not match its
// output number.
int OutputFile::solution_index(int k) const {
    const std::string wanted = solution_node(k);
    for (int s = 1; s <= solutions_; ++s) {
        char name[node_name_len + 1];
        CGNS_ENUMT(GridLocation_t) location;
        if (cg_sol_info(fn_, base_, zone_, s, name, &location) == CG_OK && wanted == name) return s;
    }
    return k;
}

std::vector<OutputFile::Field> OutputFile::fields(int k) const {
    std::vector<Field> out;
    const int sol = solution_index(k);
    int n = 0;
    // If the count cannot be read n stays 0 and the list comes back empty.
    cg_nfields(fn_, base_, zone_, sol, &n);
    for (int f = 1; f <= n; ++f) {
        CGNS_ENUMT(DataType_t) type;
        char name[node_name_len + 1];
        if (cg_field_info(fn_, base_, zone_, sol, f, &type, name) == CG_OK)
            out.push_back({name, type == CGNS_ENUMV(Integer) || type == CGNS_ENUMV(LongInteger)});
    }
    return out;
}

std::vector<double> OutputFile::field(int k, const std::string& name) const {
    std::vector<double> v(nodes());
    // The range is 1-based with both ends included and spans the whole grid, so it yields exactly
    // the nodes() values that v has room for.
    cgsize_t lo[2] = {1, 1}, hi[2] = {isize_, jsize_};
    if (cg_field_read(fn_, base_, zone_, solution_index(k), name.c_str(), CGNS_ENUMV(RealDouble), lo, hi, v.data()) !=
        CG_OK)
        return {};
    return v;
}

OutputFile::Coordinates OutputFile::read_grid(int g) const {
    Coordinates c;
    int narrays = 0;
    if (cg_goto(fn_, base_, "Zone_t", zone_, "GridCoordinates_t", g, "end") != CG_OK) return c;
    cg_narrays(&narrays);
    for (int a = 1; a <= narrays; ++a) {
        char name[node_name_len + 1];
        const std::size_t count = array_count(a, name);
        // Arrays that do not match the zone's node count are ignored, so a coordinate left empty
        // means missing, unreadable or of another size. Callers test for empty and need no status.
        if (count != nodes()) continue;
        std::vector<double>* target = std::string_view(name) == "CoordinateX"   ? &c.x
                                      : std::string_view(name) == "CoordinateY" ? &c.y
                                                                                : nullptr;
        if (!target) continue;
        target->resize(count);
        if (cg_array_read_as(a, CGNS_ENUMV(RealDouble), target->data()) != CG_OK) target->clear();
    }
    return c;
}

namespace {
// The grid indices of "GridCoordinatesForSolution"k and of the input grid (0 when absent).
std::pair<int, int> grid_indices(int fn, int base, int zone, int k) {
    // One pass over the grids finds both indices. A grid whose name cannot be read is skipped, and
    // 0 is free to mean absent because CGNS counts from 1.
    int ngrids = 0;
    cg_ngrids(fn, base, zone, &ngrids);
    const std::string wanted = solution_grid_node(k);
    int found = 0, input = 0;
    for (int g = 1; g <= ngrids; ++g) {
        char name[node_name_len + 1];
        if (cg_grid_read(fn, base, zone, g, name) != CG_OK) continue;
        if (wanted == name) found = g;
        if (input_grid_node == name) input = g;
    }
    return {found, input};
}
}  // namespace

// Does not fall back to the input grid, so a caller can tell whether the output stored coordinates
// of its own.
OutputFile::Coordinates OutputFile::output_grid(int k) const {
    const int found = grid_indices(fn_, base_, zone_, k).first;
    return found ? read_grid(found) : Coordinates{};
}

OutputFile::Coordinates OutputFile::grid(int k) const {
    const auto [found, input] = grid_indices(fn_, base_, zone_, k);
    // Takes the output's own grid first, then the input grid by name, and the first grid of the
    // zone when neither name is present.
    Coordinates c = read_grid(found ? found : input ? input : 1);
    if (c.x.empty() || c.y.empty())
        throw std::runtime_error(fmt::format("{}: no readable grid for output {}", path_, k));
    return c;
}

std::vector<int32_t> OutputFile::cell_attribute(const std::string& wanted) const {
    // Cells number one less than nodes in each direction: 5 x 4 nodes make 4 * 3 = 12 cells.
    const std::size_t cells = std::size_t(isize_ - 1) * std::size_t(jsize_ - 1);
    if (cg_goto(fn_, base_, "Zone_t", zone_, std::string(attributes_node).c_str(), 0, wanted.c_str(), 0, "end") !=
        CG_OK)
        return {};
    int narrays = 0;
    cg_narrays(&narrays);
    for (int a = 1; a <= narrays; ++a) {
        char name[node_name_len + 1];
        const std::size_t count = array_count(a, name);
        if (std::string_view(name) != "Value") continue;
        // A "Value" array of another length ends the search with an empty result, so a caller
        // never indexes a short array.
        if (count != cells) return {};
        std::vector<int32_t> v(count);
        if (cg_array_read_as(a, CGNS_ENUMV(Integer), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

}  // namespace rivora::casefile

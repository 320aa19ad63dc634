// Read-only access to the outputs of a case file through the CGNS mid-level library: the zone size, the
// iteration series, the fields of "FlowSolution"k and the grid "GridCoordinatesForSolution"k.
#include "case/outputs.hpp"

#include <cgnslib.h>

#include <stdexcept>

#include <fmt/format.h>

namespace rivora::casebuild {

namespace {
// Name and number of values of array a of the node last visited; 0 values when it cannot be read.
std::size_t array_count(int a, char (&name)[33]) {
    name[0] = '\0';
    CGNS_ENUMT(DataType_t) type;
    int dim = 0;
    // CGNS arrays have at most 12 dimensions, so the library cannot write past this buffer.
    cgsize_t len[12] = {};
    if (cg_array_info(a, name, &type, &dim, len) != CG_OK) return 0;
    // The product lets callers compare an array of any shape with a flat node or cell count:
    // lengths 5 and 4 give 20.
    std::size_t count = 1;
    for (int d = 0; d < dim; ++d) count *= static_cast<std::size_t>(len[d]);
    return count;
}
}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path.string()) {
    if (cg_open(path_.c_str(), CG_MODE_READ, &fn_) != CG_OK) {
        fn_ = -1;
        throw std::runtime_error(fmt::format("cannot read {}: {}", path_, cg_get_error()));
    }
    int nbases = 0;
    cg_nbases(fn_, &nbases);
    // CGNS indices start at 1, so zone_ == 0 means "not found yet"; the condition also ends the
    // base loop once the inner break has left the zone loop.
    for (int b = 1; b <= nbases && zone_ == 0; ++b) {
        char name[33];
        int cdim = 0, pdim = 0;
        if (cg_base_read(fn_, b, name, &cdim, &pdim) != CG_OK || std::string_view(name) != "Ovra") continue;
        int nzones = 0;
        cg_nzones(fn_, b, &nzones);
        for (int z = 1; z <= nzones; ++z) {
            // The first two entries of a structured zone's size are its node counts along i and j,
            // so isize_ and jsize_ count nodes and there is one cell fewer each way.
            cgsize_t size[9];
            if (cg_zone_read(fn_, b, z, name, size) == CG_OK && std::string_view(name) == "OvraZone") {
                base_ = b, zone_ = z;
                isize_ = static_cast<int>(size[0]), jsize_ = static_cast<int>(size[1]);
                break;
            }
        }
    }
    if (zone_ == 0) {
        // A destructor does not run for an object whose constructor throws, so the file has to be
        // closed here.
        cg_close(fn_);
        fn_ = -1;
        throw std::runtime_error(fmt::format("{} has no base \"Ovra\" with zone \"OvraZone\"", path_));
    }
    cg_nsols(fn_, base_, zone_, &solutions_);
}

OutputFile::~OutputFile() {
    if (fn_ >= 0) cg_close(fn_);
}

std::vector<double> OutputFile::series(const std::string& wanted) const {
    char name[33];
    int steps = 0;
    if (cg_biter_read(fn_, base_, name, &steps) != CG_OK) return {};
    // The array calls below act on the library's current node, so this has to succeed before they
    // are made.
    if (cg_goto(fn_, base_, "BaseIterativeData_t", 1, "end") != CG_OK) return {};
    int narrays = 0;
    cg_narrays(&narrays);
    for (int a = 1; a <= narrays; ++a) {
        CGNS_ENUMT(DataType_t) type;
        int dim = 0;
        cgsize_t len[12] = {};
        if (cg_array_info(a, name, &type, &dim, len) != CG_OK || wanted != name || dim != 1) continue;
        std::vector<double> v(static_cast<std::size_t>(len[0]));
        // The library converts from the stored type to double while reading.
        if (v.empty() || cg_array_read_as(a, CGNS_ENUMV(RealDouble), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

double OutputFile::time(int k) const {
    const auto t = series("TimeValues");
    // Outputs count from 1: with three times, k = 3 reads t[2], while 0 and 4 throw.
    if (k < 1 || k > static_cast<int>(t.size()))
        throw std::runtime_error(fmt::format("{} holds no time for output {} ({} times)", path_, k, t.size()));
    return t[k - 1];
}

int OutputFile::solution_index(int k) const {
    // Matched by name because a solution's position in the file need not equal the number in its
    // name.
    const std::string wanted = fmt::format("FlowSolution{}", k);
    for (int s = 1; s <= solutions_; ++s) {
        char name[33];
        CGNS_ENUMT(GridLocation_t) location;
        if (cg_sol_info(fn_, base_, zone_, s, name, &location) == CG_OK && wanted == name) return s;
    }
    return k;
}

std::vector<OutputFile::Field> OutputFile::fields(int k) const {
    std::vector<Field> out;
    const int sol = solution_index(k);
    // Stays 0 if the count cannot be read, which gives an empty list.
    int n = 0;
    cg_nfields(fn_, base_, zone_, sol, &n);
    for (int f = 1; f <= n; ++f) {
        CGNS_ENUMT(DataType_t) type;
        char name[33];
        if (cg_field_info(fn_, base_, zone_, sol, f, &type, name) == CG_OK)
            out.push_back({name, type == CGNS_ENUMV(Integer) || type == CGNS_ENUMV(LongInteger)});
    }
    return out;
}

std::vector<double> OutputFile::field(int k, const std::string& name) const {
    std::vector<double> v(nodes());
    // The range is 1-based and inclusive, so it covers the whole zone. Values arrive with i
    // running fastest: at isize_ = 5, 0-based node (2, 1) is element 1 * 5 + 2 = 7, the layout
    // plot_field indexes by.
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
        char name[33];
        const std::size_t count = array_count(a, name);
        // Skips arrays that do not hold one value per node, including unreadable ones that
        // array_count reports as 0, so coordinates that are filled can be indexed like a field.
        if (count != nodes()) continue;
        std::vector<double>* target = std::string_view(name) == "CoordinateX"   ? &c.x
                                      : std::string_view(name) == "CoordinateY" ? &c.y
                                                                                : nullptr;
        if (!target) continue;
        target->resize(count);
        // A failed read is emptied again so that grid() sees it as missing and throws.
        if (cg_array_read_as(a, CGNS_ENUMV(RealDouble), target->data()) != CG_OK) target->clear();
    }
    return c;
}

OutputFile::Coordinates OutputFile::grid(int k) const {
    int ngrids = 0;
    cg_ngrids(fn_, base_, zone_, &ngrids);
    const std::string wanted = fmt::format("GridCoordinatesForSolution{}", k);
    int found = 0, input = 0;
    for (int g = 1; g <= ngrids; ++g) {
        char name[33];
        if (cg_grid_read(fn_, base_, zone_, g, name) != CG_OK) continue;
        if (wanted == name) found = g;
        if (std::string_view(name) == "GridCoordinates") input = g;
    }
    // Prefers the output's own grid, then the input grid, then the first one; 0 can stand for "not
    // found" because indices start at 1.
    Coordinates c = read_grid(found ? found : input ? input : 1);
    if (c.x.empty() || c.y.empty())
        throw std::runtime_error(fmt::format("{}: no readable grid for output {}", path_, k));
    return c;
}

std::vector<int32_t> OutputFile::cell_attribute(const std::string& wanted) const {
    const std::size_t cells = std::size_t(isize_ - 1) * std::size_t(jsize_ - 1);
    // Index 0 tells cg_goto that the string before it is a node name, not a type label as with
    // "Zone_t".
    if (cg_goto(fn_, base_, "Zone_t", zone_, "GridConditions", 0, wanted.c_str(), 0, "end") != CG_OK) return {};
    int narrays = 0;
    cg_narrays(&narrays);
    for (int a = 1; a <= narrays; ++a) {
        char name[33];
        const std::size_t count = array_count(a, name);
        if (std::string_view(name) != "Value") continue;
        // One value per cell is required: 5 x 4 nodes need 4 * 3 = 12. Callers index without
        // checking the length, so another size counts as absent.
        if (count != cells) return {};
        std::vector<int32_t> v(count);
        if (cg_array_read_as(a, CGNS_ENUMV(Integer), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

}  // namespace rivora::casebuild

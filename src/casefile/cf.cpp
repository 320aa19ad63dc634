// Case-file access layer: finds base "Ovra" / zone "OvraZone", reads conditions, tables, grid and
// attributes, and appends output steps whose iteration records are rewritten whole each time.
// Reads: "CalculationConditions"/key, "GridConditions"/name/"Value", "GridCoordinates".
#include "casefile/cf.hpp"

#include <cgnslib.h>

#include <algorithm>
#include <new>

#include "casefile/layout.hpp"

namespace rivora::casefile {

namespace {

constexpr std::size_t name_len = 32;           // longest CGNS node name
constexpr std::size_t max_array = 1u << 30;    // sanity limit on a stored array's length

const std::string conditions_name(conditions_node);
const std::string attributes_name(attributes_node);

std::string padded(std::string s) {
    s.resize(name_len, ' ');
    return s;
}

// The array at the current position, as cg_array_info sees it.
struct StoredArray {
    int index = 0;
    DataType_t type = DataTypeNull;
    int ndim = 0;
    cgsize_t dims[12] = {};
    std::size_t size = 0;  // all dimensions multiplied
};

bool numeric(DataType_t t) { return t == Integer || t == LongInteger || t == RealSingle || t == RealDouble; }

// Looks at array A at the current position; status 1 if its dimensions make no sense.
int array_at(int A, StoredArray& a, std::string& name) {
    char buf[name_len + 1] = {};
    a.index = A;
    if (int st = cg_array_info(A, buf, &a.type, &a.ndim, a.dims)) return st;
    name = buf;
    if (a.ndim < 1 || a.ndim > 12) return 1;
    a.size = 1;
    for (int d = 0; d < a.ndim; ++d) {
        if (a.dims[d] < 1 || a.size > max_array / static_cast<std::size_t>(a.dims[d])) return 1;
        a.size *= static_cast<std::size_t>(a.dims[d]);
    }
    return 0;
}

// Finds the array of that name at the current position: status 1 if there are none or none matches.
int find_array(std::string_view name, StoredArray& a) {
    int n = 0;
    if (int st = cg_narrays(&n)) return st;
    std::string found;
    for (int A = 1; A <= n; ++A) {
        if (int st = array_at(A, a, found)) return st;
        if (found == name) return 0;
    }
    return 1;
}

// Reads a numeric array whole, converted to `want`; `out` changes only on success.
template <class T>
int read_converted(const StoredArray& a, DataType_t want, std::vector<T>& out) {
    if (!numeric(a.type)) return 1;
    std::vector<T> buf;
    try {
        buf.resize(a.size);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (int st = cg_array_read_as(a.index, want, buf.data())) return st;
    out = std::move(buf);
    return 0;
}

// Positions at "CalculationConditions"/key under the layer's base; a missing path is status 1.
int go_condition(const CfLayer& cf, std::string_view key) {
    const std::string k = cf_name(key);
    if (cf.base == 0 || k.empty()) return 1;
    if (cg_goto(cf.fn, cf.base, "end") != CG_OK) return 1;
    return cg_gopath(cf.fn, (conditions_name + "/" + k).c_str()) == CG_OK ? 0 : 1;
}

// Positions at "GridConditions"/name under the layer's zone; a missing path is status 1.
int go_attribute(const CfLayer& cf, std::string_view name) {
    const std::string n = cf_name(name);
    if (cf.zone == 0 || n.empty()) return 1;
    if (cg_goto(cf.fn, cf.base, "Zone_t", cf.zone, "end") != CG_OK) return 1;
    return cg_gopath(cf.fn, (attributes_name + "/" + n).c_str()) == CG_OK ? 0 : 1;
}

// Reads the array `array` of condition `key` converted to `want`, at its stored length.
template <class T>
int read_condition(CfLayer& cf, std::string_view key, std::string_view array, DataType_t want, std::vector<T>& out) {
    if (int st = go_condition(cf, key)) return st;
    StoredArray a;
    if (int st = find_array(cf_name(array), a)) return st;
    return read_converted(a, want, out);
}

// Reads one scalar condition "Value" converted to `want`.
template <class T>
int read_scalar(CfLayer& cf, std::string_view key, DataType_t want, T& value) {
    std::vector<T> buf;
    if (int st = read_condition(cf, key, "Value", want, buf)) return st;
    value = buf.front();
    return 0;
}

// Reads "GridConditions"/name/"Value" converted to `want`, at its stored length.
template <class T>
int read_attribute(CfLayer& cf, std::string_view name, DataType_t want, std::vector<T>& out) {
    if (int st = go_attribute(cf, name)) return st;
    StoredArray a;
    if (int st = find_array("Value", a)) return st;
    return read_converted(a, want, out);
}

// Doubles the room of every list when the next output would not fit; status 1 without memory,
// the lists keeping their contents.
int grow_if_full(CfLayer& cf) {
    if (cf.count < cf.room) return 0;
    const int room = cf.room * 2;
    try {
        cf.times.reserve(room);
        cf.sol_names.reserve(room);
        cf.grid_names.reserve(room);
        for (auto& s : cf.series) s.resize(room, 0.0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    cf.room = room;
    return 0;
}

// Writes one series of length count under "BaseIterativeData".
int write_series(const CfLayer& cf, const std::string& name, const double* values) {
    if (int st = cg_goto(cf.fn, cf.base, "BaseIterativeData_t", 1, "end")) return st;
    const cgsize_t n = cf.count;
    return cg_array_write(name.c_str(), RealDouble, 1, &n, values);
}

// Writes a pointer list under "ZoneIterativeData": Character, 32 by the number of names.
int write_pointers(const CfLayer& cf, const char* name, const std::vector<std::string>& names) {
    std::string buf;
    for (const auto& n : names) buf += n;
    if (int st = cg_goto(cf.fn, cf.base, "Zone_t", cf.zone, "ZoneIterativeData_t", 1, "end")) return st;
    const cgsize_t dims[2] = {static_cast<cgsize_t>(name_len), static_cast<cgsize_t>(names.size())};
    return cg_array_write(name, Character, 2, dims, buf.data());
}

// Names the grids of outputs 1..count and writes "GridCoordinatesPointers" with one entry per
// output: the library refuses to open a file whose pointer list is shorter than NumberOfSteps.
int write_grid_pointers(CfLayer& cf) {
    while (cf.grid_names.size() < static_cast<std::size_t>(cf.count))  // room reserved by cf_write_sol_time
        cf.grid_names.push_back(padded(solution_grid_node(static_cast<int>(cf.grid_names.size()) + 1)));
    return write_pointers(cf, grid_pointers.data(), cf.grid_names);
}

// Removes old results: iteration records renewed, every solution and every grid but the input one.
int clear_results(const CfLayer& cf) {
    const int fn = cf.fn, B = cf.base, Z = cf.zone;
    char name[name_len + 1];
    int n = 0;

    int st = cg_biter_read(fn, B, name, &n);
    if (st == CG_OK) {
        if ((st = cg_goto(fn, B, "end")) || (st = cg_delete_node(name))) return st;
    } else if (st != CG_NODE_NOT_FOUND) {
        return st;
    }
    if ((st = cg_biter_write(fn, B, base_iterative_node.data(), 1))) return st;

    const std::string flood(flood_maps_node);  // the flood statistics of an earlier run
    if (cg_goto(fn, B, flood.c_str(), 0, "end") == CG_OK &&
        ((st = cg_goto(fn, B, "end")) || (st = cg_delete_node(flood.c_str()))))
        return st;

    st = cg_ziter_read(fn, B, Z, name);
    if (st == CG_OK) {
        if ((st = cg_goto(fn, B, "Zone_t", Z, "end")) || (st = cg_delete_node(name))) return st;
    } else if (st != CG_NODE_NOT_FOUND) {
        return st;
    }
    if ((st = cg_ziter_write(fn, B, Z, zone_iterative_node.data()))) return st;

    if ((st = cg_nsols(fn, B, Z, &n))) return st;
    for (int s = 0; s < n; ++s) {
        GridLocation_t loc;
        if ((st = cg_sol_info(fn, B, Z, 1, name, &loc)) || (st = cg_goto(fn, B, "Zone_t", Z, "end")) ||
            (st = cg_delete_node(name)))
            return st;
    }

    // The input grid is "GridCoordinates" (the first grid if none has that name); the rest go.
    if ((st = cg_ngrids(fn, B, Z, &n))) return st;
    int keep = 1;
    for (int G = 1; G <= n; ++G) {
        if ((st = cg_grid_read(fn, B, Z, G, name))) return st;
        if (name == input_grid_node) keep = G;
    }
    for (int G = n; G >= 1; --G) {
        if (G == keep) continue;
        if ((st = cg_grid_read(fn, B, Z, G, name)) || (st = cg_goto(fn, B, "Zone_t", Z, "end")) ||
            (st = cg_delete_node(name)))
            return st;
    }
    return 0;
}

}  // namespace

std::string cf_name(std::string_view key) {
    auto trim = [](std::string_view s) {
        const auto end = s.find_last_not_of(' ');
        return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
    };
    return std::string(trim(trim(key).substr(0, name_len)));
}

std::pair<int, int> cf_find_case_zone(const std::vector<CfBaseZones>& bases) {
    for (std::size_t b = 0; b < bases.size(); ++b) {
        if (bases[b].name != case_base) continue;
        const auto& zones = bases[b].zones;
        const auto z = std::find(zones.begin(), zones.end(), case_zone);
        if (z != zones.end()) return {static_cast<int>(b) + 1, static_cast<int>(z - zones.begin()) + 1};
    }
    return {0, 0};
}

int cf_init_modify(CfLayer& cf, int fn) {
    cf = CfLayer{};
    cf.fn = fn;
    try {
        cf.times.reserve(cf.room);
        cf.sol_names.reserve(cf.room);
        cf.grid_names.reserve(cf.room);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (int st = cg_configure(CG_CONFIG_COMPRESS, nullptr)) return st;  // closing must not rewrite the file
    if (int st = cf_bind(cf, fn)) return st;
    if (int st = clear_results(cf)) return st;
    cf.count = 0;
    return 0;
}

int cf_bind(CfLayer& cf, int fn) {
    CaseNodes nodes;
    if (int st = find_case_nodes(fn, nodes)) return st;
    if (nodes.zone == 0) return 1;
    cf.fn = fn;
    cf.base = nodes.base;
    cf.zone = nodes.zone;
    return 0;
}

int cf_init_read(CfLayer& cf, int fn) {
    if (cf.fn != fn || cf.base == 0) {  // not bound by cf_init_modify: first base "Ovra"
        CaseNodes nodes;
        if (int st = find_case_nodes(fn, nodes)) return st;
        if (nodes.base == 0) return 1;
        cf.fn = fn;
        cf.base = nodes.base;
    }
    if (cg_goto(fn, cf.base, conditions_name.c_str(), 0, "end") == CG_OK) return 0;
    if (int st = cg_goto(fn, cf.base, "end")) return st;
    return cg_user_data_write(conditions_name.c_str());
}

int cf_read_integer(CfLayer& cf, std::string_view key, int32_t& value) {
    return read_scalar(cf, key, Integer, value);
}

int cf_read_integer64(CfLayer& cf, std::string_view key, int64_t& value) {
    static_assert(sizeof(int64_t) == sizeof(cglong_t));
    return read_scalar(cf, key, LongInteger, value);
}

int cf_read_real(CfLayer& cf, std::string_view key, double& value) {
    return read_scalar(cf, key, RealDouble, value);
}

int cf_read_string(CfLayer& cf, std::string_view key, std::string& value) {
    if (int st = go_condition(cf, key)) return st;
    StoredArray a;
    if (int st = find_array("Value", a)) return st;
    if (a.type != Character) return 1;
    std::string buf(a.size, ' ');
    if (int st = cg_array_read(a.index, buf.data())) return st;
    buf.resize(static_cast<std::size_t>(a.dims[0]));
    const auto end = buf.find_last_not_of(std::string_view(" \0", 2));
    buf.resize(end == std::string::npos ? 0 : end + 1);
    value = std::move(buf);
    return 0;
}

int cf_read_functional_size(CfLayer& cf, std::string_view key, int& n) {
    if (int st = go_condition(cf, key)) return st;
    int count = 0;
    if (int st = cg_narrays(&count)) return st;
    if (count < 1) return 1;
    StoredArray a;
    std::string name;
    if (int st = array_at(1, a, name)) return st;
    n = static_cast<int>(a.dims[0]);
    return 0;
}

int cf_read_functional(CfLayer& cf, std::string_view key, std::vector<double>& param, std::vector<double>& value) {
    std::vector<double> p, v;
    if (int st = read_condition(cf, key, "Param", RealDouble, p)) return st;
    if (int st = read_condition(cf, key, "Value", RealDouble, v)) return st;
    param = std::move(p);
    value = std::move(v);
    return 0;
}

int cf_read_functional_with_name(CfLayer& cf, std::string_view key, std::string_view name,
                                 std::vector<double>& data) {
    return read_condition(cf, key, name, RealDouble, data);
}

int cf_get_grid_size_2d(CfLayer& cf, int& isize, int& jsize) {
    if (cf.zone == 0) return 1;
    ZoneType_t type = ZoneTypeNull;
    int index_dim = 0;
    if (int st = cg_zone_type(cf.fn, cf.base, cf.zone, &type)) return st;
    if (type != Structured) return 1;
    if (int st = cg_index_dim(cf.fn, cf.base, cf.zone, &index_dim)) return st;
    if (index_dim != 2) return 1;
    char name[name_len + 1];
    cgsize_t size[9] = {};
    if (int st = cg_zone_read(cf.fn, cf.base, cf.zone, name, size)) return st;
    if (size[0] < 1 || size[1] < 1) return 1;
    isize = cf.isize = static_cast<int>(size[0]);
    jsize = cf.jsize = static_cast<int>(size[1]);
    return cg_goto(cf.fn, cf.base, "Zone_t", cf.zone, attributes_name.c_str(), 0, "end") == CG_OK ? 0 : 1;
}

int cf_get_grid_coords_2d(CfLayer& cf, std::vector<double>& x, std::vector<double>& y) {
    if (cf.zone == 0) return 1;
    int ncoords = 0;
    if (int st = cg_ncoords(cf.fn, cf.base, cf.zone, &ncoords)) return st;
    if (cf.isize < 1 || cf.jsize < 1) return 1;
    const cgsize_t rmin[2] = {1, 1}, rmax[2] = {cf.isize, cf.jsize};
    std::vector<double> bx, by;
    try {
        bx.resize(static_cast<std::size_t>(cf.isize) * cf.jsize);
        by.resize(bx.size());
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (int st = cg_coord_read(cf.fn, cf.base, cf.zone, "CoordinateX", RealDouble, rmin, rmax, bx.data())) return st;
    if (int st = cg_coord_read(cf.fn, cf.base, cf.zone, "CoordinateY", RealDouble, rmin, rmax, by.data())) return st;
    x = std::move(bx);
    y = std::move(by);
    return 0;
}

int cf_read_grid_real_node(CfLayer& cf, std::string_view name, std::vector<double>& data) {
    return read_attribute(cf, name, RealDouble, data);
}

int cf_read_grid_real_cell(CfLayer& cf, std::string_view name, std::vector<double>& data) {
    return read_attribute(cf, name, RealDouble, data);
}

int cf_read_grid_integer_cell(CfLayer& cf, std::string_view name, std::vector<int32_t>& data) {
    return read_attribute(cf, name, Integer, data);
}

int cf_write_sol_time(CfLayer& cf, double t) {
    if (cf.zone == 0) return 1;
    if (grow_if_full(cf)) return 1;
    cf.times.push_back(t);  // room reserved above
    const int k = ++cf.count;

    // cg_biter_write replaces the node with everything under it: every array is written again
    // (a series shows 0 for output k until its value for k is written).
    if (int st = cg_biter_write(cf.fn, cf.base, base_iterative_node.data(), k)) return st;
    if (int st = write_series(cf, std::string(time_series), cf.times.data())) return st;
    for (std::size_t s = 0; s < cf.series.size(); ++s)
        if (int st = write_series(cf, cf.series_names[s], cf.series[s].data())) return st;

    const std::string sol = solution_node(k);
    cf.sol_names.push_back(padded(sol));
    int S = 0;
    if (int st = cg_sol_write(cf.fn, cf.base, cf.zone, sol.c_str(), Vertex, &S)) return st;
    if (int st = write_pointers(cf, solution_pointers.data(), cf.sol_names)) return st;
    // Once the run writes solution grids, their pointer list follows every output at once.
    return cf.grid_names.empty() ? 0 : write_grid_pointers(cf);
}

int cf_write_sol_base_iterative_real(CfLayer& cf, std::string_view name, double value) {
    const std::string key = cf_name(name);
    if (cf.count == 0 || key.empty()) return 1;
    auto it = std::find(cf.series_names.begin(), cf.series_names.end(), key);
    const auto s = static_cast<std::size_t>(it - cf.series_names.begin());
    if (it == cf.series_names.end()) {
        try {
            cf.series.emplace_back(static_cast<std::size_t>(cf.room), 0.0);
        } catch (const std::bad_alloc&) {
            return 1;
        }
        try {
            cf.series_names.push_back(key);
        } catch (const std::bad_alloc&) {
            cf.series.pop_back();
            return 1;
        }
    }
    cf.series[s][cf.count - 1] = value;
    return write_series(cf, key, cf.series[s].data());
}

int cf_write_sol_grid_coords_2d(CfLayer& cf, const double* x, const double* y) {
    if (cf.count == 0 || cf.isize < 1 || cf.jsize < 1) return 1;
    const std::string grid = solution_grid_node(cf.count);
    int G = 0;
    if (int st = cg_grid_write(cf.fn, cf.base, cf.zone, grid.c_str(), &G)) return st;  // rewritten if present
    if (int st = write_grid_pointers(cf)) return st;
    if (int st = cg_goto(cf.fn, cf.base, "Zone_t", cf.zone, "GridCoordinates_t", G, "end")) return st;
    const cgsize_t dims[2] = {cf.isize, cf.jsize};
    if (int st = cg_array_write("CoordinateX", RealDouble, 2, dims, x)) return st;
    return cg_array_write("CoordinateY", RealDouble, 2, dims, y);
}

int cf_write_sol_real(CfLayer& cf, std::string_view name, const double* data) {
    const std::string field = cf_name(name);
    if (cf.count == 0 || field.empty()) return 1;
    int F = 0;
    return cg_field_write(cf.fn, cf.base, cf.zone, cf.count, RealDouble, field.c_str(), data, &F);
}

int cf_replace_base_data(CfLayer& cf, std::string_view node) {
    const std::string name(node);
    if (cf.fn < 0 || cf.base == 0) return 1;
    const bool present = cg_goto(cf.fn, cf.base, name.c_str(), 0, "end") == CG_OK;
    if (int st = cg_goto(cf.fn, cf.base, "end")) return st;
    if (present)
        if (int st = cg_delete_node(name.c_str())) return st;
    return cg_user_data_write(name.c_str());
}

int cf_write_base_array(CfLayer& cf, std::string_view node, std::string_view name, const double* data, std::size_t n) {
    const std::string parent(node), field = cf_name(name);
    if (cf.fn < 0 || cf.base == 0 || field.empty() || n == 0) return 1;
    if (int st = cg_goto(cf.fn, cf.base, parent.c_str(), 0, "end")) return st;
    const cgsize_t dim = static_cast<cgsize_t>(n);
    return cg_array_write(field.c_str(), RealDouble, 1, &dim, data);
}

int cf_write_sol_integer(CfLayer& cf, std::string_view name, const int32_t* data) {
    const std::string field = cf_name(name);
    if (cf.count == 0 || field.empty()) return 1;
    int F = 0;
    return cg_field_write(cf.fn, cf.base, cf.zone, cf.count, Integer, field.c_str(), data, &F);
}

}  // namespace rivora::casefile

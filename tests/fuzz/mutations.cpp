// Mutations of a case file: byte damage (cut, flipped bytes) on the file as stored, and tree damage (deleted
// nodes, arrays of another type or length, odd values, short tables, a cut-down grid) through the library's
// node layer. Targets are drawn by region first (conditions, grid attributes, the rest of the zone, the rest of
// the file), so that the few grid nodes are hit as often as the many condition nodes.
#include "fuzz/mutations.hpp"

#include <cgns_io.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>

namespace rivora::fuzz {

namespace {

// Must be called right after the library call that failed, because it adds the library's text for
// its latest error. The zeroed buffer leaves an empty string if nothing is filled in.
[[noreturn]] void fail(const std::string& what) {
    char msg[CGIO_MAX_ERROR_LENGTH + 1] = {};
    cgio_error_message(msg);
    throw std::runtime_error(what + ": " + msg);
}

// A file opened through the node layer, closed at destruction.
class NodeFile {
public:
    // If opening fails, the throw leaves the constructor, so the destructor does not run and no
    // file number is closed that was never opened.
    NodeFile(const std::string& file, int mode) {
        if (cgio_open_file(file.c_str(), mode, CGIO_FILE_NONE, &num_) != 0) fail("cannot open " + file);
        cgio_get_root_id(num_, &root_);
    }
    ~NodeFile() { cgio_close_file(num_); }
    // A copy would hold the same file number and close it a second time, so copying is ruled out.
    NodeFile(const NodeFile&) = delete;
    NodeFile& operator=(const NodeFile&) = delete;

    int num() const { return num_; }
    double root() const { return root_; }
    double id(const std::string& path) const {
        double id = 0;
        if (cgio_get_node_id(num_, root_, path.c_str(), &id) != 0) fail("no node " + path);
        return id;
    }

private:
    int num_ = 0;
    double root_ = 0;
};

// Bytes per stored element. MT, a node without data, gives 0, which callers must not divide by; a
// type not listed counts as one byte.
std::size_t width(std::string_view type) {
    if (type == "I4" || type == "R4" || type == "U4") return 4;
    if (type == "I8" || type == "R8" || type == "U8" || type == "X4") return 8;
    if (type == "X8") return 16;
    if (type == "MT") return 0;
    return 1;  // C1, B1
}

bool is_real(std::string_view t) { return t == "R4" || t == "R8"; }
bool is_integer(std::string_view t) { return t == "I4" || t == "I8"; }
bool is_numeric(std::string_view t) { return is_real(t) || is_integer(t); }

std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // For "/Ovra" the only slash is at position 0, and the plain cut would give an empty path,
    // hence the special case for the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Values of a stored array as doubles (text as character codes).
std::vector<double> decode(std::string_view type, const std::vector<char>& raw) {
    // The zero width of MT is tested before the division, so such a node decodes to an empty list.
    const std::size_t w = width(type), n = w ? raw.size() / w : 0;
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Elements are copied out with memcpy since the buffer is plain bytes; reading it through
        // a pointer of another type would break the aliasing rules.
        const char* p = raw.data() + k * w;
        if (type == "I4") { int32_t x; std::memcpy(&x, p, 4); v[k] = x; }
        else if (type == "I8") { int64_t x; std::memcpy(&x, p, 8); v[k] = static_cast<double>(x); }
        else if (type == "R4") { float x; std::memcpy(&x, p, 4); v[k] = x; }
        else if (type == "R8") { std::memcpy(&v[k], p, 8); }
        else v[k] = static_cast<unsigned char>(p[0]);
    }
    return v;
}

// Casting a double that does not fit the integer type is undefined behaviour, so values are
// clamped: 1e30 becomes 2147483647 for I4, while -1.9 is merely truncated to -1. NaN has to be
// tested first, because it fails both range comparisons and would reach the cast.
template <class I>
I to_integer(double x) {
    if (std::isnan(x)) return 0;
    if (x <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (x >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(x);
}

// The counterpart of decode: values are converted, not reinterpreted, so 3.5 read from R8 is
// stored as 3 in I4. One-byte types keep the low eight bits of the integer, so 65 is stored as 'A'
// and 300 as 44.
std::vector<char> encode(std::string_view type, const std::vector<double>& v) {
    const std::size_t w = width(type);
    std::vector<char> raw(v.size() * w);
    for (std::size_t k = 0; k < v.size(); ++k) {
        char* p = raw.data() + k * w;
        if (type == "I4") { const int32_t x = to_integer<int32_t>(v[k]); std::memcpy(p, &x, 4); }
        else if (type == "I8") { const int64_t x = to_integer<int64_t>(v[k]); std::memcpy(p, &x, 8); }
        else if (type == "R4") { const auto x = static_cast<float>(v[k]); std::memcpy(p, &x, 4); }
        else if (type == "R8") { std::memcpy(p, &v[k], 8); }
        else if (w == 1) { p[0] = static_cast<char>(to_integer<int64_t>(v[k]) & 0xff); }
    }
    return raw;
}

// The buffer is sized from the listed type and dimensions, not from the file, so the TreeNode must
// still describe the node as stored. Read a node before rewriting it. Empty nodes give an empty
// list without a read.
std::vector<double> read_values(const NodeFile& f, const TreeNode& n) {
    std::vector<char> raw(static_cast<std::size_t>(n.size()) * width(n.type));
    if (!raw.empty() && cgio_read_all_data(f.num(), f.id(n.path), raw.data()) != 0) fail("cannot read " + n.path);
    return decode(n.type, raw);
}

// Replaces a node's data: type, dimensions and values (values repeat cyclically to fill the new size).
void write_values(const NodeFile& f, const std::string& path, std::string_view type, std::vector<int64_t> dims,
                  const std::vector<double>& values) {
    const double id = f.id(path);
    // The library's cgsize_t can be 32 or 64 bits wide depending on how it was built, so the
    // dimensions are copied into its own type.
    std::vector<cgsize_t> d(dims.begin(), dims.end());
    const std::string t(type);
    if (type == "MT") {
        if (cgio_set_dimensions(f.num(), id, "MT", 0, nullptr) != 0) fail("cannot empty " + path);
        return;
    }
    // The new type and shape must be set before the data is written, because the write takes its
    // amount from the node's current dimensions.
    if (cgio_set_dimensions(f.num(), id, t.c_str(), static_cast<int>(d.size()), d.data()) != 0)
        fail("cannot resize " + path);
    int64_t total = 1;
    for (auto x : dims) total *= x;
    if (total <= 0) return;
    std::vector<double> filled(static_cast<std::size_t>(total), 0.0);
    // Three values a, b, c written to a length of five become a, b, c, a, b; a shorter length
    // keeps the leading ones. With no values at all the zeros stay.
    for (std::size_t k = 0; k < filled.size() && !values.empty(); ++k) filled[k] = values[k % values.size()];
    const auto raw = encode(type, filled);
    if (cgio_write_all_data(f.num(), id, raw.data()) != 0) fail("cannot write " + path);
}

// Depth first: a node is appended and then its own children are visited. A node whose children
// cannot be counted or listed is treated as a leaf, without an error.
void walk(const NodeFile& f, double id, const std::string& path, std::vector<TreeNode>& out) {
    int n = 0;
    if (cgio_number_children(f.num(), id, &n) != 0 || n <= 0) return;
    std::vector<double> ids(static_cast<std::size_t>(n));
    int got = 0;
    // Child positions in this call count from 1, not 0.
    if (cgio_children_ids(f.num(), id, 1, n, &got, ids.data()) != 0) return;
    for (int c = 0; c < got; ++c) {
        char name[CGIO_MAX_NAME_LENGTH + 1] = {}, label[CGIO_MAX_LABEL_LENGTH + 1] = {};
        char type[CGIO_MAX_DATATYPE_LENGTH + 1] = {};
        int ndims = 0;
        cgsize_t dims[CGIO_MAX_DIMENSIONS] = {};
        cgio_get_name(f.num(), ids[c], name);
        cgio_get_label(f.num(), ids[c], label);
        cgio_get_data_type(f.num(), ids[c], type);
        cgio_get_dimensions(f.num(), ids[c], &ndims, dims);
        TreeNode node{path + "/" + name, label, type, {}};
        for (int d = 0; d < ndims; ++d) node.dims.push_back(dims[d]);
        out.push_back(node);
        walk(f, ids[c], node.path, out);
        // The id is released only after the recursion, which still needs it to reach the children.
        cgio_release_id(f.num(), ids[c]);
    }
}

// Region of a node: conditions, grid attributes, the rest of the zone, everything else.
int region(const TreeNode& n) {
    if (n.path.starts_with("/Ovra/CalculationConditions/")) return 0;
    // This test must come before the wider zone prefix below, which would also match these paths.
    // The prefixes ending in a slash leave out the parent node itself, so
    // "/Ovra/CalculationConditions" falls into region 3.
    if (n.path.starts_with("/Ovra/OvraZone/GridConditions/")) return 1;
    if (n.path.starts_with("/Ovra/OvraZone")) return 2;
    return 3;
}

// A node accepted by `keep`, drawn region by region; throws when there is none.
const TreeNode& draw(const std::vector<TreeNode>& nodes, Rng& rng, const std::function<bool(const TreeNode&)>& keep) {
    std::vector<const TreeNode*> by_region[4];
    for (const auto& n : nodes)
        if (keep(n)) by_region[region(n)].push_back(&n);
    std::vector<int> regions;
    for (int r = 0; r < 4; ++r)
        if (!by_region[r].empty()) regions.push_back(r);
    if (regions.empty()) throw std::runtime_error("no node to mutate");
    return *rng.pick(by_region[rng.pick(regions)]);
}

std::string cut(const std::string& file, Rng& rng) {
    const auto size = std::filesystem::file_size(file);
    // The new length is between 0 and size - 1, so a file that is not empty loses at least one
    // byte and may become empty.
    const auto at = rng.below(size);
    std::filesystem::resize_file(file, at);
    return fmt::format("cut to {} of {} bytes", at, size);
}

std::string flip(const std::string& file, Rng& rng) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = std::filesystem::file_size(file);
    const auto count = 1 + rng.below(8);
    std::string what = "flipped";
    for (uint64_t k = 0; k < count; ++k) {
        const auto at = static_cast<std::streamoff>(rng.below(size));
        char byte = 0;
        f.seekg(at);
        f.get(byte);
        // Half of the masks flip a single bit, the others are any value from 1 to 255. A mask is
        // never 0, so each step does change its byte.
        const auto mask = static_cast<char>(rng.chance(50) ? 1u << rng.below(8) : 1 + rng.below(255));
        // Reading moved the position past the byte, and a file stream needs a seek between reading
        // and writing anyway.
        f.seekp(at);
        f.put(static_cast<char>(byte ^ mask));
        // Offset and mask are reported, so the same XOR applied again restores the byte.
        what += fmt::format(" {}^{:02x}", at, static_cast<unsigned char>(mask));
    }
    return what;
}

std::string delete_node(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const TreeNode& n = draw(nodes, rng, [](const TreeNode&) { return true; });
    // list_tree has already closed its own handle, so the file is not open twice. The listing
    // holds paths instead of ids, and these stay usable in the new session.
    NodeFile f(file, CGIO_MODE_MODIFY);
    if (cgio_delete_node(f.num(), f.id(parent_of(n.path)), f.id(n.path)) != 0) fail("cannot delete " + n.path);
    return "deleted " + n.path;
}

std::string wrong_type(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const TreeNode& n = draw(nodes, rng, [](const TreeNode& t) { return t.type != "MT" && t.size() > 0; });
    static const std::vector<std::string> types = {"I4", "I8", "R4", "R8", "C1", "MT"};
    std::string type;
    // Drawn again until it differs from the stored type; a stored type outside the list is
    // satisfied by the first draw.
    do type = rng.pick(types); while (type == n.type);
    NodeFile f(file, CGIO_MODE_MODIFY);
    auto values = read_values(f, n);
    if (type == "C1" && is_numeric(n.type))  // numbers as text, as a careless writer would store them
        for (auto& v : values) v = '0' + std::fmod(std::abs(v), 10.0);
    write_values(f, n.path, type, n.dims, values);
    return fmt::format("{} {} -> {}", n.path, n.type, type);
}

std::string wrong_length(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const TreeNode& n = draw(nodes, rng, [](const TreeNode& t) { return t.type != "MT" && t.size() > 0; });
    const int64_t size = n.size();
    std::vector<int64_t> dims;
    // For 10 values the lengths are 1, 9, 11, 20 and 10007, or the shape 1 x 10. The large case is
    // capped at 4,000,000 values, reached from a size of 4000, to bound file size and memory.
    switch (rng.below(6)) {
        case 0: dims = {1}; break;
        case 1: dims = {std::max<int64_t>(size - 1, 1)}; break;
        case 2: dims = {size + 1}; break;
        case 3: dims = {2 * size}; break;
        case 4: dims = {std::min<int64_t>(size * 1000 + 7, 4'000'000)}; break;
        default:  // same count, other shape
            dims = n.dims.size() == 1 ? std::vector<int64_t>{1, size} : std::vector<int64_t>{size};
    }
    if (n.dims.size() == 2 && dims.size() == 1 && dims[0] != size && rng.chance(50))
        dims = {n.dims[0], std::max<int64_t>(dims[0] / n.dims[0], 1)};  // keep 2-D, change the second extent
    NodeFile f(file, CGIO_MODE_MODIFY);
    // The old values are read as an argument, so before write_values resizes the node.
    write_values(f, n.path, n.type, dims, read_values(f, n));
    std::string shape;
    for (auto d : dims) shape += fmt::format("{}{}", shape.empty() ? "" : "x", d);
    return fmt::format("{} {} values -> {}", n.path, size, shape);
}

// One element, or every element, of a node set to `value`.
std::string set_value(const std::string& file, const TreeNode& n, double value, Rng& rng) {
    NodeFile f(file, CGIO_MODE_MODIFY);
    auto values = read_values(f, n);
    const bool all = rng.chance(20);
    const auto at = rng.below(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        if (all || k == at) values[k] = value;
    write_values(f, n.path, n.type, n.dims, values);
    return all ? fmt::format("{} all = {}", n.path, value) : fmt::format("{}[{}] = {}", n.path, at, value);
}

std::string nonfinite(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const TreeNode& n = draw(nodes, rng, [](const TreeNode& t) { return is_real(t.type) && t.size() > 0; });
    // The values pass through encode in the node's own type: 1e30 stays finite in R4, while
    // 4.9e-324, the smallest positive double, becomes 0 there.
    static const std::vector<double> values = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308, -1e308,
                                               4.9e-324,     -0.0,     1e-300,    1e30,  -1e30};
    return set_value(file, n, rng.pick(values), rng);
}

std::string bad_integer(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const TreeNode& n = draw(nodes, rng, [](const TreeNode& t) { return is_integer(t.type) && t.size() > 0; });
    // The first two are the ends of the 32-bit range; a double holds both exactly, so I4 stores
    // them unchanged.
    static const std::vector<double> values = {-2147483648.0, 2147483647.0, -1, 0, 1, 2, 3, 4, 7, 100, 1000000, -100};
    return set_value(file, n, rng.pick(values), rng);
}

// Tables: condition nodes with two or more arrays ("time"/"discharge", "Param"/"Value").
std::string table_rows(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    std::vector<std::string> tables;
    for (const auto& n : nodes) {
        if (region(n) != 0 || n.label != "DataArray_t" || !is_numeric(n.type)) continue;
        const auto t = parent_of(n.path);
        const auto columns = std::count_if(nodes.begin(), nodes.end(), [&](const TreeNode& c) {
            return parent_of(c.path) == t && c.label == "DataArray_t" && is_numeric(c.type);
        });
        // Every column leads to its table, so a table is added once only; otherwise one with more
        // columns would be drawn more often.
        if (columns >= 2 && std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
    }
    if (tables.empty()) throw std::runtime_error("no table to mutate");
    const std::string table = rng.pick(tables);
    // Here text columns are taken too, so they are damaged along with the numeric ones. The first
    // column is the first in the file's own child order.
    std::vector<const TreeNode*> columns;
    for (const auto& n : nodes)
        if (parent_of(n.path) == table && n.label == "DataArray_t") columns.push_back(&n);
    NodeFile f(file, CGIO_MODE_MODIFY);
    // Drawn once, outside the loop, so that all columns of the table get the same kind of damage.
    const auto choice = rng.below(4);
    std::string what;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TreeNode& col = *columns[c];
        auto values = read_values(f, col);
        switch (choice) {
            case 0:  // no rows: the library refuses empty arrays, so the columns are taken away
                if (cgio_delete_node(f.num(), f.id(table), f.id(col.path)) != 0) fail("cannot delete " + col.path);
                what = table + " without rows";
                break;
            case 1:
                write_values(f, col.path, col.type, {1}, values);
                what = table + " one row";
                break;
            case 2:  // the first column one row short
                if (c == 0) write_values(f, col.path, col.type, {col.size() - 1}, values);
                what = table + " first column one row short";
                break;
            default:  // two rows at the same time
                // Times 0, 60, 120 with discharges 5, 8, 9 become times 0, 0 with discharges 5, 8.
                // A column of one row is padded with 0 before the first column's value is
                // repeated.
                values.resize(2);
                if (c == 0) values[1] = values[0];
                write_values(f, col.path, col.type, {2}, values);
                what = table + " two rows, equal first column";
        }
    }
    return what;
}

// The grid cut to a block of a few nodes (1 x 1 or 2 x 2 cells and the like) at a random place; every array
// of the zone with a node or a cell count is cut to the same block.
std::string tiny_grid(const std::string& file, Rng& rng) {
    const auto nodes = list_tree(file);
    const std::string zone = "/Ovra/OvraZone";
    const auto z = std::find_if(nodes.begin(), nodes.end(), [&](const TreeNode& n) { return n.path == zone; });
    // A structured 2-D zone stores six numbers: nodes in i and j, cells in i and j, and two
    // boundary entries that are written as zero below.
    if (z == nodes.end() || z->size() != 6) throw std::runtime_error("no structured 2-D zone");
    NodeFile f(file, CGIO_MODE_MODIFY);
    const auto size = read_values(f, *z);
    const auto isize = static_cast<int64_t>(size[0]), jsize = static_cast<int64_t>(size[1]);
    static const std::vector<std::pair<int64_t, int64_t>> blocks = {{2, 2}, {3, 3}, {2, 3}, {3, 2}, {1, 1}, {2, 1}, {1, 3}};
    const auto [ni, nj] = rng.pick(blocks);
    // The + 1 makes the last position possible: 10 nodes and a block of 3 give a start from 0 to
    // 7. The max keeps a negative difference from turning into a huge unsigned number.
    const int64_t i0 = rng.below(static_cast<uint64_t>(std::max<int64_t>(isize - ni, 0)) + 1);
    const int64_t j0 = rng.below(static_cast<uint64_t>(std::max<int64_t>(jsize - nj, 0)) + 1);
    const std::vector<double> zone_size = {double(ni), double(nj), double(std::max<int64_t>(ni - 1, 0)),
                                           double(std::max<int64_t>(nj - 1, 0)), 0.0, 0.0};
    write_values(f, zone, z->type, z->dims, zone_size);
    for (const auto& n : nodes) {
        if (!n.path.starts_with(zone + "/") || !is_numeric(n.type)) continue;
        // Arrays are recognised by count alone: a grid of 10 x 6 nodes has 60 node values and 45
        // cell values. The counts come from the zone size read before it was overwritten; arrays
        // of other lengths stay as they are.
        const bool node_array = n.size() == isize * jsize, cell_array = n.size() == (isize - 1) * (jsize - 1);
        if (!node_array && !cell_array) continue;
        const int64_t w = node_array ? isize : isize - 1;
        const int64_t bi = node_array ? ni : ni - 1, bj = node_array ? nj : nj - 1;
        const auto values = read_values(f, n);
        std::vector<double> block;
        for (int64_t j = j0; j < j0 + bj; ++j)
            for (int64_t i = i0; i < i0 + bi; ++i) block.push_back(values[static_cast<std::size_t>(j * w + i)]);
        // A block one node wide has no cells, so its cell arrays would be empty and are deleted
        // instead.
        if (block.empty()) {
            if (cgio_delete_node(f.num(), f.id(parent_of(n.path)), f.id(n.path)) != 0) fail("cannot delete " + n.path);
            continue;
        }
        const std::vector<int64_t> dims =
            n.dims.size() == 2 ? std::vector<int64_t>{bi, bj} : std::vector<int64_t>{bi * bj};
        write_values(f, n.path, n.type, dims, block);
    }
    // Node numbers in the message count from 1, the indices above from 0.
    return fmt::format("grid cut to {} x {} nodes from node ({}, {})", ni, nj, i0 + 1, j0 + 1);
}

}  // namespace

int64_t TreeNode::size() const {
    // Without this test the empty product would be 1, and a node without data would pass the
    // `size() > 0` filters.
    if (dims.empty()) return 0;
    int64_t n = 1;
    for (auto d : dims) n *= d;
    return n;
}

std::string_view kind_name(Kind k) {
    switch (k) {
        case Kind::truncate: return "truncate";
        case Kind::flip: return "flip";
        case Kind::delete_node: return "delete-node";
        case Kind::wrong_type: return "wrong-type";
        case Kind::wrong_length: return "wrong-length";
        case Kind::nonfinite: return "nonfinite";
        case Kind::bad_integer: return "bad-integer";
        case Kind::table_rows: return "table-rows";
        case Kind::tiny_grid: return "tiny-grid";
    }
    return "?";
}

// Only an exact match counts, and `k` is left untouched when there is none. A new kind must be
// added to all_kinds as well as kind_name to be found here.
bool kind_from_name(std::string_view name, Kind& k) {
    for (Kind c : all_kinds)
        if (kind_name(c) == name) {
            k = c;
            return true;
        }
    return false;
}

std::vector<TreeNode> list_tree(const std::string& file) {
    NodeFile f(file, CGIO_MODE_READ);
    std::vector<TreeNode> nodes;
    // The root's path is passed as an empty string, so its children come out as "/Ovra" and not
    // "//Ovra".
    walk(f, f.root(), "", nodes);
    return nodes;
}

// The damage depends only on the kind, the file and the state of `rng`. Adding, removing or
// reordering a draw in any mutation therefore changes what a numbered case does. Tree mutations
// write node by node, so a throw can leave earlier changes in the file; callers should pass a copy
// they can discard.
std::string mutate(Kind kind, const std::string& file, Rng& rng) {
    switch (kind) {
        case Kind::truncate: return cut(file, rng);
        case Kind::flip: return flip(file, rng);
        case Kind::delete_node: return delete_node(file, rng);
        case Kind::wrong_type: return wrong_type(file, rng);
        case Kind::wrong_length: return wrong_length(file, rng);
        case Kind::nonfinite: return nonfinite(file, rng);
        case Kind::bad_integer: return bad_integer(file, rng);
        case Kind::table_rows: return table_rows(file, rng);
        case Kind::tiny_grid: return tiny_grid(file, rng);
    }
    return {};
}

}  // namespace rivora::fuzz

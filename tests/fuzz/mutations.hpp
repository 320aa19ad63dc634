// Mutations of a valid case file into a broken one: bytes cut off or flipped, nodes of the tree deleted,
// arrays rewritten with another type or length, non-finite or extreme values, tables of 0, 1 or uneven rows,
// the grid cut down to a few cells. Tree mutations go through the library's node layer, so they work on
// ADF and HDF5 storage alike.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace rivora::fuzz {

enum class Kind { truncate, flip, delete_node, wrong_type, wrong_length, nonfinite, bad_integer, table_rows, tiny_grid };

inline constexpr Kind all_kinds[] = {Kind::truncate,     Kind::flip,      Kind::delete_node,
                                     Kind::wrong_type,   Kind::wrong_length, Kind::nonfinite,
                                     Kind::bad_integer,  Kind::table_rows, Kind::tiny_grid};

std::string_view kind_name(Kind k);
bool kind_from_name(std::string_view name, Kind& k);

// A random source whose draws are the same on every machine (mt19937_64 is fully specified).
class Rng {
public:
    explicit Rng(uint64_t seed) : g_(seed) {}
    uint64_t below(uint64_t n) { return n == 0 ? 0 : g_() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class V>
    const auto& pick(const V& v) { return v[below(v.size())]; }

private:
    std::mt19937_64 g_;
};

// One node of a case file's tree.
struct TreeNode {
    std::string path;   // "/Ovra/CalculationConditions/dt/Value"
    std::string label;  // "DataArray_t"
    std::string type;   // stored data type: "I4", "I8", "R4", "R8", "C1", "MT", ...
    std::vector<int64_t> dims;
    int64_t size() const;
};

// Every node of the file below the root, parents before children; throws when the file cannot be opened.
std::vector<TreeNode> list_tree(const std::string& file);

// Changes `file` in place; returns what was done ("flipped 3 bytes at 1200, ...", "/Ovra/.../dt/Value = nan").
// Throws std::runtime_error when the mutation cannot be made on this file.
std::string mutate(Kind kind, const std::string& file, Rng& rng);

}  // namespace rivora::fuzz

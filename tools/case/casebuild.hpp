// Case builder: a whole case in memory (grid, cell attributes, every calculation condition,
// hydrograph and optional tributary and grain-size tables), filled by presets, TOML descriptions
// or tests, and written in the case-file layout. Keys and stored types: casefile/condition_keys.hpp.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "casefile/condition_keys.hpp"

namespace rivora::casebuild {

enum class FileFormat { adf, hdf5 };

// A condition value: a whole number (the 32-bit and 64-bit integer keys), a real, or text.
using Value = std::variant<int64_t, double, std::string>;

// A two-column table stored as the arrays "Param" and "Value".
struct Table {
    std::vector<double> param, value;
};

// The channel at a breach preset's trigger cell, for the check that the case's hydrograph can raise the water
// there above "kekkai_wl": the level of uniform flow (Manning) at the largest discharge of the hydrograph.
struct TriggerReach {
    double channel_width = 0;  // m
    double manning = 0;        // Manning n of the channel
    double slope = 0;          // bed slope
    double bed = 0;            // channel bed of the trigger cell's section, m
    double level(double q) const;  // uniform-flow level at discharge q, m
};

// One case. Grid arrays use the case-file numbering: node (i, j), i = 1..isize, j = 1..jsize,
// at index node(i, j) (first index fastest); cell (i, j), i = 1..isize-1, j = 1..jsize-1, at cell(i, j).
class CaseSpec {
public:
    CaseSpec();  // every condition at its documented default, no grid, no tables

    int isize = 0, jsize = 0;
    std::vector<double> x, y, elevation;  // nodes
    std::vector<int32_t> obstacle, fix_movable, bank_cell, dist_type, qin_cell, dry_cond, kekkai_cell, shitei_cell;
    std::vector<double> vegetation, roughness_cell;  // cells
    std::vector<double> eta_kiban_cell;               // cells; empty: not written ("eta_kiban" everywhere)
    std::vector<double> time, discharge;             // hydrograph "discharge_waterlevel"
    std::optional<Table> tributary;                  // "discharge_t"
    std::optional<Table> mixture;                    // "mixfile"
    std::optional<TriggerReach> trigger_reach;       // set by the breach and river presets
    std::string crs;        // coordinate reference system of x, y (WKT); empty: not written
    std::string map_frame;  // terrain raster frame "x0 y0 dx dy columns rows"; empty: not written
    FileFormat format = FileFormat::adf;

    int nx() const { return isize - 1; }
    int ny() const { return jsize - 1; }
    std::size_t node(int i, int j) const { return std::size_t(j - 1) * isize + (i - 1); }
    std::size_t cell(int i, int j) const { return std::size_t(j - 1) * (isize - 1) + (i - 1); }

    // Sizes every grid array for isize x jsize nodes, all values 0.
    void resize(int isize, int jsize);

    // Conditions. set() checks the key and the type: integer keys take whole numbers that fit
    // in 32 bits (they are stored as 32-bit integers), real keys take reals or whole numbers,
    // text keys take text. Unknown keys and wrong types throw std::runtime_error.
    void set(std::string_view key, const Value& value);
    template <std::integral T>
    void set(std::string_view key, T value) { set(key, Value{static_cast<int64_t>(value)}); }
    void set(std::string_view key, double value) { set(key, Value{value}); }
    void set(std::string_view key, const char* value) { set(key, Value{std::string(value)}); }
    void set(std::string_view key, std::string value) { set(key, Value{std::move(value)}); }

    const Value& get(std::string_view key) const;  // throws for an unknown or erased key
    int64_t get_int(std::string_view key) const;   // integer keys
    double get_real(std::string_view key) const;   // real keys
    std::string get_text(std::string_view key) const;
    bool has(std::string_view key) const;
    void erase(std::string_view key);  // the key is then not written (for tests of missing keys)

    // Grid attributes by case-file name ("Elevation" is the node array); nullptr for another kind.
    std::vector<int32_t>* integer_attribute(std::string_view name);
    std::vector<double>* real_attribute(std::string_view name);
    // "eta_kiban_cell" made present, every cell at "eta_kiban", if it was absent
    void use_fixed_levels();
    const std::vector<int32_t>* integer_attribute(std::string_view name) const;
    const std::vector<double>* real_attribute(std::string_view name) const;

    // Cell bed as the solver forms it: mean of the corner nodes below 9999.
    double cell_bed(int i, int j) const;

private:
    std::array<std::optional<Value>, casefile::condition_keys.size()> conditions_;
};

// Position of a key in condition_keys, or -1.
int key_index(std::string_view key);
// The documented default of every condition, in table order.
const std::vector<std::pair<std::string_view, Value>>& condition_defaults();
// Value as written in messages and listings: integers plainly, reals shortest, text quoted.
std::string format_value(const Value& value);

// ---- Presets ----

// A geometric option of a preset: a number, a list of numbers, or text.
using OptionValue = std::variant<double, std::vector<double>, std::string>;

struct Options {
    std::map<std::string, OptionValue, std::less<>> values;
    Options& set(std::string_view name, double value);
    Options& set(std::string_view name, std::vector<double> value);
    Options& set(std::string_view name, std::string value);
    Options& set(std::string_view name, const char* value) { return set(name, std::string(value)); }
};

// count: whole number >= 1; index: whole number >= 0; flag: 0 or 1; number; numbers: a number or a list; text.
enum class OptionKind { count, index, flag, number, numbers, text };

struct OptionInfo {
    std::string_view name;
    OptionKind kind;
    OptionValue fallback;
    std::string_view meaning;
};

struct PresetInfo {
    std::string_view name;
    std::string_view summary;
    std::vector<OptionInfo> options;
};

// Every preset with its options and defaults: channel, bend, breach, confluence, graded, csv. (The preset
// "river", built from terrain and lines, is a TOML description of its own: case/river.hpp.)
const std::vector<PresetInfo>& preset_list();

// Builds a preset; options not given take their defaults. Unknown presets, unknown options,
// values of the wrong kind and impossible geometry throw std::runtime_error.
CaseSpec preset(std::string_view name, const Options& options = {});

// The keys of a levee breach: the breach model on ("radozuv_erosion" = 3) with its trigger level and breach
// bottom, the levee of finer material, and the discharge monitors across node lines i_hanran (along the
// channel, 0-based) and j_hanran (between levee and land).
void levee_breach_keys(CaseSpec& c, double kekkai_wl, double eta_kiban, int i_hanran, int j_hanran);

// ---- TOML descriptions ----

// A whole description: preset, format, [grid], then the overrides below. Relative file names
// in [grid] are taken from base_dir. Errors throw std::runtime_error naming the key.
CaseSpec from_toml(std::string_view text, const std::filesystem::path& base_dir = ".");
CaseSpec from_toml_file(const std::filesystem::path& file);

// Overrides only: format, [conditions], [hydrograph], [tributary], [mixture], [attributes].
void apply_overrides(CaseSpec& c, std::string_view toml_text);

// ---- Checks, writing and listing ----

struct Problem {
    bool error;  // false: a warning (the case is written, the solver may behave unexpectedly)
    std::string text;
};

// Consistency of the case with its own grid and with what the solver stops on at set-up.
std::vector<Problem> check(const CaseSpec& c);

// Writes the case file (ADF or HDF5 as c.format). Arrays are written at their stored length;
// an empty attribute or table is left out. Throws std::runtime_error when the grid arrays do
// not match isize x jsize or the file cannot be written (a partial file is removed).
void write_case(const CaseSpec& c, const std::filesystem::path& path);

// Listing of a case file: conditions in table order, grid size, attributes with their range,
// tables with row counts, outputs present. Throws std::runtime_error for an unreadable file.
std::string describe_case(const std::filesystem::path& path);

// Difference of one output field between two case files of one grid: over the outputs both hold,
// the largest |a - b| at a node relative to the larger of the two fields' largest magnitudes in
// that output (0 when equal; infinite where only one side is NaN or the field is zero on one side
// only), with its output (1-based).
struct FieldDifference {
    std::string field;
    double relative = 0, max_abs = 0, scale = 0;
    int output = 0;
    bool missing = false;  // in some output of the first file but not of the second
};
struct OutputComparison {
    int outputs_a = 0, outputs_b = 0;
    std::vector<FieldDifference> fields;  // in the order of the first file
    double largest_relative = 0;
    std::string worst_field;
    int worst_output = 0;
};
// Compares the outputs of two case files (fields of the first file, outputs 1..min of the two counts).
// Throws std::runtime_error for an unreadable file or grids of different sizes.
OutputComparison compare_outputs(const std::filesystem::path& a, const std::filesystem::path& b);
// The comparison as a table, ending with "largest relative difference: X (FIELD, output K)".
std::string describe_comparison(const OutputComparison& c);

}  // namespace rivora::casebuild

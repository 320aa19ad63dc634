// Case description in memory: typed calculation conditions with their documented defaults,
// grid arrays in case-file order, and the consistency check run before a case is written.
// Keys: every key of condition_keys.hpp (types checked on set), the grid attributes and tables.
#include "case/casebuild.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace rivora::casebuild {

using casefile::condition_keys;
using casefile::KeyType;

namespace {

// Wording for error messages, article included, so that it fits after "is". Both integer widths
// read the same to the user.
std::string_view type_name(KeyType t) {
    switch (t) {
        case KeyType::Integer: return "an integer";
        case KeyType::Integer64: return "an integer";
        case KeyType::Real: return "a real";
        case KeyType::Text: return "text";
    }
    return "?";
}

// Names what a caller passed, as `type_name` names what the key wants; `set` puts the two side by
// side in its messages.
std::string_view value_kind(const Value& v) {
    if (std::holds_alternative<int64_t>(v)) return "an integer";
    if (std::holds_alternative<double>(v)) return "a real";
    return "text";
}

// Turns an unknown key into an exception. The accessors call it before they use `key_index` as a
// subscript, since that returns -1 for an unknown key.
const casefile::ConditionKey& key_entry(std::string_view key) {
    const int k = key_index(key);
    if (k < 0) throw std::runtime_error(fmt::format("unknown condition key \"{}\"", key));
    return condition_keys[k];
}

}  // namespace

// The position in `condition_keys` is also the slot of the value in `conditions_`, so the two must
// keep the same order. Returns -1 for an unknown key.
int key_index(std::string_view key) {
    for (std::size_t k = 0; k < condition_keys.size(); ++k)
        if (condition_keys[k].key == key) return static_cast<int>(k);
    return -1;
}

// Built once, on the first call, and shared afterwards. Integer keys take their fallback from the
// same number field as reals, so it is cast to `int64_t` here to give the variant the type that
// `set` demands.
const std::vector<std::pair<std::string_view, Value>>& condition_defaults() {
    static const std::vector<std::pair<std::string_view, Value>> defaults = [] {
        std::vector<std::pair<std::string_view, Value>> d;
        for (const auto& k : condition_keys) {
            switch (k.type()) {
                case KeyType::Integer:
                case KeyType::Integer64: d.emplace_back(k.key, static_cast<int64_t>(k.fallback.number)); break;
                case KeyType::Real: d.emplace_back(k.key, k.fallback.number); break;
                case KeyType::Text: d.emplace_back(k.key, std::string(k.fallback.text)); break;
            }
        }
        return d;
    }();
    return defaults;
}

// Text form that shows the type: the integer 2 gives 2, the real 2.0 gives 2.0 and text is quoted.
// The search for "e", "n" and "i" leaves exponents, nan and inf without a suffix.
std::string format_value(const Value& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return fmt::format("{}", *i);
    if (const auto* d = std::get_if<double>(&value)) {
        std::string s = fmt::format("{}", *d);
        if (s.find_first_of(".eni") == std::string::npos) s += ".0";  // keep reals visibly real
        return s;
    }
    return fmt::format("\"{}\"", std::get<std::string>(value));
}

// Goes through `set`, so the defaults pass the same type and range checks as values given by a
// caller.
CaseSpec::CaseSpec() {
    for (const auto& [key, value] : condition_defaults()) set(key, value);
}

// Takes node counts: 5 x 3 nodes give 15 node values and 4 x 2 = 8 cell values. All grid arrays
// are overwritten, so call this before filling them. Roughness becomes 0, which `check` rejects
// until positive values are set.
void CaseSpec::resize(int is, int js) {
    if (is < 2 || js < 2) throw std::runtime_error(fmt::format("a grid needs at least 2 x 2 nodes, got {} x {}", is, js));
    isize = is;
    jsize = js;
    const std::size_t nodes = std::size_t(is) * js, cells = std::size_t(is - 1) * (js - 1);
    for (auto* v : {&x, &y, &elevation}) v->assign(nodes, 0.0);
    for (auto* v : {&obstacle, &fix_movable, &bank_cell, &dist_type, &qin_cell, &dry_cond, &kekkai_cell, &shitei_cell})
        v->assign(cells, 0);
    for (auto* v : {&vegetation, &roughness_cell}) v->assign(cells, 0.0);
    // Empty means that no levels per cell are given and the single condition "eta_kiban" holds for
    // the whole grid; `breach` in the checker relies on this.
    eta_kiban_cell.clear();
}

// Switches from the single level to one per cell, starting from the present "eta_kiban". Levels
// already there are kept, and a later change of the condition does not reach the filled array.
void CaseSpec::use_fixed_levels() {
    if (eta_kiban_cell.empty()) eta_kiban_cell.assign(std::size_t(nx()) * ny(), get_real("eta_kiban"));
}

// Checks the value against the key's declared type and stores it last, so a call that throws
// leaves the former value in place. Setting an erased key brings it back.
void CaseSpec::set(std::string_view key, const Value& value) {
    const auto& entry = key_entry(key);
    Value stored = value;
    switch (entry.type()) {
        case KeyType::Integer:
        case KeyType::Integer64: {
            const auto* i = std::get_if<int64_t>(&value);
            if (!i)
                throw std::runtime_error(fmt::format("condition \"{}\" is an integer, got {} ({})", key,
                                                     value_kind(value), format_value(value)));
            // Applies to both integer types: even an `Integer64` key must hold a value within 32
            // bits.
            if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
                throw std::runtime_error(
                    fmt::format("condition \"{}\" = {} does not fit in a 32-bit integer", key, *i));
            break;
        }
        case KeyType::Real:
            // An integer is accepted for a real key and widened, so 3 is stored as 3.0 and
            // `get_real` finds a double. The reverse is refused: 3.0 for an integer key throws.
            if (const auto* i = std::get_if<int64_t>(&value)) stored = static_cast<double>(*i);
            else if (!std::holds_alternative<double>(value))
                throw std::runtime_error(
                    fmt::format("condition \"{}\" is a real, got text ({})", key, format_value(value)));
            break;
        case KeyType::Text:
            if (!std::holds_alternative<std::string>(value))
                throw std::runtime_error(fmt::format("condition \"{}\" is text, got {} ({})", key,
                                                     value_kind(value), format_value(value)));
            break;
    }
    conditions_[key_index(key)] = std::move(stored);
}

// Tells an unknown key from a known one that was erased, with a different message for each. The
// reference points into the stored slot, so it must not be used after the key is erased.
const Value& CaseSpec::get(std::string_view key) const {
    key_entry(key);
    const auto& v = conditions_[key_index(key)];
    if (!v) throw std::runtime_error(fmt::format("condition \"{}\" has been removed from this case", key));
    return *v;
}

// The declared type is tested first, so asking for the wrong type throws a message naming the key,
// even when the key has been erased. As `set` stores only the matching alternative, `std::get`
// then finds its type.
int64_t CaseSpec::get_int(std::string_view key) const {
    const auto& entry = key_entry(key);
    if (entry.type() != KeyType::Integer && entry.type() != KeyType::Integer64)
        throw std::runtime_error(fmt::format("condition \"{}\" is {}, not an integer", key, type_name(entry.type())));
    return std::get<int64_t>(get(key));
}

// No conversion on reading: an integer key throws here, although `set` accepts integers for real
// keys.
double CaseSpec::get_real(std::string_view key) const {
    const auto& entry = key_entry(key);
    if (entry.type() != KeyType::Real)
        throw std::runtime_error(fmt::format("condition \"{}\" is {}, not a real", key, type_name(entry.type())));
    return std::get<double>(get(key));
}

std::string CaseSpec::get_text(std::string_view key) const {
    const auto& entry = key_entry(key);
    if (entry.type() != KeyType::Text)
        throw std::runtime_error(fmt::format("condition \"{}\" is {}, not text", key, type_name(entry.type())));
    return std::get<std::string>(get(key));
}

// Does not throw: an unknown key and an erased one both give false.
bool CaseSpec::has(std::string_view key) const {
    const int k = key_index(key);
    return k >= 0 && conditions_[k].has_value();
}

// Empties the slot without restoring the default. `get` then throws for this key and `check`
// reports it as missing until it is set again.
void CaseSpec::erase(std::string_view key) {
    key_entry(key);
    conditions_[key_index(key)].reset();
}

// Shares the name list of the non-const overload, which only takes addresses and changes nothing;
// the caller still receives a pointer to const.
const std::vector<int32_t>* CaseSpec::integer_attribute(std::string_view name) const {
    return const_cast<CaseSpec*>(this)->integer_attribute(name);
}

const std::vector<double>* CaseSpec::real_attribute(std::string_view name) const {
    return const_cast<CaseSpec*>(this)->real_attribute(name);
}

// Exact, case-sensitive match; null for unknown names and for real attributes. The checker looks
// up each integer attribute of `casefile::grid_attributes` here and dereferences the result, so a
// name added to that table needs a line here too.
std::vector<int32_t>* CaseSpec::integer_attribute(std::string_view name) {
    if (name == "Obstacle") return &obstacle;
    if (name == "Fix_movable") return &fix_movable;
    if (name == "Bank_cell") return &bank_cell;
    if (name == "DistType") return &dist_type;
    if (name == "Qin_cell") return &qin_cell;
    if (name == "DryCond") return &dry_cond;
    if (name == "Kekkai_cell") return &kekkai_cell;
    if (name == "Shitei_cell") return &shitei_cell;
    return nullptr;
}

// Mixes two sizes: "Elevation" holds one value per node, the others one per cell. "eta_kiban_cell"
// may be found and yet be empty.
std::vector<double>* CaseSpec::real_attribute(std::string_view name) {
    if (name == "Elevation") return &elevation;
    if (name == "vegetation") return &vegetation;
    if (name == "roughness_cell") return &roughness_cell;
    if (name == "eta_kiban_cell") return &eta_kiban_cell;
    return nullptr;
}

// Mean of the corner nodes whose elevation is below 9999; i and j count from 1. Corners 2, 4, 9999
// and 9999 give 6 / 2 = 3. With no corner left the result is 9999 itself, which avoids a division
// by zero.
double CaseSpec::cell_bed(int i, int j) const {
    double sum = 0.0;
    int n = 0;
    for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) {
        const double z = elevation[node(a, b)];
        if (z < 9999.0) {
            sum += z;
            ++n;
        }
    }
    return n > 0 ? sum / n : 9999.0;
}

// The overloads write to one map, so a name set twice keeps the last value, even one of another
// type. Returning the object lets calls be chained.
Options& Options::set(std::string_view name, double value) {
    values.insert_or_assign(std::string(name), value);
    return *this;
}

Options& Options::set(std::string_view name, std::vector<double> value) {
    values.insert_or_assign(std::string(name), std::move(value));
    return *this;
}

Options& Options::set(std::string_view name, std::string value) {
    values.insert_or_assign(std::string(name), std::move(value));
    return *this;
}

// ---- check ----

namespace {

// Collects problems instead of stopping at the first, so a user sees many at once. The groups run
// in a fixed order because later ones index arrays whose sizes earlier ones compare with the grid.
// Keeps a reference to the case, which must outlive it, and gives its list away in `run`, so one
// object serves one run.
class Checker {
public:
    explicit Checker(const CaseSpec& c) : c_(c) {}

    std::vector<Problem> run() {
        // Without matching node arrays the later checks have no valid grid to work on, so the grid
        // problems are returned alone.
        if (!grid()) return std::move(out_);
        conditions();
        tables();
        attributes();
        if (c_.has("radozuv_erosion") && c_.get_int("radozuv_erosion") == 3) breach();
        return std::move(out_);
    }

private:
    template <class... A>
    void error(fmt::format_string<A...> f, A&&... a) { out_.push_back({true, fmt::format(f, std::forward<A>(a)...)}); }
    // Differs from `error` only in the flag, which tells the caller whether the problem is an
    // error.
    template <class... A>
    void warning(fmt::format_string<A...> f, A&&... a) { out_.push_back({false, fmt::format(f, std::forward<A>(a)...)}); }

    // Reads an erased key as `absent` so that checking can go on where `get_int` would throw. One
    // erased key may thus give two errors: "lmax" is reported as missing and then, read as 0, as
    // below 1.
    int64_t integer(std::string_view key, int64_t absent = 0) const { return c_.has(key) ? c_.get_int(key) : absent; }
    double real(std::string_view key, double absent = 0.0) const { return c_.has(key) ? c_.get_real(key) : absent; }

    // Goes through all three node arrays before returning, so each wrong size is reported.
    // `cell_bed` later depends on the size of `elevation` tested here.
    bool grid() {
        if (c_.isize < 2 || c_.jsize < 2) {
            error("the grid has {} x {} nodes; at least 2 x 2 are needed", c_.isize, c_.jsize);
            return false;
        }
        const std::size_t nodes = std::size_t(c_.isize) * c_.jsize;
        bool ok = true;
        for (auto [name, v] : {std::pair{"CoordinateX", &c_.x}, {"CoordinateY", &c_.y}, {"Elevation", &c_.elevation}})
            if (v->size() != nodes) {
                error("\"{}\" has {} values, the grid has {} nodes", name, v->size(), nodes);
                ok = false;
            }
        return ok;
    }

    // Values that matter only under some switch are tested only when that switch is on, so unused
    // settings do not block a case.
    void conditions() {
        for (const auto& k : condition_keys)
            if (!c_.has(k.key)) error("condition \"{}\" is missing", k.key);
        if (real("dt") <= 0.0) error("\"dt\" must be positive, got {}", real("dt"));
        // With "dt" = 0.1 a "tuk" of 0.04 gives the warning and 0.05 does not.
        if (real("tuk") < real("dt") / 2) warning("\"tuk\" is shorter than half a time step: every step is an output");
        if (integer("lmax") < 1) error("\"lmax\" must be at least 1, got {}", integer("lmax"));
        const int64_t j_bank = integer("j_bank");
        if (j_bank < 0 || j_bank > 2) error("\"j_bank\" must be 0, 1 or 2, got {}", j_bank);
        if (j_bank != 0 && integer("j_qbs") == 1 && integer("j_qbqs") >= 1) eroding_banks(j_bank);
        if (integer("j_qbs") == 1 && integer("j_qbqs") >= 1) switch_combinations();
        const int64_t n_tempfile = integer("n_tempfile");
        if (n_tempfile < 0 || n_tempfile > 9) error("\"n_tempfile\" must lie in 0..9, got {}", n_tempfile);
        if (integer("tsTerget") != 0) {
            for (auto key : {"tsRate_j", "tsRate_k"})
                if (integer(key) < 0) error("\"{}\" must not be negative, got {}", key, integer(key));
        } else {
            for (auto key : {"tsRange_j", "tsRange_k"})
                if (real(key) < 0) error("\"{}\" must not be negative, got {}", key, real(key));
        }
        if (integer("j_conf") >= 1) {
            // These are node numbers counted from 1, hence the limits `jsize` and `isize`; the
            // limits of "i_hanran" and "j_hanran" below are cell counts and allow 0.
            for (auto key : {"j_m1", "j_m2", "j_t1", "j_t2"}) in_range(key, 1, c_.jsize);
            for (auto key : {"i_t1", "i_t2"}) in_range(key, 1, c_.isize);
            if (integer("j_m1") >= integer("j_m2")) error("\"j_m1\" must be smaller than \"j_m2\"");
            if (integer("i_t1") >= integer("i_t2")) error("\"i_t1\" must be smaller than \"i_t2\"");
            // Unlike the pairs above, these two may come in either order.
            if (integer("j_t1") == integer("j_t2")) error("\"j_t1\" and \"j_t2\" must differ");
        }
        if (integer("radozuv_erosion") == 3) {
            if (integer("i_qcal") == 1) in_range("i_hanran", 0, c_.nx());
            if (integer("j_qcal") == 1) in_range("j_hanran", 0, c_.ny());
        }
    }

    // Sediment switches that together would do nothing or lose material (the solver stops on the same).
    void switch_combinations() {
        // Called only when "j_qbqs" is at least 1, so testing the upper limit is enough here.
        const int64_t qbqs = integer("j_qbqs"), mix = integer("j_mix"), radozuv = integer("radozuv_erosion");
        if (qbqs > 3) error("\"j_qbqs\" = {} is not a transport mode: allowed values are 1, 2, 3", qbqs);
        if (mix == 1 && qbqs != 1)
            error("a graded bed (\"j_mix\" = 1) moves by bedload alone: \"j_qbqs\" must be 1, got {}", qbqs);
        if (mix == 1 && integer("j_collaps") == 1) error("slope collapse (\"j_collaps\" = 1) is not computed on a graded bed");
        // Mode 2 updates the bed, mode 3 does not, and mode 1 does so on a graded bed or with
        // "radozuv_erosion" 0 or 3. For example, "j_qbqs" = 1, "j_mix" = 0 and "radozuv_erosion" =
        // 1 give false, so any nonzero "j_bank" is then an error.
        const bool bed_updated = qbqs == 2 || (qbqs == 1 && (mix != 0 || radozuv == 0 || radozuv == 3));
        if (integer("j_bank") != 0 && !bed_updated)
            error("bank erosion (\"j_bank\" = {}) needs a bed update: \"j_qbqs\" = {} with \"radozuv_erosion\" = {} "
                  "does not update the bed",
                  integer("j_bank"), qbqs, radozuv);
        if (radozuv == 3 && (qbqs != 1 || mix != 0))
            error("the levee breach (\"radozuv_erosion\" = 3) widens only with \"j_qbqs\" = 1 and \"j_mix\" = 0");
    }

    // Banks that erode: margins not negative; smoothing of shifting banks over 1 <= "i_smooth" <= (nx - 2) / 2.
    void eroding_banks(int64_t j_bank) {
        for (auto key : {"i_erosion_start", "i_erosion_end"})
            if (integer(key) < 0) error("\"{}\" must not be negative, got {}", key, integer(key));
        // Keeps the averaging window shorter than the channel: 21 cells give (21 - 2) / 2 = 9, a
        // window of 19 cells. With fewer than 4 cells the limit is 0 and no "i_smooth" is
        // accepted.
        const int64_t m = integer("i_smooth"), largest = (c_.nx() - 2) / 2;
        if (j_bank == 1 && integer("j_smooth") == 1 && (m < 1 || m > largest))
            error("\"i_smooth\" = {} must lie in 1..{}: smoothing averages over 2 \"i_smooth\" + 1 of the {} cells "
                  "along the channel",
                  m, largest, c_.nx());
    }

    // Both limits are included. An erased key is tested as 0, so it fails wherever `lo` is 1.
    void in_range(std::string_view key, int64_t lo, int64_t hi) {
        const int64_t v = integer(key);
        if (v < lo || v > hi) error("\"{}\" = {} lies outside the grid: valid range is {} to {}", key, v, lo, hi);
    }

    void tables() {
        const auto& t = c_.time;
        if (t.empty() || t.size() != c_.discharge.size())
            error("the hydrograph needs rows of time and discharge of equal length (time {}, discharge {})", t.size(),
                  c_.discharge.size());
        // Equal times pass, which allows a sudden step in discharge. Only the first decrease is
        // reported, with rows counted from 1.
        for (std::size_t k = 1; k < t.size(); ++k)
            if (t[k] < t[k - 1]) {
                error("hydrograph times must not decrease (row {}: {} after {})", k + 1, t[k], t[k - 1]);
                break;
            }
        if (integer("j_conf") != 0) {
            if (!c_.tributary)
                error("\"j_conf\" = {} needs a tributary table \"discharge_t\"", integer("j_conf"));
            else if (c_.tributary->value.size() != t.size() || c_.tributary->param.size() != t.size())
                error("\"discharge_t\" has {} rows, the hydrograph {}: give one tributary discharge per row",
                      c_.tributary->value.size(), t.size());
        }
        if (integer("j_mix") == 1) {
            // Presence is tested before the sizes, as the optional may be empty. The return keeps
            // the loop below from indexing two columns of unequal length.
            if (!c_.mixture || c_.mixture->param.size() < 2 || c_.mixture->param.size() != c_.mixture->value.size()) {
                error("\"j_mix\" = 1 needs a \"mixfile\" table of at least 2 rows of diameter and percentage finer");
                return;
            }
            const auto& m = *c_.mixture;
            // Diameters must strictly increase, while percentages may repeat: 40 followed by 40
            // passes, 40 followed by 39 does not. Each bad row gets its own error.
            for (std::size_t k = 0; k < m.param.size(); ++k) {
                if (m.param[k] <= 0 || (k > 0 && m.param[k] <= m.param[k - 1]))
                    error("\"mixfile\" diameters must be positive and increasing (row {})", k + 1);
                if (m.value[k] < 0 || m.value[k] > 100 || (k > 0 && m.value[k] < m.value[k - 1]))
                    error("\"mixfile\" percentages finer must rise within 0..100 (row {})", k + 1);
            }
        }
    }

    void attributes() {
        const std::size_t cells = std::size_t(c_.nx()) * c_.ny();
        for (const auto& a : casefile::grid_attributes) {
            // Node values were already compared with the node count in `grid`; what remains is
            // measured against the cell count.
            if (a.kind == casefile::AttrKind::NodeReal) continue;
            const std::size_t n = a.kind == casefile::AttrKind::CellReal ? c_.real_attribute(a.name)->size()
                                                                          : c_.integer_attribute(a.name)->size();
            // Only a wholly empty optional attribute counts as not given; one that is partly
            // filled still fails the size test.
            if (n == 0 && a.optional) continue;
            if (n != cells) error("attribute \"{}\" has {} values, the grid has {} cells", a.name, n, cells);
        }
        // A size error from the loop above is the last entry, so looking at the back is enough to
        // keep the loop below from indexing short arrays. An error left last by an earlier group
        // also ends the check here.
        if (!out_.empty() && out_.back().error) return;
        // The negated comparison catches NaN as well as zero and negative values. The first bad
        // cell ends the search, so a grid whose roughness was never filled gives one error, for
        // cell (1, 1), and not one per cell.
        for (int j = 1; j <= c_.ny(); ++j)
            for (int i = 1; i <= c_.nx(); ++i)
                if (!(c_.roughness_cell[c_.cell(i, j)] > 0.0)) {
                    error("\"roughness_cell\" of cell ({}, {}) is {}; it must be positive", i, j,
                          c_.roughness_cell[c_.cell(i, j)]);
                    return;
                }
        const auto shitei = std::count(c_.shitei_cell.begin(), c_.shitei_cell.end(), 1);
        if (shitei > 1) error("{} cells have \"Shitei_cell\" = 1; at most one may", shitei);
    }

    // Compares the levels that decide whether a breach can start: the trigger level with the bed
    // of the trigger cell and with the flood level, and the levee cells with their breach bottom.
    void breach() {
        if (c_.shitei_cell.size() != std::size_t(c_.nx()) * c_.ny()) return;
        const double wl = real("kekkai_wl"), kiban = real("eta_kiban");
        bool found = false;
        int low_levee = 0;
        for (int j = 1; j <= c_.ny(); ++j)
            for (int i = 1; i <= c_.nx(); ++i) {
                const double bed = c_.cell_bed(i, j);
                if (c_.shitei_cell[c_.cell(i, j)] == 1) {
                    found = true;
                    if (bed >= wl)
                        error("\"kekkai_wl\" = {} is not above the bed {} of the trigger cell ({}, {})", wl, bed, i, j);
                }
                // The level per cell takes precedence over the single condition. A levee cell with
                // bed 10.0005 over a bottom of 10 is counted, one with bed 10.01 is not.
                const double bottom = c_.eta_kiban_cell.empty() ? kiban : c_.eta_kiban_cell[c_.cell(i, j)];
                if (c_.bank_cell[c_.cell(i, j)] == 1 && bed - bottom <= 0.001) ++low_levee;
            }
        if (!found) warning("no cell has \"Shitei_cell\" = 1: the breach trigger watches no cell");
        // Runs only when the case carries a reach to compute the level from. The largest discharge
        // gives the highest level, so if that does not exceed "kekkai_wl", no row of the
        // hydrograph does. The negated comparison also reports a NaN level.
        if (c_.trigger_reach && !c_.discharge.empty()) {
            const double q = *std::max_element(c_.discharge.begin(), c_.discharge.end());
            const double level = c_.trigger_reach->level(q);
            if (!(level > wl))
                error("the flood level {:.3f} (uniform flow at the hydrograph's largest discharge, {:g} m3/s) does not "
                      "exceed \"kekkai_wl\" {:.3f}: the breach would never open; raise the discharge or lower "
                      "\"trigger_height\"",
                      level, q, wl);
        }
        // One warning with the count, and no error, because such a case can still be run.
        if (low_levee > 0)
            warning("{} levee cells lie within 0.001 of their breach bottom ({}) or below it: they leave the levee at "
                    "the start",
                    low_levee,
                    c_.eta_kiban_cell.empty() ? fmt::format("\"eta_kiban\" = {}", kiban) : "\"eta_kiban_cell\"");
    }

    const CaseSpec& c_;
    std::vector<Problem> out_;
};

}  // namespace

// Problems come back as a list and are not thrown; an empty list means that none was found. The
// caller must look at the flag to tell errors from warnings.
std::vector<Problem> check(const CaseSpec& c) { return Checker(c).run(); }

// Solves q = width / n * h^(5/3) * sqrt(slope) for the depth h, taking the depth as hydraulic
// radius as in a wide channel; 0.6 is the inverse of 5/3. With q = 100, n = 0.025, width 50 and
// slope 0.0025, h = (2.5 / 2.5)^0.6 = 1, so the level is `bed` + 1. Width and slope must be
// positive.
double TriggerReach::level(double q) const {
    return bed + std::pow(q * manning / (channel_width * std::sqrt(slope)), 0.6);  // Manning uniform flow
}

}  // namespace rivora::casebuild

// The calculation-condition keys of a case file, in reading order: stored type, the member of Conditions
// that holds the value, its unit, valid values and meaning, when the key is read, and the case builder's
// default. The condition reader, the case builder and "rivora-case info" share this one list; the tables of
// the keys in docs/user-guide.md and docs/case-builder.md are checked against it
// (tests/casefile/test_condition_table.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/state/conditions.hpp"

namespace rivora::casefile {

// The four storage classes a key can have. They are never entered by hand in the table:
// ConditionKey::type() derives them from the kind of member pointer, so a key's class follows the
// declaration of its field in Conditions. Keys that fill one element of an array count as Real.
enum class KeyType { Integer, Integer64, Real, Text };

// Where a key's value goes: a member of Conditions, or one element of its array of schedule times.
using KeyMember = std::variant<int Conditions::*, int64_t Conditions::*, double Conditions::*,
                               std::string Conditions::*, std::array<double, 10> Conditions::*>;

// The case builder's default of a key: a number for numeric keys, text for text keys.
struct Default {
    // Integer defaults are held here as doubles too, which is exact for the small whole numbers in
    // the table. Default{1} sets this field because it comes first.
    double number = 0;
    // Set by name, as in Default{.text = "tmp0.d"}, which leaves number at 0. The struct does not
    // record which of the two fields is meant; the key's type() decides that. The view owns
    // nothing, so it should point at a string literal or something else that outlives the table.
    std::string_view text = {};
};

// Conditions under which a key is read, tested on the keys read before it.
using ReadWhen = bool (*)(const Conditions&);
// The value of "when" if an entry gives none. The "outtime_tmp" entries spell it out only because
// "element" comes after "when" in the positional initializer and could not be reached otherwise.
constexpr bool always(const Conditions&) { return true; }
// By the time this is tested, after_key has already stopped the run on a "j_conf" outside 0 to 3,
// so it holds for exactly 1, 2 and 3. With "j_conf" = 0 the six layout keys are skipped, and with
// them confluence_lines, which hangs on "i_t2".
constexpr bool confluence(const Conditions& c) { return c.j_conf >= 1; }
// Exact complement of fixed(), so one pair of search-range keys is read and the other skipped on
// every run. A value such as -1 also selects percentages.
constexpr bool percentage(const Conditions& c) { return c.tsTerget != 0; }
// With "tsTerget" = 0 the reader takes "tsRange_j" and "tsRange_k" and needs no "tsRate" keys in
// the case file; their negative-value check is skipped with them, since it runs after "tsRate_k".
constexpr bool fixed(const Conditions& c) { return c.tsTerget == 0; }
// Wider than breach(): with "radozuv_erosion" = 2 "alphaSta" and "betaSta" must be present
// although no breach key is read. A negative value reads neither group.
constexpr bool levee_ends(const Conditions& c) { return c.radozuv_erosion >= 1; }
// Guards the two monitor switches as well as the trigger level, so outside mode 3 "i_qcal" and
// "j_qcal" are not read at all and keep their initial value.
constexpr bool breach(const Conditions& c) { return c.radozuv_erosion == 3; }
// Rests on two earlier keys, "radozuv_erosion" and "i_qcal", so "i_hanran" has to stay behind
// both. The range check of 0 to nx runs only when the key is read: a stray "i_hanran" in a case
// with "i_qcal" = 0 stops nothing.
constexpr bool i_monitor(const Conditions& c) { return c.radozuv_erosion == 3 && c.i_qcal == 1; }
// Counterpart of i_monitor across the width: "j_hanran" is read, and checked against 0 to ny, only
// after "j_qcal" was read as 1. The two monitors are independent, so either, both or neither may
// be on.
constexpr bool j_monitor(const Conditions& c) { return c.radozuv_erosion == 3 && c.j_qcal == 1; }

// What a key means, as the user guide's table states it (the case-builder page's table repeats unit and
// meaning). The valid values are those the user guide documents (with the checks that enforce them, where
// they are made); "any" where none is made.
struct Doc {
    std::string_view unit;     // empty: none (a count, a switch, a ratio, a text)
    // Descriptive text only: the reader never parses it. The checks made at reading time are
    // written separately in after_key, so a changed range has to be changed in both places. For
    // "alh" the text "above 0, at most 1" matches a test that accepts 0.5 and 1 but stops on 0,
    // 1.2 or a NaN.
    std::string_view valid;
    // Other keys are named in escaped quotes. Long texts are adjacent literals that the language
    // joins without a separator, so each piece has to carry its own space at the break.
    std::string_view meaning;
};

// One row of the table, filled positionally, so the order of the fields is part of every entry: a
// field inserted in the middle would shift the initializers behind it. A row holds no value
// itself; it only says where in a given Conditions object the value goes.
struct ConditionKey {
    // Serves twice: as the name looked up in the case file and as the string after_key compares to
    // choose its checks. Renaming a key here alone still compiles but silently drops its check,
    // for example the positivity test tied to "dt".
    std::string_view key;
    // A pointer to member, applied by read_key as c.*member. The declared type of the field picks
    // the variant alternative, and that in turn picks the integer, real or string read call. A
    // field of a type outside the five alternatives does not compile here.
    KeyMember member;
    // Not a fallback while reading: read_key stops the run when a key that is due is absent. A
    // case file without "dt" therefore fails with a message naming it and does not run with 0.05.
    Default fallback;       // what the case builder writes unless told otherwise
    Doc doc;
    // Called on the partly filled Conditions just before this key would be read, so it may look
    // only at keys placed earlier in the table. The reader calls it without a null test, so it
    // must point to a function.
    ReadWhen when = always;
    // Used only when member is the array of ten times, where it indexes without a bounds check and
    // so must stay within 0 to 9. The ten "outtime_tmp" keys share one member pointer and differ
    // only here: "outtime_tmp3" fills element 3.
    int element = 0;        // element of an array member

    // Maps the position of the alternative held in KeyMember to a KeyType, so the case numbers are
    // tied to the order of that variant's list: reordering the list without adapting them would
    // mislabel keys. The reader does not go through this; read_key branches on the C++ type
    // itself, so a new alternative needs handling in both places.
    constexpr KeyType type() const {
        switch (member.index()) {
            case 0: return KeyType::Integer;
            case 1: return KeyType::Integer64;
            // Text values are cut to 250 characters when read, so a longer file name or prefix in
            // the case file does not survive whole.
            case 3: return KeyType::Text;
            // Takes index 2, a plain double, and index 4, an element of the array of times. Any
            // alternative appended to KeyMember would land here too until it gets its own case.
            default: return KeyType::Real;
        }
    }
};

inline constexpr std::array condition_keys = {
    ConditionKey{"i_sec_hour", &Conditions::i_sec_hour, Default{1},
                 Doc{"", "any",
                     "hydrograph time unit: 1 seconds, otherwise hours"}},
    ConditionKey{"j_conf", &Conditions::j_conf, Default{0},
                 Doc{"", "0, 1, 2, 3 (others stop the run)",
                     "tributary: 0 none, 1 TYPE-A, 2 TYPE-B from the left bank, 3 TYPE-B from the right bank"}},
    ConditionKey{"j_m1", &Conditions::j_m1, Default{0},
                 Doc{"", "1 to ny + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line where the main channel begins "
                     "across the width (its right-bank side); main-channel cells j = "
                     "\"j_m1\"..\"j_m2\"-1"}, confluence},
    ConditionKey{"j_m2", &Conditions::j_m2, Default{0},
                 Doc{"", "1 to ny + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line where the main channel ends across "
                     "the width (its left-bank side)"}, confluence},
    ConditionKey{"j_t1", &Conditions::j_t1, Default{0},
                 Doc{"", "1 to ny + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line bounding the tributary rows across "
                     "the width, with \"j_t2\"; TYPE-B: the tributary's mouth on the main channel"}, confluence},
    ConditionKey{"j_t2", &Conditions::j_t2, Default{0},
                 Doc{"", "1 to ny + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line bounding the tributary rows across "
                     "the width, with \"j_t1\"; TYPE-B: the tributary's inflow edge"}, confluence},
    ConditionKey{"i_t1", &Conditions::i_t1, Default{0},
                 Doc{"", "1 to nx + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line along the channel where the tributary "
                     "(TYPE-B) or the junction (TYPE-A) begins"}, confluence},
    ConditionKey{"i_t2", &Conditions::i_t2, Default{0},
                 Doc{"", "1 to nx + 1",
                     "confluence (only when \"j_conf\" >= 1): 1-based node line along the channel where the tributary "
                     "(TYPE-B) or the junction (TYPE-A) ends"}, confluence},
    ConditionKey{"j_upv", &Conditions::j_upv, Default{1},
                 Doc{"", "any",
                     "1: inflow depth from the upstream level at which uniform flow carries the hydrograph's "
                     "discharge (a table made at set-up); otherwise the inflow cell's own depth"}},
    ConditionKey{"j_upv_slope", &Conditions::j_upv_slope, Default{0},
                 Doc{"", "any",
                     "not 0: \"upv_slope\"/\"upv_slope_t\" are the inflow slopes; 0: the mean bed slopes"}},
    ConditionKey{"upv_slope", &Conditions::upv_slope, Default{0.002},
                 Doc{"", "any",
                     "inflow slope of the main channel"}},
    ConditionKey{"upv_slope_t", &Conditions::upv_slope_t, Default{0.002},
                 Doc{"", "any",
                     "inflow slope of the tributary"}},
    ConditionKey{"diam", &Conditions::diam, Default{1.0},
                 Doc{"mm", "> 0 with sediment transport",
                     "grain diameter of the bed material"}},
    ConditionKey{"tantc", &Conditions::tantc, Default{0.7},
                 Doc{"", "> 0 with sediment transport",
                     "tangent of the angle of repose of the bed material"}},
    ConditionKey{"j_qbqs", &Conditions::j_qbqs, Default{1},
                 Doc{"", "at most 3 with sediment transport",
                     "1 bedload; 2 bedload and suspended load; 3 suspended load with the secondary-flow term, no "
                     "bed update (see \"Suspended load\")"}},
    ConditionKey{"j_bedload", &Conditions::j_bedload, Default{0},
                 Doc{"", "0, 1 with sediment transport",
                     "bedload formula: 0 Meyer-Peter-Mueller type, 1 Ashida-Michiue type"}},
    ConditionKey{"j_collaps", &Conditions::j_collaps, Default{0},
                 Doc{"", "any; not 1 with a graded bed",
                     "1: slope collapse"}},
    ConditionKey{"tuk", &Conditions::tuk, Default{60.0},
                 Doc{"s", "> 0",
                     "output interval (below \"dt\"/2: every step, with a notice)"}},
    ConditionKey{"dt", &Conditions::dt, Default{0.05},
                 Doc{"s", "> 0",
                     "time step"}},
    ConditionKey{"ster", &Conditions::ster, Default{0.0},
                 Doc{"s", "any",
                     "start time of bed evolution and breach; negative: the end of the hydrograph"}},
    ConditionKey{"j_qbs", &Conditions::j_qbs, Default{1},
                 Doc{"", "any",
                     "1: sediment computation"}},
    ConditionKey{"t_out_start", &Conditions::t_out_start, Default{0.0},
                 Doc{"s", "any",
                     "time from which results are written to the case file"}},
    ConditionKey{"jrep", &Conditions::jrep, Default{0},
                 Doc{"", "any; 1 needs 5 or more cells along the channel",
                     "1: streamwise periodic channel; 0: inflow and outflow ends; any other value: neither (the ends get no inflow, outflow or periodic values)"}},
    ConditionKey{"j_snu", &Conditions::j_snu, Default{1},
                 Doc{"", "0, 1, 2",
                     "eddy viscosity: 0 the molecular viscosity of water throughout, 1 zero-equation, 2 k-epsilon"}},
    ConditionKey{"j_cip", &Conditions::j_cip, Default{1},
                 Doc{"", "any",
                     "advection: 1 first-order upwind, otherwise CIP"}},
    ConditionKey{"snst", &Conditions::snst, Default{7.0},
                 Doc{"", "any",
                     "secondary-flow coefficient: turns the bedload towards the inner bank of a bend and, with "
                     "\"j_qbqs\" = 3, sets the strength of the secondary-flow transport of suspended sediment"}},
    ConditionKey{"j_bank", &Conditions::j_bank, Default{0},
                 Doc{"", "0, 1, 2 (others stop the run)",
                     "bank erosion: 0 off, 1 with bank shift (the grid moves with the banks), 2 without shift"}},
    ConditionKey{"i_erosion_start", &Conditions::i_erosion_start, Default{2},
                 Doc{"cells", "not negative with bank erosion; above nx counts as nx",
                     "banks erode only at sections i > \"i_erosion_start\""}},
    ConditionKey{"i_erosion_end", &Conditions::i_erosion_end, Default{2},
                 Doc{"cells", "not negative with bank erosion; above nx counts as nx",
                     "banks erode only at sections i < nx - \"i_erosion_end\""}},
    ConditionKey{"bheight", &Conditions::bheight, Default{1.0},
                 Doc{"m", "> 0 with sediment transport and bank erosion",
                     "bank height above the bank-side bed"}},
    ConditionKey{"j_smooth", &Conditions::j_smooth, Default{0},
                 Doc{"", "any; 1 needs 4 or more cells along the channel",
                     "smoothing of the bank shift: on when 1 (see \"Bank erosion\")"}},
    ConditionKey{"i_smooth", &Conditions::i_smooth, Default{2},
                 Doc{"cells", "1 to (nx - 2)/2 with \"j_bank\" = 1 and \"j_smooth\" = 1",
                     "half-width of the bank-shift smoothing window of 2 \"i_smooth\" + 1 columns "
                     "(see \"Bank erosion\")"}},
    ConditionKey{"c_tree", &Conditions::c_tree, Default{1.0},
                 Doc{"", "any",
                     "vegetation drag factor: a cell's drag factor is 0.5 x \"c_tree\" x its \"vegetation\""}},
    ConditionKey{"lmax", &Conditions::lmax, Default{10},
                 Doc{"", "1 or more",
                     "maximum iterations of the depth solution per step"}},
    ConditionKey{"alh", &Conditions::alh, Default{0.5},
                 Doc{"", "above 0, at most 1",
                     "under-relaxation factor of the depth solution"}},
    ConditionKey{"rho", &Conditions::rho, Default{1000.0},
                 Doc{"kg/m3", "any",
                     "water density; read, but no computation uses it (the k-epsilon wall distance is the geometric "
                     "distance to the nearer bank edge, y+ = distance x u* / nu)"}},
    ConditionKey{"spec", &Conditions::spec, Default{1.65},
                 Doc{"", "> 0 with sediment transport",
                     "submerged specific gravity of the sediment"}},
    ConditionKey{"slambda", &Conditions::slambda, Default{0.4},
                 Doc{"", "0 or more, below 1, with sediment transport",
                     "bed porosity"}},
    ConditionKey{"write_flag", &Conditions::write_flag, Default{0},
                 Doc{"", "any",
                     "1: write hot-start files at the times of slots 0 to \"n_tempfile\""}},
    ConditionKey{"read_flag", &Conditions::read_flag, Default{0},
                 Doc{"", "any",
                     "1: start from the hot-start file \"tmp_readfile\""}},
    ConditionKey{"n_tempfile", &Conditions::n_tempfile, Default{0},
                 Doc{"", "0 to 9 with \"write_flag\" = 1",
                     "highest hot-start slot used"}},
    ConditionKey{"tmp_readfile", &Conditions::tmp_readfile, Default{.text = "tmp0.d"},
                 Doc{"", "a file that exists with \"read_flag\" = 1",
                     "hot-start file to read"}},
    ConditionKey{"tmp_pass", &Conditions::tmp_pass, Default{.text = ""},
                 Doc{"", "any; a folder in it must exist",
                     "prefix of the hot-start files written"}},
    ConditionKey{"outtime_tmp0", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 0},
    ConditionKey{"outtime_tmp1", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 1},
    ConditionKey{"outtime_tmp2", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 2},
    ConditionKey{"outtime_tmp3", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 3},
    ConditionKey{"outtime_tmp4", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 4},
    ConditionKey{"outtime_tmp5", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 5},
    ConditionKey{"outtime_tmp6", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 6},
    ConditionKey{"outtime_tmp7", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 7},
    ConditionKey{"outtime_tmp8", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 8},
    ConditionKey{"outtime_tmp9", &Conditions::outtime_tmp, Default{0.0},
                 Doc{"s", "any",
                     "hot-start time of the slot numbered by the key's last digit"}, always, 9},
    ConditionKey{"j_mix", &Conditions::j_mix, Default{0},
                 Doc{"", "0, 1 (others stop the run)",
                     "1: graded bed (needs the \"mixfile\" table)"}},
    ConditionKey{"e_d", &Conditions::e_d, Default{0.05},
                 Doc{"m", "> 0 with a graded bed",
                     "thickness of one deposited layer"}},
    ConditionKey{"e_thick", &Conditions::e_thick, Default{0.5},
                 Doc{"m", "any",
                     "depth of the graded bed's base plane below the bed's lowest point, relative to the fitted bed "
                     "line (see \"Graded bed\")"}},
    ConditionKey{"nm", &Conditions::nm, Default{20},
                 Doc{"", "1 or more with a graded bed",
                     "maximum number of full deposited layers per cell"}},
    ConditionKey{"radozuv_erosion", &Conditions::radozuv_erosion, Default{0},
                 Doc{"", "any",
                     "bed update: 0 ordinary, 3 levee-breach model, other values none"}},
    ConditionKey{"tsTerget", &Conditions::tsTerget, Default{1},
                 Doc{"", "any",
                     "levee-end search: not 0 percentage ranges, 0 fixed ranges"}},
    ConditionKey{"tsRate_j", &Conditions::tsRate_j, Default{10},
                 Doc{"%", "not negative",
                     "search range at upstream-side levee ends, percent of the gap "
                     "(when \"tsTerget\" is not 0)"}, percentage},
    ConditionKey{"tsRate_k", &Conditions::tsRate_k, Default{10},
                 Doc{"%", "not negative",
                     "search range at downstream-side levee ends, percent of the gap "
                     "(when \"tsTerget\" is not 0)"}, percentage},
    ConditionKey{"tsRange_j", &Conditions::tsRange_j, Default{5.0},
                 Doc{"m", "not negative",
                     "fixed search range at upstream-side levee ends (when \"tsTerget\" = 0)"}, fixed},
    ConditionKey{"tsRange_k", &Conditions::tsRange_k, Default{5.0},
                 Doc{"m", "not negative",
                     "fixed search range at downstream-side levee ends (when \"tsTerget\" = 0)"}, fixed},
    ConditionKey{"msmk", &Conditions::msmk, Default{0.7},
                 Doc{"", "> 0 with sediment transport",
                     "static friction coefficient of the bed material: sets the downslope pull on the bedload "
                     "direction"}},
    ConditionKey{"eta_kiban", &Conditions::eta_kiban, Default{-2.0},
                 Doc{"m", "any",
                     "non-erodible level of the breach model: the initial breach drops to it, and a levee cell whose "
                     "bed comes within 0.001 m of it leaves the levee"}},
    ConditionKey{"diam_flag", &Conditions::diam_flag, Default{0},
                 Doc{"", "any",
                     "not 0: levee cells carry the levee material \"diam_t\""}},
    ConditionKey{"diam_t", &Conditions::diam_t, Default{1.0},
                 Doc{"mm", "> 0 with sediment transport and \"diam_flag\" not 0",
                     "levee-material grain diameter"}},
    ConditionKey{"alphaSta", &Conditions::alphaSta, Default{8.0},
                 Doc{"", "any",
                     "levee-end transport coefficient (when \"radozuv_erosion\" >= 1)"}, levee_ends},
    ConditionKey{"betaSta", &Conditions::betaSta, Default{1.5},
                 Doc{"", "any",
                     "levee-end transport exponent (when \"radozuv_erosion\" >= 1)"}, levee_ends},
    ConditionKey{"kekkai_wl", &Conditions::kekkai_wl, Default{0.0},
                 Doc{"m", "above the bed of the trigger cell",
                     "water level at the trigger cell (\"Shitei_cell\") that opens the breach (when "
                     "\"radozuv_erosion\" = 3)"}, breach},
    ConditionKey{"i_qcal", &Conditions::i_qcal, Default{0},
                 Doc{"", "any",
                     "1: at every output step write to \"i_qcal.d\" the discharge across node line \"i_hanran\", "
                     "leaving out rows whose cell just upstream has \"DryCond\" = 1 "
                     "(when \"radozuv_erosion\" = 3)"}, breach},
    ConditionKey{"i_hanran", &Conditions::i_hanran, Default{0},
                 Doc{"", "0 to nx",
                     "node line of the \"i_qcal\" monitor, counted from 0: the u-faces between cells i and "
                     "i + 1 (when \"i_qcal\" = 1)"}, i_monitor},
    ConditionKey{"j_qcal", &Conditions::j_qcal, Default{0},
                 Doc{"", "any",
                     "1: at every output step write to \"j_qcal.d\" the discharge across node line \"j_hanran\" "
                     "(when \"radozuv_erosion\" = 3)"}, breach},
    ConditionKey{"j_hanran", &Conditions::j_hanran, Default{0},
                 Doc{"", "0 to ny",
                     "node line of the \"j_qcal\" monitor, counted from 0: the v-faces between cells j and "
                     "j + 1 (when \"j_qcal\" = 1)"}, j_monitor},
};

// Tables under "CalculationConditions".
inline constexpr std::string_view hydrograph_key = "discharge_waterlevel";  // columns "time", "discharge"
// Tables are named apart from condition_keys because they have no single member to fill; the loop
// of read_conditions neither reads them nor reports them missing.
inline constexpr std::string_view tributary_key = "discharge_t";            // "Param", "Value"
// Belongs to "j_mix" = 1, whose entry in the key table states that the graded bed needs it.
inline constexpr std::string_view mixture_key = "mixfile";                  // "Param", "Value"

// Grid attributes under "GridConditions", in reading order.
enum class AttrKind { NodeReal, CellReal, CellInteger };
// Unlike a ConditionKey, this carries no member pointer and no default: only the name, the place
// and number type of the values, and whether absence is allowed. Node and cell arrays differ in
// size: 4 by 3 cells have 12 cell values but 5 x 4 = 20 node values, so a wrong kind means a wrong
// length.
struct GridAttribute {
    std::string_view name;
    AttrKind kind;
    // False unless stated, so a new attribute counts as required until its entry says otherwise.
    bool optional = false;  // may be absent from the case file (then a condition stands for it)
};
inline constexpr std::array grid_attributes = {
    GridAttribute{"Elevation", AttrKind::NodeReal},    GridAttribute{"Obstacle", AttrKind::CellInteger},
    GridAttribute{"Fix_movable", AttrKind::CellInteger}, GridAttribute{"vegetation", AttrKind::CellReal},
    GridAttribute{"roughness_cell", AttrKind::CellReal}, GridAttribute{"Bank_cell", AttrKind::CellInteger},
    GridAttribute{"DistType", AttrKind::CellInteger},  GridAttribute{"Qin_cell", AttrKind::CellInteger},
    GridAttribute{"DryCond", AttrKind::CellInteger},   GridAttribute{"Kekkai_cell", AttrKind::CellInteger},
    GridAttribute{"Shitei_cell", AttrKind::CellInteger},
    // the non-erodible level per cell (case-file elevation); absent: "eta_kiban" in every cell
    GridAttribute{"eta_kiban_cell", AttrKind::CellReal, true},
};

}  // namespace rivora::casefile

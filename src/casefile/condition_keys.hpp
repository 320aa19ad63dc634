// The calculation-condition keys of a case file, in reading order: stored type, the member of Conditions
// that holds the value, when the key is read, and the case builder's default. The condition reader, the
// case builder and "rivora-case info" share this one list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/state/conditions.hpp"

namespace rivora::casefile {

enum class KeyType { Integer, Integer64, Real, Text };

// Where a key's value goes: a member of Conditions, or one element of its array of schedule times.
using KeyMember = std::variant<int Conditions::*, int64_t Conditions::*, double Conditions::*,
                               std::string Conditions::*, std::array<double, 10> Conditions::*>;

// The case builder's default of a key: a number for numeric keys, text for text keys.
struct Default {
    double number = 0;
    std::string_view text = {};
};

// Conditions under which a key is read, tested on the keys read before it.
using ReadWhen = bool (*)(const Conditions&);
constexpr bool always(const Conditions&) { return true; }
constexpr bool confluence(const Conditions& c) { return c.j_conf >= 1; }
constexpr bool percentage(const Conditions& c) { return c.tsTerget != 0; }
constexpr bool fixed(const Conditions& c) { return c.tsTerget == 0; }
constexpr bool levee_ends(const Conditions& c) { return c.radozuv_erosion >= 1; }
constexpr bool breach(const Conditions& c) { return c.radozuv_erosion == 3; }
constexpr bool i_monitor(const Conditions& c) { return c.radozuv_erosion == 3 && c.i_qcal == 1; }
constexpr bool j_monitor(const Conditions& c) { return c.radozuv_erosion == 3 && c.j_qcal == 1; }

struct ConditionKey {
    std::string_view key;
    KeyMember member;
    Default fallback;       // what the case builder writes unless told otherwise
    ReadWhen when = always;
    int element = 0;        // element of an array member

    constexpr KeyType type() const {
        switch (member.index()) {
            case 0: return KeyType::Integer;
            case 1: return KeyType::Integer64;
            case 3: return KeyType::Text;
            default: return KeyType::Real;
        }
    }
};

inline constexpr std::array condition_keys = {
    ConditionKey{"i_sec_hour", &Conditions::i_sec_hour, Default{1}},
    ConditionKey{"j_conf", &Conditions::j_conf, Default{0}},
    ConditionKey{"j_m1", &Conditions::j_m1, Default{0}, confluence},
    ConditionKey{"j_m2", &Conditions::j_m2, Default{0}, confluence},
    ConditionKey{"j_t1", &Conditions::j_t1, Default{0}, confluence},
    ConditionKey{"j_t2", &Conditions::j_t2, Default{0}, confluence},
    ConditionKey{"i_t1", &Conditions::i_t1, Default{0}, confluence},
    ConditionKey{"i_t2", &Conditions::i_t2, Default{0}, confluence},
    ConditionKey{"j_upv", &Conditions::j_upv, Default{1}},
    ConditionKey{"j_upv_slope", &Conditions::j_upv_slope, Default{0}},
    ConditionKey{"upv_slope", &Conditions::upv_slope, Default{0.002}},
    ConditionKey{"upv_slope_t", &Conditions::upv_slope_t, Default{0.002}},
    ConditionKey{"diam", &Conditions::diam, Default{1.0}},
    ConditionKey{"tantc", &Conditions::tantc, Default{0.7}},
    ConditionKey{"j_qbqs", &Conditions::j_qbqs, Default{1}},
    ConditionKey{"j_bedload", &Conditions::j_bedload, Default{0}},
    ConditionKey{"j_collaps", &Conditions::j_collaps, Default{0}},
    ConditionKey{"tuk", &Conditions::tuk, Default{60.0}},
    ConditionKey{"dt", &Conditions::dt, Default{0.05}},
    ConditionKey{"ster", &Conditions::ster, Default{0.0}},
    ConditionKey{"j_qbs", &Conditions::j_qbs, Default{1}},
    ConditionKey{"t_out_start", &Conditions::t_out_start, Default{0.0}},
    ConditionKey{"jrep", &Conditions::jrep, Default{0}},
    ConditionKey{"j_snu", &Conditions::j_snu, Default{1}},
    ConditionKey{"j_cip", &Conditions::j_cip, Default{1}},
    ConditionKey{"snst", &Conditions::snst, Default{7.0}},
    ConditionKey{"j_bank", &Conditions::j_bank, Default{0}},
    ConditionKey{"i_erosion_start", &Conditions::i_erosion_start, Default{2}},
    ConditionKey{"i_erosion_end", &Conditions::i_erosion_end, Default{2}},
    ConditionKey{"bheight", &Conditions::bheight, Default{1.0}},
    ConditionKey{"j_smooth", &Conditions::j_smooth, Default{0}},
    ConditionKey{"i_smooth", &Conditions::i_smooth, Default{2}},
    ConditionKey{"c_tree", &Conditions::c_tree, Default{1.0}},
    ConditionKey{"lmax", &Conditions::lmax, Default{10}},
    ConditionKey{"alh", &Conditions::alh, Default{0.5}},
    ConditionKey{"rho", &Conditions::rho, Default{1000.0}},
    ConditionKey{"spec", &Conditions::spec, Default{1.65}},
    ConditionKey{"slambda", &Conditions::slambda, Default{0.4}},
    ConditionKey{"write_flag", &Conditions::write_flag, Default{0}},
    ConditionKey{"read_flag", &Conditions::read_flag, Default{0}},
    ConditionKey{"n_tempfile", &Conditions::n_tempfile, Default{0}},
    ConditionKey{"tmp_readfile", &Conditions::tmp_readfile, Default{.text = "tmp0.d"}},
    ConditionKey{"tmp_pass", &Conditions::tmp_pass, Default{.text = ""}},
    ConditionKey{"outtime_tmp0", &Conditions::outtime_tmp, Default{0.0}, always, 0},
    ConditionKey{"outtime_tmp1", &Conditions::outtime_tmp, Default{0.0}, always, 1},
    ConditionKey{"outtime_tmp2", &Conditions::outtime_tmp, Default{0.0}, always, 2},
    ConditionKey{"outtime_tmp3", &Conditions::outtime_tmp, Default{0.0}, always, 3},
    ConditionKey{"outtime_tmp4", &Conditions::outtime_tmp, Default{0.0}, always, 4},
    ConditionKey{"outtime_tmp5", &Conditions::outtime_tmp, Default{0.0}, always, 5},
    ConditionKey{"outtime_tmp6", &Conditions::outtime_tmp, Default{0.0}, always, 6},
    ConditionKey{"outtime_tmp7", &Conditions::outtime_tmp, Default{0.0}, always, 7},
    ConditionKey{"outtime_tmp8", &Conditions::outtime_tmp, Default{0.0}, always, 8},
    ConditionKey{"outtime_tmp9", &Conditions::outtime_tmp, Default{0.0}, always, 9},
    ConditionKey{"j_mix", &Conditions::j_mix, Default{0}},
    ConditionKey{"e_d", &Conditions::e_d, Default{0.05}},
    ConditionKey{"e_thick", &Conditions::e_thick, Default{0.5}},
    ConditionKey{"nm", &Conditions::nm, Default{20}},
    ConditionKey{"radozuv_erosion", &Conditions::radozuv_erosion, Default{0}},
    ConditionKey{"tsTerget", &Conditions::tsTerget, Default{1}},
    ConditionKey{"tsRate_j", &Conditions::tsRate_j, Default{10}, percentage},
    ConditionKey{"tsRate_k", &Conditions::tsRate_k, Default{10}, percentage},
    ConditionKey{"tsRange_j", &Conditions::tsRange_j, Default{5.0}, fixed},
    ConditionKey{"tsRange_k", &Conditions::tsRange_k, Default{5.0}, fixed},
    ConditionKey{"msmk", &Conditions::msmk, Default{0.7}},
    ConditionKey{"eta_kiban", &Conditions::eta_kiban, Default{-2.0}},
    ConditionKey{"diam_flag", &Conditions::diam_flag, Default{0}},
    ConditionKey{"diam_t", &Conditions::diam_t, Default{1.0}},
    ConditionKey{"alphaSta", &Conditions::alphaSta, Default{8.0}, levee_ends},
    ConditionKey{"betaSta", &Conditions::betaSta, Default{1.5}, levee_ends},
    ConditionKey{"kekkai_wl", &Conditions::kekkai_wl, Default{0.0}, breach},
    ConditionKey{"i_qcal", &Conditions::i_qcal, Default{0}, breach},
    ConditionKey{"i_hanran", &Conditions::i_hanran, Default{0}, i_monitor},
    ConditionKey{"j_qcal", &Conditions::j_qcal, Default{0}, breach},
    ConditionKey{"j_hanran", &Conditions::j_hanran, Default{0}, j_monitor},
};

// Tables under "CalculationConditions".
inline constexpr std::string_view hydrograph_key = "discharge_waterlevel";  // columns "time", "discharge"
inline constexpr std::string_view tributary_key = "discharge_t";            // "Param", "Value"
inline constexpr std::string_view mixture_key = "mixfile";                  // "Param", "Value"

// Grid attributes under "GridConditions", in reading order.
enum class AttrKind { NodeReal, CellReal, CellInteger };
struct GridAttribute {
    std::string_view name;
    AttrKind kind;
};
inline constexpr std::array grid_attributes = {
    GridAttribute{"Elevation", AttrKind::NodeReal},    GridAttribute{"Obstacle", AttrKind::CellInteger},
    GridAttribute{"Fix_movable", AttrKind::CellInteger}, GridAttribute{"vegetation", AttrKind::CellReal},
    GridAttribute{"roughness_cell", AttrKind::CellReal}, GridAttribute{"Bank_cell", AttrKind::CellInteger},
    GridAttribute{"DistType", AttrKind::CellInteger},  GridAttribute{"Qin_cell", AttrKind::CellInteger},
    GridAttribute{"DryCond", AttrKind::CellInteger},   GridAttribute{"Kekkai_cell", AttrKind::CellInteger},
    GridAttribute{"Shitei_cell", AttrKind::CellInteger},
};

}  // namespace rivora::casefile

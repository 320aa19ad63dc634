// The calculation-condition keys of a case file, in reading order, with their stored types.
// The condition reader, the case builder and "rivora-case info" share this one list.
#pragma once

#include <array>
#include <string_view>

namespace rivora::casefile {

enum class KeyType { Integer, Integer64, Real, Text };

struct ConditionKey {
    std::string_view key;
    KeyType type;
};

inline constexpr std::array condition_keys = {
    ConditionKey{"i_sec_hour", KeyType::Integer},
    ConditionKey{"j_conf", KeyType::Integer},
    ConditionKey{"j_m1", KeyType::Integer},  // the six confluence keys: only when "j_conf" >= 1
    ConditionKey{"j_m2", KeyType::Integer},
    ConditionKey{"j_t1", KeyType::Integer},
    ConditionKey{"j_t2", KeyType::Integer},
    ConditionKey{"i_t1", KeyType::Integer},
    ConditionKey{"i_t2", KeyType::Integer},
    ConditionKey{"j_upv", KeyType::Integer},
    ConditionKey{"j_upv_slope", KeyType::Integer},
    ConditionKey{"upv_slope", KeyType::Real},
    ConditionKey{"upv_slope_t", KeyType::Real},
    ConditionKey{"diam", KeyType::Real},
    ConditionKey{"tantc", KeyType::Real},
    ConditionKey{"j_qbqs", KeyType::Integer},
    ConditionKey{"j_bedload", KeyType::Integer},
    ConditionKey{"j_collaps", KeyType::Integer},
    ConditionKey{"tuk", KeyType::Real},
    ConditionKey{"dt", KeyType::Real},
    ConditionKey{"ster", KeyType::Real},
    ConditionKey{"j_qbs", KeyType::Integer},
    ConditionKey{"t_out_start", KeyType::Real},
    ConditionKey{"jrep", KeyType::Integer},
    ConditionKey{"j_snu", KeyType::Integer},
    ConditionKey{"j_cip", KeyType::Integer},
    ConditionKey{"snst", KeyType::Real},
    ConditionKey{"j_bank", KeyType::Integer},
    ConditionKey{"i_erosion_start", KeyType::Integer},
    ConditionKey{"i_erosion_end", KeyType::Integer},
    ConditionKey{"bheight", KeyType::Real},
    ConditionKey{"j_smooth", KeyType::Integer},
    ConditionKey{"i_smooth", KeyType::Integer},
    ConditionKey{"c_tree", KeyType::Real},
    ConditionKey{"lmax", KeyType::Integer},
    ConditionKey{"alh", KeyType::Real},
    ConditionKey{"rho", KeyType::Real},
    ConditionKey{"spec", KeyType::Real},
    ConditionKey{"slambda", KeyType::Real},
    ConditionKey{"write_flag", KeyType::Integer},
    ConditionKey{"read_flag", KeyType::Integer},
    ConditionKey{"n_tempfile", KeyType::Integer},
    ConditionKey{"tmp_readfile", KeyType::Text},
    ConditionKey{"tmp_pass", KeyType::Text},
    ConditionKey{"outtime_tmp0", KeyType::Real},
    ConditionKey{"outtime_tmp1", KeyType::Real},
    ConditionKey{"outtime_tmp2", KeyType::Real},
    ConditionKey{"outtime_tmp3", KeyType::Real},
    ConditionKey{"outtime_tmp4", KeyType::Real},
    ConditionKey{"outtime_tmp5", KeyType::Real},
    ConditionKey{"outtime_tmp6", KeyType::Real},
    ConditionKey{"outtime_tmp7", KeyType::Real},
    ConditionKey{"outtime_tmp8", KeyType::Real},
    ConditionKey{"outtime_tmp9", KeyType::Real},
    ConditionKey{"j_mix", KeyType::Integer},
    ConditionKey{"e_d", KeyType::Real},
    ConditionKey{"e_thick", KeyType::Real},
    ConditionKey{"nm", KeyType::Integer},
    ConditionKey{"radozuv_erosion", KeyType::Integer},
    ConditionKey{"tsTerget", KeyType::Integer64},
    ConditionKey{"tsRate_j", KeyType::Integer64},  // only when "tsTerget" != 0
    ConditionKey{"tsRate_k", KeyType::Integer64},
    ConditionKey{"tsRange_j", KeyType::Real},      // only when "tsTerget" = 0
    ConditionKey{"tsRange_k", KeyType::Real},
    ConditionKey{"msmk", KeyType::Real},
    ConditionKey{"eta_kiban", KeyType::Real},
    ConditionKey{"diam_flag", KeyType::Integer64},
    ConditionKey{"diam_t", KeyType::Real},
    ConditionKey{"alphaSta", KeyType::Real},   // only when "radozuv_erosion" >= 1
    ConditionKey{"betaSta", KeyType::Real},
    ConditionKey{"kekkai_wl", KeyType::Real},  // only when "radozuv_erosion" = 3
    ConditionKey{"i_qcal", KeyType::Integer64},
    ConditionKey{"i_hanran", KeyType::Integer64},  // only when "i_qcal" = 1
    ConditionKey{"j_qcal", KeyType::Integer64},
    ConditionKey{"j_hanran", KeyType::Integer64},  // only when "j_qcal" = 1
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

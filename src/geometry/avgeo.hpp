// Section statistics: cell bed from node elevations, bank tops, non-erodible level, per-section bed
// statistics, widths and distances along the channel, least-squares mean bed slope and mean width.
// Keys: "bheight", "eta_kiban", "j_mix", "e_thick"; AVGEO_CONF also "j_conf" and the confluence lines.
#pragma once

#include "core/model.hpp"

namespace rivora::geometry {

// Bed elevation value of a node or cell without elevation (and of a section without open cells).
inline constexpr double no_elevation = 9999.0;

// Single channel: writes eta, eta0, bank_top, eta_fix, zbmin/zbmax/zbave, bsec, s_node, s_cell,
// chan_len, slope_bed, width_mean and, with "j_mix" = 1, the mixed-size eta_dev and eta_base.
void AVGEO(Model& m);

// Main channel and tributary of a confluence ("j_conf" 2 or 3: lateral TYPE-B from the left or right
// bank; 1: branching TYPE-A): what AVGEO writes except eta_dev/eta_base, plus
// the tributary arrays, slope_trib and width_mean_trib.
void AVGEO_CONF(Model& m);

}  // namespace rivora::geometry

// Slope collapse: a bed slope steeper than the angle of repose between two neighbouring cells is brought back
// to it by an exchange that keeps the volume of the pair (areas weigh 1/sj); cross-stream, then streamwise.
// Keys: "tantc", "jrep", "j_conf".
#pragma once

#include "core/model.hpp"
#include "sediment/setting.hpp"

namespace rivora::sediment {

// Bed change of the lower cell of a pair whose bed rises by `rise` over `spacing`, to bring the slope back to
// tan_c (upward slopes) or -tan_c (downward slopes); the upper cell changes by -r times it, r = sj_b / sj_a.
inline double collapse_exchange(double rise, double spacing, double tan_c, double r) {
    const double limit = rise > 0.0 ? spacing * tan_c : -spacing * tan_c;
    return (rise - limit) / (1.0 + r);
}

// Collapse increments dzc from the bed before the call (sweeps in a fixed order), then the bed and depth;
// a wet cell's change is added to dzb.
void COLLAPSE(const Setting& in, Sediment& s, Bed& bed, Flow& f);

}  // namespace rivora::sediment

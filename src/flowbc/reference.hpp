// Reference uniform flow of a run and the upstream-level table: channel slopes, reference depth, minimum
// depth, friction velocity and velocity; for each hydrograph row the inflow level whose Manning flow carries it.
// Keys: "j_upv_slope", "upv_slope", "upv_slope_t", "j_conf" and the confluence node lines.
#pragma once

#include "core/model.hpp"
#include "core/state/flowbc.hpp"

namespace rivora::flowbc {

// Set-up, after the section statistics: main and tributary slopes from the mean bed slopes (both 0 unless the
// main slope is positive) and the inflow-velocity slopes ("upv_slope", "upv_slope_t" or the mean slopes as they are).
void boundary_slopes(const Model& m, FlowBC& bc);

// Set-up, after the grid metrics: hs0, hmin = hs0/100, u*0 = sqrt(g I hs0), U0 = sqrt(I) hs0^(2/3) / n into m.ref.
// A main slope that is not positive under a positive first discharge is first replaced by the fallback slope
// of the upstream-level table (a notice names it).
void reference_flow(Model& m, FlowBC& bc);

// Set-up, after the reference flow: fallback slopes below 1e-8, then hyd.wl_up and hyd.wl_upt by bisection.
// A row whose level cannot be found in 200 trials stops the run naming the row and the channel.
void UPWL_INI(Model& m, FlowBC& bc);

// Effective width of the inflow section: dn(0, j) weighted 1, 0.5 or 0 by the obstacle nodes at its ends.
double inflow_width(const Model& m);

// Fallback slope: (n_bed Qmax / W0 / y^(5/3))^2 with y = max(1e-4, downstream level - lowest bed of the last section).
double fallback_slope(const Model& m, double q_max, double w0);

}  // namespace rivora::flowbc

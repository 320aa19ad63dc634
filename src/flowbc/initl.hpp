// Initial flow of a cold start: per cross-section the level whose Manning uniform flow carries the first
// discharge, depths from those levels, Manning face velocities scaled so every section carries its discharge.
// Keys: "j_conf" and the confluence node lines, "j_snu" (through the starting eddy viscosity), "DryCond".
#pragma once

#include "core/model.hpp"
#include "core/state/flowbc.hpp"

namespace rivora::flowbc {

// Cold-start state from the first hydrograph row (Q(0), Qt(0), wl_down(0)), the reference flow (hs0, hmin,
// u*0, snu0 in m.ref) and the slopes of bc (after UPWL_INI). Writes hs, h, h_old, u/u_old, v/v_old, qu, qv,
// qface, qc, bc.qc_t, usta, snu, snu_node, and zeroes etmove, with suspended load c and c_old, with k-epsilon
// strain2, pk, pkv, pev, tke, tke_old, eps and eps_old (otherwise they stay as allocated: zero, untouched).
// A section whose level cannot be found in 501 trials stops the run:
// " Uniform Flow Calculation didn't Converge(main)" or " uniform flow calculation didn't converge(tri)".
// The k-epsilon start values are 0; the driver applies BOUND_KE to (tke, eps) and (tke_old, eps_old) after it.
void INITL(Model& m, FlowBC& bc);

}  // namespace rivora::flowbc

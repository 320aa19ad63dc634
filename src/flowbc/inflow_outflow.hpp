// Per-step flow boundary values: the hydrograph at the step's time, the inflow distributed over the inflow
// faces of main channel and tributary, and the free-outflow depth at the downstream end and open sides.
// Keys: "j_upv", "j_conf" and the confluence node lines; the driver runs UPSTREAM and DOWNSTREAM only when "jrep" = 0.
#pragma once

#include "core/model.hpp"
#include "core/state/flowbc.hpp"

namespace rivora::flowbc {

// Q, Qt, wl_up, wl_upt and wl_down at time t: linear between the rows that hold t (the last such interval
// when times repeat), the first row at t <= 0 and the last row after the last time; no extrapolation.
void interpolate_hydrograph(const Hydrograph& hyd, double t, Clock& clk);

// Inflow of the step: the discharge of the clock spread over the open inflow faces in proportion to the Manning
// flow y^(5/3)/n sqrt(I_v) dn of each face (depth from the upstream level when "j_upv" = 1, else the first cell's).
// Writes u and u_old (v and v_old for a lateral tributary), qu, qface (qv), qc(0) and the tributary discharge.
// A channel with no discharge, or with no open face that carries flow, keeps its inflow faces as they were.
void UPSTREAM(Model& m, FlowBC& bc);

// Free outflow: a non-obstacle "DistType" = 1 cell at the last section or on a side row takes the depth of
// its inner neighbour (at least hmin); cells of any other "DistType" are left to the wall treatment.
void DOWNSTREAM(Model& m);

}  // namespace rivora::flowbc

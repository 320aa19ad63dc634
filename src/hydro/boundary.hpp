// Flow boundary treatment: outflow, open sides, walls, obstacles, confluence openings and
// periodic ends on the staggered fields; dry checks after advection; the minimum-depth reset;
// the end-of-step copies of the new fields into their start-of-step fields.
#pragma once

#include "core/model.hpp"

namespace rivora::hydro {

// Periodic ends ("jrep" = 1): column 0 <- nx-3, 1 <- nx-2, nx-1 <- 2, nx <- 3 (and nx+1 <- 4 for cells).
// Grids of fewer than 5 cell columns are too short to repeat: their ends are left as they are.
void BOUND_U(const Model& m, Field2D<double>& f);  // a u-face field: u or qu
void BOUND_V(const Model& m, Field2D<double>& f);  // a v-face field: v or qv
// BOUND_U on u and qu and BOUND_V on v and qv, the four fields' obstacle closures in one pass. Called by every
// thread of a team (or outside a parallel region, by the one thread): the edges on one thread, the closures'
// rows dealt out; the team ends at a barrier.
void BOUND_UV(const Model& m, Field2D<double>& u, Field2D<double>& qu, Field2D<double>& v, Field2D<double>& qv);
// The same on a grid without obstacle nodes (any_obstacle_node false) in two parts, for a caller that finishes
// rows as it goes: the periodic ends of row j of u and qu (or of line j of v and qv, j = 1..ny-1), which read and
// write that row only, on every row; then, once all rows are done and ended, the rest (open sides, downstream
// end, walls) on one thread.
void uv_periodic_row(const Model& m, Field2D<double>& f, Field2D<double>& qf, int j);
void uv_edges_without_obstacles(const Model& m, Field2D<double>& u, Field2D<double>& qu, Field2D<double>& v,
                                Field2D<double>& qv);
// Whether any node of the grid is an obstacle node ("obst" = 1 at a corner).
bool any_obstacle_node(const Model& m);
void BOUND_C(const Model& m, Field2D<double>& c);
void BOUND_KE(const Model& m, Field2D<double>& tke, Field2D<double>& eps);
// A water-level field (h or h_old) with the depth and bed.
void BOUND_H(const Model& m, Field2D<double>& hf, Field2D<double>& hs, const Field2D<double>& eta);

// Close faces at dry cells (hs <= hmin) after advection; fx, fy are the face field's derivative fields.
void DRYCK_U(const Model& m, Field2D<double>& u, Field2D<double>& fx, Field2D<double>& fy);
void DRYCK_V(const Model& m, Field2D<double>& v, Field2D<double>& fx, Field2D<double>& fy);
// A cell scalar is zero in dry cells and where negative.
void DRYCK_C(const Model& m, Field2D<double>& f, Field2D<double>& fx, Field2D<double>& fy);
// The same for a scalar that carries no derivative fields (tke, eps).
void DRYCK_C(const Model& m, Field2D<double>& f);

// Resets non-obstacle cells at or below hmin to hmin and closes their outflowing faces;
// returns the number of cells reset. A face between two reset cells ends at 0 whatever the order.
int NDR(Model& m);

// End-of-step copies.
void SHIFT_U(Flow& f);                                     // u_old = u
void SHIFT_V(Flow& f);                                     // v_old = v
void SHIFT_C(const Model& m, Sediment& s);                 // c_old = c over the cells
void SHIFT_KE(const Model& m, const Field2D<double>& from, Field2D<double>& to);  // tke or eps
void HSHIFT(const Model& m, Flow& f);                      // h_old = h over the cells

// Dry check of one face between cells A (lower index) and B: the face closes when both cells are dry,
// or when the flow f leaves a dry cell (A dry and f > 0, or B dry and f < 0).
inline bool dry_face_closes(bool dry_a, bool dry_b, double f) {
    return (dry_a && dry_b) || (dry_a && f > 0.0) || (dry_b && f < 0.0);
}

// Minimum-depth reset of one face between cells A (lower index) and B: a reset cell lets no water out,
// so f <= 0 when A was reset, f >= 0 when B was reset, and 0 when both were.
inline double reset_face_limit(double f, bool reset_a, bool reset_b) {
    if (reset_a && reset_b) return 0.0;
    if (reset_a) return f < 0.0 ? f : 0.0;
    if (reset_b) return f > 0.0 ? f : 0.0;
    return f;
}

}  // namespace rivora::hydro

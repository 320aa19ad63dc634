// Momentum diffusion (DIFFUSION): turbulent diffusion of the contravariant face velocities u and v.
// Stresses are eddy viscosity times metric-scaled velocity differences; u and v change by dt times their divergence.
// Keys: "dt", "jrep" (and hmin, the cell and node eddy viscosities, xi_r, et_r, et_r_vp, obst_node).
#pragma once

#include <cstdint>

#include "core/model.hpp"
#include "core/state/diffusion_work.hpp"

namespace rivora::hydro {

// Adds one step of eddy-viscosity diffusion to u (faces i = 1..nx-1) and v (faces i = 2..nx-1, j = 1..ny-1)
// in place, then repeats the periodic end columns when "jrep" = 1. The banks, dry faces and obstacle edges
// carry no shear. `wall_friction` is the side-wall friction coefficient of the call (constants::wall_friction);
// the only value defined for it is 0, shear-free banks. The stresses go to m.diff (allocated once at set-up).
void DIFFUSION(Model& m, double wall_friction);

// ---- pointwise kernels ----
namespace diffusion {

// A face is dry when the mean depth of its two cells is at most hmin.
inline bool dry_face(double hs_a, double hs_b, double hmin) { return 0.5 * (hs_a + hs_b) <= hmin; }

// An obstacle node with a non-obstacle neighbour on either side along the stress line: the obstacle's edge.
inline bool obstacle_edge(int32_t here, int32_t before, int32_t after) {
    return here == 1 && (before != 1 || after != 1);
}

// xi-normal stress of u in a cell: the cell's xi_r (mean of its two v-face values) times the eddy viscosity
// times the difference of u across the cell.
inline double xi_normal_stress(double xi_r_a, double xi_r_b, double snu, double u_lo, double u_hi, double dxi) {
    return 0.5 * (xi_r_a + xi_r_b) * snu * (u_hi - u_lo) / dxi;
}

// Stress of a velocity difference over one computational spacing d, scaled by the mean of two metric ratios.
inline double stress(double vel_lo, double vel_hi, double snu, double d, double r_a, double r_b) {
    return (vel_hi - vel_lo) * snu / d * (0.5 * (r_a + r_b));
}

// New face velocity: dt times the divergence of the stresses along xi (a) and eta (b), each difference over
// its spacing and scaled by the face's metric ratio.
inline double diffused(double vel, double dt, double a_lo, double a_hi, double dxi, double r_a, double b_lo,
                       double b_hi, double det, double r_b) {
    return vel + dt * ((a_hi - a_lo) / dxi * r_a + (b_hi - b_lo) / det * r_b);
}

}  // namespace diffusion
}  // namespace rivora::hydro

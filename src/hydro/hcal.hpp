// Pressure-friction stage of a time step (HCAL), the level shift of a periodic channel (HCAL_V), their face and cell kernels.
// Momentum without advection and diffusion is solved with continuity by a relaxed fixed-point iteration on the water level.
// Keys: "dt", "alh", "lmax", "jrep", "i_qcal", "i_hanran", "j_qcal", "j_hanran" (and tol_h, hmin).
#pragma once

#include <algorithm>
#include <cmath>

#include "core/constants.hpp"
#include "core/model.hpp"
#include "core/state/hcal_work.hpp"

namespace rivora::hydro {

struct HcalStats {
    int n_iter = 0;       // iterations used; "lmax" + 1 when the tolerance was never met
    double error = 0;     // error of the last iteration
    double qm = 0;        // mean section discharge, m3/s
    double hm = 0;        // mean depth over all cells, m
    // discharge monitors, computed when `monitors` is set on the call:
    double q_i = 0;       // through u-face line "i_hanran" over cells with "DryCond" = 0
    double q_j = 0;       // through v-face line "j_hanran"
};

// One call per step. With `monitors`, also forms the monitor discharges of the step ("i_qcal"/"j_qcal" = 1).
// The row sums and dried-cell flags go to m.hcal (allocated once at set-up).
void HCAL(Model& m, HcalStats& out, bool monitors);
void HCAL_V(Model& m, double q_target, double qm, double hm);

// ---- pointwise kernels of one face and one cell ----


// Step constants of the iteration.
struct HcalConsts {
    double dt;        // time step, s
    double hmin;      // minimum depth, m
    double dxi, det;  // computational spacings
};

// The two cells of a face: a on the lower-index side, b on the higher-index side.
struct FaceCells {
    double hs_a, hs_b;    // depths, m
    double h_a, h_b;      // water levels, m
    double eta_a, eta_b;  // bed elevations, m
    bool obst_a, obst_b;  // obstacle cells
};

// The two cells beside a face on one side across it (1 next to a, 2 next to b), in the order of FaceCells.
// `edge` when the face lies on the domain edge on that side: then the face's own level stands in.
struct SideCells {
    double hs1, hs2;  // depths, m
    double h1, h2;    // water levels, m
    bool edge;
};

// Everything the momentum update of one face reads.
struct FaceInput {
    FaceCells c;
    SideCells lo, hi;             // side cells at the lower and the higher cross index
    double vel, vel_old;          // the face's own component: current iterate and start-of-step value
    double cross;                 // the other component averaged from the four faces around
    double uxc_a, uxc_b, uyc_a, uyc_b;  // Cartesian cell velocities, m/s
    double sn;                    // Manning n of the face
    double cveg_a, cveg_b;        // vegetation drag of the cells
    double b_uu, b_uv, b_vv;      // curvature coefficients of u*u, u*v, v*v
    double a_normal, a_along;     // pressure coefficients of the slope across the face and along it
    double sj_a, sj_b;            // Jacobians of the cells
};

struct FaceFlow {
    double vel, flux;
};

inline bool nearly_dry(double hs, double hmin) { return hs <= 2.0 * hmin; }

// Closed face: too shallow, or the surface slope would drain a nearly dry cell.
inline bool face_closed(const FaceCells& c, double hmin) {
    const double hf = 0.5 * (c.hs_a + c.hs_b);
    return hmin >= hf || (nearly_dry(c.hs_b, hmin) && c.h_b >= c.h_a) || (nearly_dry(c.hs_a, hmin) && c.h_b <= c.h_a);
}

// Surface slope across the face over `spacing`: none next to an obstacle or over a dry step of the bed.
inline double normal_slope(const FaceCells& c, double hmin, double spacing) {
    if (c.obst_a || c.obst_b) return 0.0;
    if (c.eta_b < c.eta_a && nearly_dry(c.hs_a, hmin) && c.eta_a > c.h_b) return 0.0;  // dry step down
    if (c.eta_b > c.eta_a && nearly_dry(c.hs_b, hmin) && c.eta_b > c.h_a) return 0.0;  // dry step up
    return (c.h_b - c.h_a) / spacing;
}

// Level on one side of the face: mean of the side pair, or the wet one of them, or the face's own level.
inline double side_level(const SideCells& s, double own, double hmin) {
    const bool nd1 = nearly_dry(s.hs1, hmin), nd2 = nearly_dry(s.hs2, hmin);
    if (s.edge || (nd1 && nd2)) return own;
    if (nd1) return s.h2;
    if (nd2) return s.h1;
    return 0.5 * (s.h1 + s.h2);
}

// Curvature (centrifugal) acceleration of the contravariant component from the face's u and v.
inline double curvature(double b_uu, double b_uv, double b_vv, double u, double v) {
    return -(b_uu * (u * u) + b_uv * u * v + b_vv * (v * v));
}

// New own component of an open face: explicit curvature `curv` and surface slope, implicit friction and
// vegetation drag; no outflow from a nearly dry cell. `normal` is the computational spacing across the face
// (between a and b), `along` the one along it (between the side pairs).
inline double open_face_velocity(const FaceInput& f, double curv, double normal, double along, const HcalConsts& k) {
    const FaceCells& c = f.c;
    const double own = 0.5 * (c.h_a + c.h_b);
    const double s_normal = normal_slope(c, k.hmin, normal);
    const double s_along = (side_level(f.hi, own, k.hmin) - side_level(f.lo, own, k.hmin)) / (2.0 * along);
    const double hf = 0.5 * (c.hs_a + c.hs_b);
    const double ux = 0.5 * (f.uxc_a + f.uxc_b), uy = 0.5 * (f.uyc_a + f.uyc_b);
    const double speed = std::sqrt(ux * ux + uy * uy);
    const double fric = constants::g * (f.sn * f.sn) / std::pow(hf, constants::friction_depth_exponent);
    const double veg = 0.5 * (f.cveg_a + f.cveg_b);
    const double drag = veg > 0.0 ? fric + veg : fric;
    const double press = f.a_normal * s_normal + f.a_along * s_along;
    double vel = (f.vel_old + k.dt * (curv - constants::g * press)) / (1.0 + k.dt * drag * speed);
    if (nearly_dry(c.hs_a, k.hmin)) vel = std::min(vel, 0.0);
    if (nearly_dry(c.hs_b, k.hmin) && vel < 0.0) vel = 0.0;
    return vel;
}

// xi-momentum at a u-face: a = (i, j), b = (i+1, j); side pairs in rows j-1 and j+1. Flux qu.
inline FaceFlow u_face(const FaceInput& f, const HcalConsts& k) {
    if (face_closed(f.c, k.hmin)) return {0.0, 0.0};
    const double u = open_face_velocity(f, curvature(f.b_uu, f.b_uv, f.b_vv, f.vel, f.cross), k.dxi, k.det, k);
    return {u, (f.c.hs_a + f.c.hs_b) * u / (f.sj_a + f.sj_b)};
}

// eta-momentum at a v-face: a = (i, j), b = (i, j+1); side pairs in columns i-1 and i+1. Flux qv carries
// the grid-movement rate `etmove_mean` of the face's two end nodes.
inline FaceFlow v_face(const FaceInput& f, double etmove_mean, const HcalConsts& k) {
    if (face_closed(f.c, k.hmin)) return {0.0, 0.0};
    const double v = open_face_velocity(f, curvature(f.b_uu, f.b_uv, f.b_vv, f.cross, f.vel), k.det, k.dxi, k);
    return {v, (v + etmove_mean) * (f.c.hs_a + f.c.hs_b) / (f.sj_a + f.sj_b)};
}

struct CellLevel {
    double h, hs;  // new level and depth
    double err;    // |continuity level - previous level| for a cell that was wet, else 0
    bool dried;    // set to the minimum depth: its faces may carry no outflow
};

// Everything the continuity update of one cell reads.
struct CellInput {
    double h_old;       // level at the start of the step, m
    double h, hs;       // previous iterate of level and depth, m
    double eta;         // bed, m
    double sj;          // Jacobian
    double qu_w, qu_e;  // fluxes of the u-faces i-1 and i
    double qv_s, qv_n;  // fluxes of the v-faces j-1 and j
};

// Continuity in one cell from its four face fluxes, relaxed by `alh` against the previous iterate;
// a cell left at or below hmin dries.
inline CellLevel continuity_cell(const CellInput& c, double alh, const HcalConsts& k) {
    const double hc = c.h_old - k.dt * c.sj * ((c.qu_e - c.qu_w) / k.dxi + (c.qv_n - c.qv_s) / k.det);
    const double err = c.hs > k.hmin ? std::abs(hc - c.h) : 0.0;
    const double hr = (1.0 - alh) * c.h + alh * hc;
    if (hr - c.eta <= k.hmin) return {c.eta + k.hmin, k.hmin, err, true};
    return {hr, hr - c.eta, err, false};
}

}  // namespace rivora::hydro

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
// The row sums and dried-cell flags go to m.hcal (allocated once at set-up). The Cartesian cell velocities
// uxc, uyc are the iteration's own: afterwards only some rows hold its last values, so they are read again only
// after cell_velocities has formed the step's.
void HCAL(Model& m, HcalStats& out, bool monitors);

// A cell whose level the continuity step computes: i = 1..nx-1, not an obstacle, not an open side cell
// (whose depth is a boundary value).
inline bool has_continuity_level(const Grid& grid, const Attributes& attr, int i, int j) {
    const int nx = grid.nx, ny = grid.ny;
    if (i < 1 || i > nx - 1 || j < 1 || j > ny || attr.obst(i, j) == 1) return false;
    return !((j == 1 || j == ny) && attr.open_side(i, j));
}
inline bool has_continuity_level(const Model& m, int i, int j) { return has_continuity_level(m.grid, m.attr, i, j); }
void HCAL_V(Model& m, double q_target, double qm, double hm);

// ---- pointwise kernels of one face and one cell ----


// Step constants of the iteration.
struct HcalConsts {
    double dt;        // time step, s
    double hmin;      // minimum depth, m
    double dxi, det;  // computational spacings
};

// The face kernels take one face (T = double, M = bool) or four faces side by side (T = Lanes, M = LaneMask):
// the same source, the same IEEE operations in the same order, so a face gets the same bits either way.
// They are written without branches (selects of values computed on both sides).
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = decltype(Lanes{} < Lanes{});  // lanes of all ones where true


[[gnu::always_inline]] inline double lane_sqrt(double x) { return std::sqrt(x); }
[[gnu::always_inline]] inline Lanes lane_sqrt(Lanes x) {
    return Lanes{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
}

// The two cells of a face: a on the lower-index side, b on the higher-index side.
template <class T, class M>
struct FaceCellsT {
    T hs_a, hs_b;    // depths, m
    T h_a, h_b;      // water levels, m
    T eta_a, eta_b;  // bed elevations, m
    M obst_a, obst_b;  // obstacle cells
};

// The two cells beside a face on one side across it (1 next to a, 2 next to b), in the order of FaceCells.
// `edge` when the face lies on the domain edge on that side: then the face's own level stands in.
template <class T, class M>
struct SideCellsT {
    T hs1, hs2;  // depths, m
    T h1, h2;    // water levels, m
    M edge;
};

// Everything the momentum update of one face reads.
template <class T, class M>
struct FaceInputT {
    FaceCellsT<T, M> c;
    SideCellsT<T, M> lo, hi;  // side cells at the lower and the higher cross index
    T vel, vel_old;           // the face's own component: current iterate and start-of-step value
    T cross;                  // the other component averaged from the four faces around
    T uxc_a, uxc_b, uyc_a, uyc_b;  // Cartesian cell velocities, m/s
    T cveg_a, cveg_b;         // vegetation drag of the cells
    T b_uu, b_uv, b_vv;       // curvature coefficients of u*u, u*v, v*v
    T b_back;                 // the coefficient of the own component squared where vel_old < 0
    T a_normal, a_along;      // pressure coefficients of the slope across the face and along it
    T sj_a, sj_b;             // Jacobians of the cells
    T fric;                   // friction factor of the face (face_friction)
};

// Friction factor g n² / hf^1.33333 of a face of Manning n whose depth ½ (hs_a + hs_b) to the friction exponent
// is hf_pow. (The face sweeps form it for a batch of faces ahead of the faces themselves.)
template <class T>
[[gnu::always_inline]] inline T face_friction(T sn, T hf_pow) {
    return constants::g * (sn * sn) / hf_pow;
}

template <class T>
struct FaceFlowT {
    T vel, flux;
};

using FaceCells = FaceCellsT<double, bool>;
using SideCells = SideCellsT<double, bool>;
using FaceInput = FaceInputT<double, bool>;
using FaceFlow = FaceFlowT<double>;

template <class T>
[[gnu::always_inline]] inline auto nearly_dry(T hs, double hmin) {
    return hs <= 2.0 * hmin;
}

// Closed face: too shallow, or the surface slope would drain a nearly dry cell.
template <class T, class M>
[[gnu::always_inline]] inline M face_closed(const FaceCellsT<T, M>& c, double hmin) {
    const T hf = 0.5 * (c.hs_a + c.hs_b);
    return (hmin >= hf) | (nearly_dry(c.hs_b, hmin) & (c.h_b >= c.h_a)) | (nearly_dry(c.hs_a, hmin) & (c.h_b <= c.h_a));
}

// Surface slope across the face over `spacing`: none next to an obstacle or over a dry step of the bed
// (down from a nearly dry a whose bed is above b's level, or up to a nearly dry b whose bed is above a's).
template <class T, class M>
[[gnu::always_inline]] inline T normal_slope(const FaceCellsT<T, M>& c, double hmin, double spacing) {
    const M step_down = (c.eta_b < c.eta_a) & nearly_dry(c.hs_a, hmin) & (c.eta_a > c.h_b);
    const M step_up = (c.eta_b > c.eta_a) & nearly_dry(c.hs_b, hmin) & (c.eta_b > c.h_a);
    const T slope = (c.h_b - c.h_a) / spacing;
    return (c.obst_a | c.obst_b | step_down | step_up) ? T{} : slope;
}

// Level on one side of the face: mean of the side pair, or the wet one of them, or the face's own level
// (on the domain edge or when both are nearly dry).
template <class T, class M>
[[gnu::always_inline]] inline T side_level(const SideCellsT<T, M>& s, T own, double hmin) {
    const M nd1 = nearly_dry(s.hs1, hmin), nd2 = nearly_dry(s.hs2, hmin);
    const T mean = 0.5 * (s.h1 + s.h2);
    const T wet = nd1 ? s.h2 : (nd2 ? s.h1 : mean);
    return (s.edge | (nd1 & nd2)) ? own : wet;
}

// Curvature (centrifugal) acceleration of the contravariant component from the face's u and v.
template <class T>
[[gnu::always_inline]] inline T curvature(T b_uu, T b_uv, T b_vv, T u, T v) {
    return -(b_uu * (u * u) + b_uv * u * v + b_vv * (v * v));
}

// New own component of an open face: explicit curvature `curv` and surface slope, implicit friction and
// vegetation drag; no outflow from a nearly dry cell. `normal` is the computational spacing across the face
// (between a and b), `along` the one along it (between the side pairs).
template <class T, class M>
[[gnu::always_inline]] inline T open_face_velocity(const FaceInputT<T, M>& f, T curv, double normal, double along,
                                                   const HcalConsts& k) {
    const FaceCellsT<T, M>& c = f.c;
    const T zero{};
    const T own = 0.5 * (c.h_a + c.h_b);
    const T s_normal = normal_slope(c, k.hmin, normal);
    const T s_along = (side_level(f.hi, own, k.hmin) - side_level(f.lo, own, k.hmin)) / (2.0 * along);
    const T ux = 0.5 * (f.uxc_a + f.uxc_b), uy = 0.5 * (f.uyc_a + f.uyc_b);
    const T speed = lane_sqrt(ux * ux + uy * uy);
    const T fric = f.fric;
    const T veg = 0.5 * (f.cveg_a + f.cveg_b);
    const T with_veg = fric + veg;
    const T drag = veg > 0.0 ? with_veg : fric;
    const T press = f.a_normal * s_normal + f.a_along * s_along;
    T vel = (f.vel_old + k.dt * (curv - constants::g * press)) / (1.0 + k.dt * drag * speed);
    vel = (nearly_dry(c.hs_a, k.hmin) & (0.0 < vel)) ? zero : vel;  // min(vel, 0)
    return (nearly_dry(c.hs_b, k.hmin) & (vel < 0.0)) ? zero : vel;
}

// xi-momentum at a u-face: a = (i, j), b = (i+1, j); side pairs in rows j-1 and j+1. Flux qu.
template <class T, class M>
[[gnu::always_inline]] inline FaceFlowT<T> u_face(const FaceInputT<T, M>& f, const HcalConsts& k) {
    const M closed = face_closed(f.c, k.hmin);
    const T b_uu = f.vel_old < 0.0 ? f.b_back : f.b_uu;  // the side the advection of u draws from
    const T u = open_face_velocity(f, curvature(b_uu, f.b_uv, f.b_vv, f.vel, f.cross), k.dxi, k.det, k);
    const T q = (f.c.hs_a + f.c.hs_b) * u / (f.sj_a + f.sj_b);
    return {closed ? T{} : u, closed ? T{} : q};
}

// eta-momentum at a v-face: a = (i, j), b = (i, j+1); side pairs in columns i-1 and i+1. Flux qv carries
// the grid-movement rate `etmove_mean` of the face's two end nodes.
template <class T, class M>
[[gnu::always_inline]] inline FaceFlowT<T> v_face(const FaceInputT<T, M>& f, T etmove_mean, const HcalConsts& k) {
    const M closed = face_closed(f.c, k.hmin);
    const T b_vv = f.vel_old < 0.0 ? f.b_back : f.b_vv;  // the side the advection of v draws from
    const T v = open_face_velocity(f, curvature(f.b_uu, f.b_uv, b_vv, f.cross, f.vel), k.det, k.dxi, k);
    const T q = (v + etmove_mean) * (f.c.hs_a + f.c.hs_b) / (f.sj_a + f.sj_b);
    return {closed ? T{} : v, closed ? T{} : q};
}

template <class T, class M>
struct CellLevelT {
    T h, hs;  // new level and depth
    T err;    // |continuity level - previous level| for a cell that was wet, else 0
    M dried;  // set to the minimum depth: its faces may carry no outflow
};

// Everything the continuity update of one cell reads.
template <class T>
struct CellInputT {
    T h_old;       // level at the start of the step, m
    T h, hs;       // previous iterate of level and depth, m
    T eta;         // bed, m
    T sj;          // Jacobian
    T qu_w, qu_e;  // fluxes of the u-faces i-1 and i
    T qv_s, qv_n;  // fluxes of the v-faces j-1 and j
};

using CellLevel = CellLevelT<double, bool>;
using CellInput = CellInputT<double>;

[[gnu::always_inline]] inline double lane_abs(double x) { return std::abs(x); }
[[gnu::always_inline]] inline Lanes lane_abs(Lanes x) {
    constexpr long magnitude = 0x7fffffffffffffff;  // every bit but the sign
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & LaneMask{magnitude, magnitude, magnitude, magnitude});
}

// The level continuity gives a cell from its start-of-step level and its four face fluxes (unrelaxed).
template <class T>
[[gnu::always_inline]] inline T continuity_level(const CellInputT<T>& c, const HcalConsts& k) {
    return c.h_old - k.dt * c.sj * ((c.qu_e - c.qu_w) / k.dxi + (c.qv_n - c.qv_s) / k.det);
}

// Continuity in one cell from its four face fluxes, relaxed by `alh` against the previous iterate;
// a cell left at or below hmin dries.
template <class T, class M>
[[gnu::always_inline]] inline CellLevelT<T, M> continuity_cell(const CellInputT<T>& c, double alh, const HcalConsts& k) {
    const T zero{};
    const T hc = continuity_level(c, k);
    const T change = lane_abs(hc - c.h);
    const T err = c.hs > k.hmin ? change : zero;
    const T hr = (1.0 - alh) * c.h + alh * hc;
    const T depth = hr - c.eta, dry_level = c.eta + k.hmin, dry_depth = zero + k.hmin;
    const M dried = depth <= k.hmin;
    return {dried ? dry_level : hr, dried ? dry_depth : depth, err, dried};
}
inline CellLevel continuity_cell(const CellInput& c, double alh, const HcalConsts& k) {
    return continuity_cell<double, bool>(c, alh, k);
}

}  // namespace rivora::hydro

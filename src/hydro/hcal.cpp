// Depth iteration of a time step: face velocities from slope, friction, drag and curvature, then water levels
// from continuity, repeated with a relaxed level until the summed level change is below tol_h; section discharges.
// Keys: "dt", "alh", "lmax", "jrep", "i_qcal", "i_hanran", "j_qcal", "j_hanran", "DistType", "DryCond".
#include "hydro/hcal.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <omp.h>
#include <type_traits>

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"
#include "core/vector_math.hpp"
#include "core/stencil.hpp"
#include "hydro/boundary.hpp"
#include "hydro/flowvars.hpp"

namespace rivora::hydro {
namespace {

// Faces per batch of friction powers (a stack buffer: no allocation in the iteration).
constexpr int face_batch = 128;

// out[k] = the friction factor of n faces of Manning n sn[k] between cells of depths a[k] and b[k]. Formed a
// batch ahead of the faces, the power and the division keep the vector units busy instead of lengthening the
// chain of dependent operations of each face.
[[gnu::always_inline]] inline void face_friction_batch(const double* a, const double* b, const double* sn, int n,
                                                       double* out) {
#pragma omp simd
    for (int k = 0; k < n; ++k) out[k] = 0.5 * (a[k] + b[k]);
    third_pow_batch(out, constants::friction_depth_exponent, out, n);
#pragma omp simd
    for (int k = 0; k < n; ++k) out[k] = face_friction(sn[k], out[k]);
}

// Row j of a field, indexed by i.
template <class T>
Row<const T> row(const Field2D<T>& f, int j) {
    return f.row(j);
}

// Loads of one face (T = double) or of four neighbouring faces (T = Lanes) starting at index i, from a row or
// a buffer.
template <class T, class P>
[[gnu::always_inline]] inline T at(P p, int i) {
    if constexpr (std::is_same_v<T, double>) {
        return p[i];
    } else {
        T v;
        std::memcpy(&v, row_span(p, i, static_cast<int>(sizeof v / sizeof(double))), sizeof v);
        return v;
    }
}
// An integer flag that is set when 1.
template <class M>
[[gnu::always_inline]] inline M flag_at(Row<const int32_t> p, int i) {
    if constexpr (std::is_same_v<M, bool>)
        return p[i] == 1;
    else
        return M{-(p[i] == 1), -(p[i + 1] == 1), -(p[i + 2] == 1), -(p[i + 3] == 1)};
}
// One condition for every face.
template <class M>
[[gnu::always_inline]] inline M all_faces(bool b) {
    if constexpr (std::is_same_v<M, bool>)
        return b;
    else
        return M{-long(b), -long(b), -long(b), -long(b)};
}
// The condition "index == value" of one face or of faces i..i+3.
template <class M>
[[gnu::always_inline]] inline M index_is(int i, int value) {
    if constexpr (std::is_same_v<M, bool>)
        return i == value;
    else
        return M{-(i == value), -(i + 1 == value), -(i + 2 == value), -(i + 3 == value)};
}
template <class T, class P>
[[gnu::always_inline]] inline void store(P p, int i, T v) {
    std::memcpy(row_span(p, i, static_cast<int>(sizeof v / sizeof(double))), &v, sizeof v);
}

// The Cartesian cell velocities of a row, indexed by i: a row of f.uxc and f.uyc, or of the storage of the
// one-pass sweep.
struct CartRow {
    Row<double> x, y;
};
CartRow field_row(Flow& f, int j) { return {f.uxc.row(j), f.uyc.row(j)}; }

// The rows one sweep of u-faces in row j reads and writes.
struct URows {
    Row<const double> hs, hs_lo, hs_hi, h, h_lo, h_hi, eta, u_old, v, v_lo, uxc, uyc, sn, cveg, sj;
    Row<const int32_t> obst;
    Row<const double> b_uu, b_uv, b_vv, b_back, a_normal, a_along;  // curvature and pressure coefficients
    bool lo_edge, hi_edge;
    Row<double> vel, flux;  // the faces' own component and flux (u and qu)
};

// The u-faces i (T = double) or i..i+3 (T = Lanes) of a row; fric holds their friction factors.
template <class T, class M>
[[gnu::always_inline]] inline void face_at(const URows& r, int i, const double* fric, const HcalConsts& k) {
    const FaceInputT<T, M> in{
        .c = {.hs_a = at<T>(r.hs, i), .hs_b = at<T>(r.hs, i + 1), .h_a = at<T>(r.h, i), .h_b = at<T>(r.h, i + 1),
              .eta_a = at<T>(r.eta, i), .eta_b = at<T>(r.eta, i + 1), .obst_a = flag_at<M>(r.obst, i),
              .obst_b = flag_at<M>(r.obst, i + 1)},
        .lo = {.hs1 = at<T>(r.hs_lo, i), .hs2 = at<T>(r.hs_lo, i + 1), .h1 = at<T>(r.h_lo, i), .h2 = at<T>(r.h_lo, i + 1),
               .edge = all_faces<M>(r.lo_edge)},
        .hi = {.hs1 = at<T>(r.hs_hi, i), .hs2 = at<T>(r.hs_hi, i + 1), .h1 = at<T>(r.h_hi, i), .h2 = at<T>(r.h_hi, i + 1),
               .edge = all_faces<M>(r.hi_edge)},
        .vel = at<T>(r.vel, i), .vel_old = at<T>(r.u_old, i),
        .cross = 0.25 * (at<T>(r.v, i) + at<T>(r.v_lo, i) + at<T>(r.v, i + 1) + at<T>(r.v_lo, i + 1)),
        .uxc_a = at<T>(r.uxc, i), .uxc_b = at<T>(r.uxc, i + 1), .uyc_a = at<T>(r.uyc, i), .uyc_b = at<T>(r.uyc, i + 1),
        .cveg_a = at<T>(r.cveg, i), .cveg_b = at<T>(r.cveg, i + 1),
        .b_uu = at<T>(r.b_uu, i), .b_uv = at<T>(r.b_uv, i), .b_vv = at<T>(r.b_vv, i), .b_back = at<T>(r.b_back, i),
        .a_normal = at<T>(r.a_normal, i), .a_along = at<T>(r.a_along, i),
        .sj_a = at<T>(r.sj, i), .sj_b = at<T>(r.sj, i + 1), .fric = at<T>(fric, 0)};
    const FaceFlowT<T> out = u_face(in, k);
    store(r.vel, i, out.vel);
    store(r.flux, i, out.flux);
}

// Faces i = first..last of a row whose cells on the low side have depths r.hs and on the high side hs_b:
// one batch of friction factors, then four faces at a time and the rest one by one. A face between two cells
// no deeper than hmin is closed (velocity and flux 0, what the kernel gives it), so the run of faces computed
// starts at the first face with a deeper cell and ends at the last; dry land costs a scan of its depths.
// (A NaN depth counts as deeper, so it still spreads.)
template <class Rows>
[[gnu::always_inline]] inline void faces_of_row(const Rows& r, Row<const double> hs_b, int first, int last,
                                                const HcalConsts& k) {
    const auto closed_dry = [&](int i) { return r.hs[i] <= k.hmin && hs_b[i] <= k.hmin; };
    int lo = first, hi = last;
    while (lo <= last && closed_dry(lo)) ++lo;
    while (hi >= lo && closed_dry(hi)) --hi;
    for (int i = first; i < lo; ++i) r.vel[i] = r.flux[i] = 0.0;
    for (int i = hi + 1; i <= last; ++i) r.vel[i] = r.flux[i] = 0.0;
    if (lo > hi) return;
    double fric[face_batch];
    const int n = hi - lo + 1;
    face_friction_batch(row_span(r.hs, lo, n), row_span(hs_b, lo, n), row_span(r.sn, lo, n), n, fric);
    int i = lo;
    for (; i + 3 <= hi; i += 4) face_at<Lanes, LaneMask>(r, i, fric + (i - lo), k);
    for (; i <= hi; ++i) face_at<double, bool>(r, i, fric + (i - lo), k);
}

// xi-momentum at the u-faces i = first..last of row j, with the row's Cartesian cell velocities c: one batch of
// friction factors, then four faces at a time.
[[gnu::target_clones("avx2", "default")]] void u_faces(Model& m, const HcalConsts& k, int j, const CartRow& c,
                                                       int first, int last) {
    Flow& f = m.flow;
    const HcalWork::FixedRows& x = m.hcal.rows;
    const URows r{.hs = row(f.hs, j), .hs_lo = row(f.hs, j - 1), .hs_hi = row(f.hs, j + 1), .h = row(f.h, j),
                  .h_lo = row(f.h, j - 1), .h_hi = row(f.h, j + 1), .eta = x.eta[j], .u_old = row(f.u_old, j),
                  .v = row(f.v, j), .v_lo = row(f.v, j - 1), .uxc = c.x, .uyc = c.y,
                  .sn = x.sn_up[j], .cveg = x.cveg[j], .sj = x.sj[j], .obst = x.obst[j],
                  .b_uu = x.beta[0][j], .b_uv = x.beta[1][j], .b_vv = x.beta[2][j], .b_back = x.beta_back[0][j],
                  .a_normal = x.alpha[0][j], .a_along = x.alpha[1][j], .lo_edge = j == 1, .hi_edge = j == m.grid.ny,
                  .vel = f.u.row(j), .flux = f.qu.row(j)};
    faces_of_row(r, r.hs + 1, first, last, k);
}

// The rows one sweep of v-faces on line j (between rows j and j+1) reads and writes.
struct VRows {
    Row<const double> hs, hs_up, h, h_up, eta, eta_up, v_old, u, u_up, uxc, uxc_up, uyc, uyc_up, sn, cveg, cveg_up, sj,
        sj_up, etmove;
    Row<const int32_t> obst, obst_up;
    Row<const double> b_uu, b_uv, b_vv, b_back, a_normal, a_along;  // curvature and pressure coefficients
    int nx;
    Row<double> vel, flux;  // the faces' own component and flux (v and qv)
};

// The v-faces i (T = double) or i..i+3 (T = Lanes) of a line.
template <class T, class M>
[[gnu::always_inline]] inline void face_at(const VRows& r, int i, const double* fric, const HcalConsts& k) {
    const FaceInputT<T, M> in{
        .c = {.hs_a = at<T>(r.hs, i), .hs_b = at<T>(r.hs_up, i), .h_a = at<T>(r.h, i), .h_b = at<T>(r.h_up, i),
              .eta_a = at<T>(r.eta, i), .eta_b = at<T>(r.eta_up, i), .obst_a = flag_at<M>(r.obst, i),
              .obst_b = flag_at<M>(r.obst_up, i)},
        .lo = {.hs1 = at<T>(r.hs, i - 1), .hs2 = at<T>(r.hs_up, i - 1), .h1 = at<T>(r.h, i - 1),
               .h2 = at<T>(r.h_up, i - 1), .edge = index_is<M>(i, 1)},
        .hi = {.hs1 = at<T>(r.hs, i + 1), .hs2 = at<T>(r.hs_up, i + 1), .h1 = at<T>(r.h, i + 1),
               .h2 = at<T>(r.h_up, i + 1), .edge = index_is<M>(i, r.nx)},
        .vel = at<T>(r.vel, i), .vel_old = at<T>(r.v_old, i),
        .cross = 0.25 * (at<T>(r.u, i) + at<T>(r.u, i - 1) + at<T>(r.u_up, i) + at<T>(r.u_up, i - 1)),
        .uxc_a = at<T>(r.uxc, i), .uxc_b = at<T>(r.uxc_up, i), .uyc_a = at<T>(r.uyc, i), .uyc_b = at<T>(r.uyc_up, i),
        .cveg_a = at<T>(r.cveg, i), .cveg_b = at<T>(r.cveg_up, i),
        .b_uu = at<T>(r.b_uu, i), .b_uv = at<T>(r.b_uv, i), .b_vv = at<T>(r.b_vv, i), .b_back = at<T>(r.b_back, i),
        .a_normal = at<T>(r.a_normal, i), .a_along = at<T>(r.a_along, i),
        .sj_a = at<T>(r.sj, i), .sj_b = at<T>(r.sj_up, i), .fric = at<T>(fric, 0)};
    const FaceFlowT<T> out = v_face(in, 0.5 * (at<T>(r.etmove, i) + at<T>(r.etmove, i - 1)), k);
    store(r.vel, i, out.vel);
    store(r.flux, i, out.flux);
}

// eta-momentum at the v-faces i = first..last of line j, as u_faces, with the Cartesian cell velocities c of
// row j and c_up of row j + 1.
[[gnu::target_clones("avx2", "default")]] void v_faces(Model& m, const HcalConsts& k, int j, const CartRow& c,
                                                       const CartRow& c_up, int first, int last) {
    Flow& f = m.flow;
    const HcalWork::FixedRows& x = m.hcal.rows;
    const VRows r{.hs = row(f.hs, j), .hs_up = row(f.hs, j + 1), .h = row(f.h, j), .h_up = row(f.h, j + 1),
                  .eta = x.eta[j], .eta_up = x.eta[j + 1], .v_old = row(f.v_old, j),
                  .u = row(f.u, j), .u_up = row(f.u, j + 1), .uxc = c.x, .uxc_up = c_up.x,
                  .uyc = c.y, .uyc_up = c_up.y, .sn = x.sn_vp[j], .cveg = x.cveg[j],
                  .cveg_up = x.cveg[j + 1], .sj = x.sj[j], .sj_up = x.sj[j + 1],
                  .etmove = x.etmove[j], .obst = x.obst[j], .obst_up = x.obst[j + 1],
                  .b_uu = x.beta[3][j], .b_uv = x.beta[4][j], .b_vv = x.beta[5][j], .b_back = x.beta_back[1][j],
                  .a_normal = x.alpha[3][j], .a_along = x.alpha[2][j], .nx = m.grid.nx, .vel = f.v.row(j),
                  .flux = f.qv.row(j)};
    faces_of_row(r, r.hs_up, first, last, k);
}

// The passes of the iteration below (the sweeps, the dried-face limit, the cut-back) are called by every thread
// of HCAL's parallel region, or outside a parallel region by the one thread: each deals its rows out with
// team_rows and ends at a barrier, so a pass sees every row of the pass before it.

// Cartesian cell velocities from the current u and v into c, then xi-momentum at every inner u-face. Row j
// reads u of its own row only and v of the lines around it, and writes c, u and qu of its own row only; the
// faces of a row read the cell velocities of that row only.
void u_row(Model& m, const HcalConsts& k, int j, const CartRow& c) {
    const int nx = m.grid.nx;
    const HcalWork::FixedRows& x = m.hcal.rows;
    cartesian_cell_velocities_row(m, m.flow, j, {x.xi_x[j], x.xi_y[j], x.et_x[j], x.et_y[j], x.sj[j]}, c.x, c.y);
    for (int i = 1; i <= nx - 1; i += face_batch) u_faces(m, k, j, c, i, std::min(i + face_batch - 1, nx - 1));
}
void u_sweep(Model& m, const HcalConsts& k) {
    team_rows(m.hcal.split_u, 1, m.grid.ny, [&](int j) { u_row(m, k, j, field_row(m.flow, j)); });
}

// eta-momentum at every inner v-face of line j, from the u just completed and the Cartesian cell velocities c
// of row j and c_up of row j + 1; writes v and qv of line j only.
void v_line(Model& m, const HcalConsts& k, int j, const CartRow& c, const CartRow& c_up) {
    const int nx = m.grid.nx;
    for (int i = 1; i <= nx; i += face_batch) v_faces(m, k, j, c, c_up, i, std::min(i + face_batch - 1, nx));
}
void v_sweep(Model& m, const HcalConsts& k) {
    team_rows(m.hcal.split_v, 1, m.grid.ny - 1,
              [&](int j) { v_line(m, k, j, field_row(m.flow, j), field_row(m.flow, j + 1)); });
}

// Cells per batch of the continuity sweep.
constexpr int cell_batch = 128;

// The rows the continuity update of row j reads and writes.
struct CRows {
    Row<const double> h_old, eta, sj, qu, qv_s, qv_n;
    Row<const int32_t> obst, dist_type;
    bool side_row;  // the first or last row, where open side cells take boundary depths
    Row<double> h, hs;
};

// Continuity in cell i (T = double) or cells i..i+3 (T = Lanes) of a row; an obstacle cell and an open side
// cell keep their level and count no error. The errors go to err[0..], the dried flags to dried[0..].
template <class T, class M>
[[gnu::always_inline]] inline void cell_at(const CRows& r, int i, double alh, const HcalConsts& k, double* err,
                                           int32_t* dried) {
    const CellInputT<T> in{.h_old = at<T>(r.h_old, i), .h = at<T>(r.h, i), .hs = at<T>(r.hs, i), .eta = at<T>(r.eta, i),
                           .sj = at<T>(r.sj, i), .qu_w = at<T>(r.qu, i - 1), .qu_e = at<T>(r.qu, i),
                           .qv_s = at<T>(r.qv_s, i), .qv_n = at<T>(r.qv_n, i)};
    const CellLevelT<T, M> c = continuity_cell<T, M>(in, alh, k);
    const M fixed = flag_at<M>(r.obst, i) | (all_faces<M>(r.side_row) & flag_at<M>(r.dist_type, i));
    const T zero{};
    store(r.h, i, fixed ? in.h : c.h);
    store(r.hs, i, fixed ? in.hs : c.hs);
    store(err, 0, fixed ? zero : c.err);
    if constexpr (std::is_same_v<M, bool>) {
        dried[0] = !fixed && c.dried ? 1 : 0;
    } else {
        const M d = ~fixed & c.dried;
        for (int l = 0; l < 4; ++l) dried[l] = d[l] != 0 ? 1 : 0;
    }
}

// Continuity in cells first..last of a row, four at a time and the rest one by one.
[[gnu::target_clones("avx2", "default")]] void continuity_cells(const CRows& r, int first, int last, double alh,
                                                                const HcalConsts& k, double* err, int32_t* dried) {
    int i = first;
    for (; i + 3 <= last; i += 4) cell_at<Lanes, LaneMask>(r, i, alh, k, err + (i - first), dried + (i - first));
    for (; i <= last; ++i) cell_at<double, bool>(r, i, alh, k, err + (i - first), dried + (i - first));
}

// Faces k = first..last between cells k (low side) and k + step (high side) of two rows of dried flags: no outflow
// from a dried cell, the low side first, as in index order. A face between two dried cells ends at 0.
[[gnu::target_clones("avx2", "default")]] void limit_faces_of_dried(Row<double> f, Row<const int32_t> low,
                                                                    Row<const int32_t> high, int first, int last) {
#pragma omp simd
    for (int k = first; k <= last; ++k) {
        double x = f[k];
        x = low[k] != 0 ? std::min(x, 0.0) : x;
        f[k] = high[k] != 0 ? std::max(x, 0.0) : x;
    }
}

// No outflow through the faces of cells that dried: the u-faces of row j and the v-faces of line j (between
// rows j and j+1); the dried cell is on the low side of face (i, j) and on the high side of face (i-1, j) or
// (i, j-1). A face looks at both of its cells, so the result does not depend on the thread layout.
void limit_dried_faces(Model& m, HcalWork& w) {
    Flow& f = m.flow;
    const int nx = m.grid.nx, ny = m.grid.ny;
    // a row without dried cells (row_dried 0) holds only zero flags, as do the rows 0 and ny + 1 beyond the grid
    team_rows(w.split_limit, 0, ny, [&](int j) {
        const bool here = j >= 1 && w.row_dried[j] > 0;
        const bool above = j + 1 <= ny && w.row_dried[j + 1] > 0;
        if (here) {
            const Row<const int32_t> d = w.dried.row(j);
            if (d[1] != 0) f.u(0, j) = std::max(f.u(0, j), 0.0);  // the inflow face: its low side is no cell
            limit_faces_of_dried(f.u.row(j), d, d + 1, 1, nx - 1);
        }
        if (here || above) limit_faces_of_dried(f.v.row(j), w.dried.row(j), w.dried.row(j + 1), 1, nx);
    });
}

// Continuity in row j: its summed level change to row_sum[j], its number of dried cells to row_dried[j] and
// their flags to row j of `dried`. A row whose count is 0 holds only zero flags, so a row without dried cells
// before or after is not written again (most rows of most iterations: a stream of memory saved).
void continuity_row(Model& m, const HcalConsts& k, HcalWork& w, double alh, int j) {
    Flow& f = m.flow;
    const HcalWork::FixedRows& x = w.rows;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const CRows r{.h_old = row(f.h_old, j), .eta = x.eta[j], .sj = x.sj[j], .qu = row(f.qu, j),
                  .qv_s = row(f.qv, j - 1), .qv_n = row(f.qv, j), .obst = x.obst[j],
                  .dist_type = x.dist_type[j], .side_row = j == 1 || j == ny, .h = f.h.row(j),
                  .hs = f.hs.row(j)};
    const bool had_dried = w.row_dried[j] > 0;
    const Row<int32_t> row_flags = w.dried.row(j);
    double err = 0.0;
    int n_dried = 0;
    for (int first = 1; first <= nx - 1; first += cell_batch) {
        const int last = std::min(first + cell_batch - 1, nx - 1);
        double cell_err[cell_batch];
        int32_t flags[cell_batch];
        continuity_cells(r, first, last, alh, k, cell_err, flags);
        // the row's error in index order: a sum of the same terms as a plain loop
        int batch_dried = 0;
        for (int i = first; i <= last; ++i) {
            err += cell_err[i - first];
            batch_dried += flags[i - first];
        }
        const int n = last - first + 1;
        if (had_dried || batch_dried > 0) std::copy(flags, flags + n, row_span(row_flags, first, n));
        n_dried += batch_dried;
    }
    w.row_sum[j] = err;
    w.row_dried[j] = n_dried;
}

// The rows' errors in row order.
double summed_error(const HcalWork& w, int ny) {
    double error = 0.0;
    for (int j = 1; j <= ny; ++j) error += w.row_sum[j];
    return error;
}

// Continuity in the cells i = 1..nx-1 (not obstacles, not open side cells whose depth is a boundary value),
// relaxed by alh; marks the cells that dried. Returns the summed level change.
double continuity_sweep(Model& m, const HcalConsts& k, HcalWork& w, double alh) {
    team_rows(w.split_continuity, 1, m.grid.ny, [&](int j) { continuity_row(m, k, w, alh, j); });
    return summed_error(w, m.grid.ny);
}

// The u-sweep, v-sweep, BOUND_UV and continuity sweep of one iteration on a grid without obstacle nodes, as one
// pass over the rows that reads each row's fields while they are still in cache. Each thread walks its block
// lo..hi of rows in order: the u-faces of row r, then the v-faces of line r-1 (from the u-rows r-1 and r just
// done), then continuity in row r-1 (its u-row and both its lines done; the rows around it no longer read its
// level). What needs a neighbour's rows waits for the team: the line between two blocks, the periodic ends of
// a block's end rows, the edges and walls, and continuity in the end rows. Every row sees the same values as in
// the separate sweeps, so the result is the same.
double fused_sweeps(Model& m, const HcalConsts& k, HcalWork& w, double alh) {
    Flow& f = m.flow;
    const int ny = m.grid.ny;
    const int n = omp_get_num_threads();
    const int me = omp_get_thread_num();
    const auto [lo, hi] = w.split_fused.rows(1, ny, me, n);
    // The Cartesian cell velocities of a block's first and last rows go to f.uxc and f.uyc, where the line
    // between two blocks reads them; those of the rows between only need to live until the line above them is
    // done, so they take turns in two rows of the thread's own (kept in cache instead of written to memory).
    double* own = w.cart_rows(me);
    const std::size_t len = w.cart_row_length();
    const auto cart = [&](int r) -> CartRow {
        if (r == lo || r == hi) return field_row(f, r);
        double* p = own + static_cast<std::size_t>(r & 1) * 2 * len;
        const int last = static_cast<int>(len) - 1;
        return {make_row(p, 0, last), make_row(p + len, 0, last)};
    };
    const double start = omp_get_wtime();
    for (int r = lo; r <= hi; ++r) {
        u_row(m, k, r, cart(r));
        if (r == lo) continue;
        v_line(m, k, r - 1, cart(r - 1), cart(r));
        uv_periodic_row(m, f.v, f.qv, r - 1);
        if (r - 1 == lo) continue;
        uv_periodic_row(m, f.u, f.qu, r - 1);
        continuity_row(m, k, w, alh, r - 1);
    }
    w.split_fused.book(me, n, omp_get_wtime() - start);
#pragma omp barrier
#pragma omp single
    {
        for (int t = 0; t < n; ++t) {
            const auto [a, b] = w.split_fused.rows(1, ny, t, n);
            if (a > b) continue;
            if (b < ny) {
                v_line(m, k, b, field_row(f, b), field_row(f, b + 1));
                uv_periodic_row(m, f.v, f.qv, b);
            }
            uv_periodic_row(m, f.u, f.qu, a);
            if (b != a) uv_periodic_row(m, f.u, f.qu, b);
        }
        uv_edges_without_obstacles(m, f.u, f.qu, f.v, f.qv);
    }
    if (lo <= hi) continuity_row(m, k, w, alh, lo);
    if (hi > lo) continuity_row(m, k, w, alh, hi);
#pragma omp barrier
    return summed_error(w, ny);
}

// Level of a continuity cell from the start-of-step level and the current face fluxes, unrelaxed.
double level_from_fluxes(const Model& m, int i, int j) {
    const Flow& f = m.flow;
    const HcalConsts k{.dt = m.cond.dt, .hmin = m.ref.hmin, .dxi = m.grid.dxi, .det = m.grid.det};
    return continuity_level(CellInput{.h_old = f.h_old(i, j), .h = f.h(i, j), .hs = f.hs(i, j), .eta = m.bed.eta(i, j),
                                      .sj = m.met.sj(i, j), .qu_w = f.qu(i - 1, j), .qu_e = f.qu(i, j),
                                      .qv_s = f.qv(i, j - 1), .qv_n = f.qv(i, j)},
                            k);
}

// Whether cell (i, j) gives water through any of its faces. Only the cell's own cut-back changes this: another
// cell's cut-back reduces that cell's outflow, which is this cell's inflow.
bool has_outflow(const Flow& f, int i, int j) {
    return f.qu(i, j) > 0.0 || f.qu(i - 1, j) < 0.0 || f.qv(i, j) > 0.0 || f.qv(i, j - 1) < 0.0;
}

// Row order of cells: a before b; `after` orders a heap whose front is the first cell in row order.
bool before(Cell a, Cell b) { return a.j != b.j ? a.j < b.j : a.i < b.i; }
bool after(Cell a, Cell b) { return before(b, a); }

// Cell (i, j) gives up the fraction r of each of its outflows; a continuity cell that would have received
// the water loses its level share, and joins `drained` when that leaves it within hmin of its bed (again,
// when it had dried before and now lies below hmin). A dried cell without outflow that comes after `turn`
// in row order joins `lowered`: its turn will set it back to hmin.
void take_back_outflow(Model& m, int i, int j, double r, std::vector<Cell>& drained,
                       const Cell* turn) {
    Flow& f = m.flow;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det, hmin = m.ref.hmin;
    auto receive_less = [&](int a, int b, double q, double spacing) {
        if (!has_continuity_level(m, a, b)) return;
        f.h(a, b) -= dt * m.met.sj(a, b) * q / spacing;
        f.hs(a, b) = f.h(a, b) - m.bed.eta(a, b);
        HcalWork& w = m.hcal;
        if (turn && w.dried(a, b) != 0 && before(*turn, {a, b}) && !has_outflow(f, a, b)) {
            w.lowered.push_back({a, b});
            std::push_heap(w.lowered.begin(), w.lowered.end(), after);
        }
        if (w.dried(a, b) == 0 ? f.hs(a, b) <= hmin : f.hs(a, b) < hmin * (1.0 - 1e-9)) {
            if (w.dried(a, b) == 0) ++w.row_dried[b];
            w.dried(a, b) = 1;
            drained.push_back({a, b});
        }
    };
    if (const double q = r * f.qu(i, j); q > 0.0) {
        f.qu(i, j) -= q;
        receive_less(i + 1, j, q, dxi);
    }
    if (const double q = -r * f.qu(i - 1, j); q > 0.0) {
        f.qu(i - 1, j) += q;
        receive_less(i - 1, j, q, dxi);
    }
    if (const double q = r * f.qv(i, j); q > 0.0) {
        f.qv(i, j) -= q;
        receive_less(i, j + 1, q, det);
    }
    if (const double q = -r * f.qv(i, j - 1); q > 0.0) {
        f.qv(i, j - 1) += q;
        receive_less(i, j - 1, q, det);
    }
}

// The serial pass of cut_outflow_of_dried_cells over the cells the threads listed (w.giving).
void cut_back_in_row_order(Model& m, HcalWork& w) {
    Flow& f = m.flow;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det, hmin = m.ref.hmin;
    std::vector<Cell>& todo = w.drained;
    todo.clear();
    for (const auto& list : w.giving) todo.insert(todo.end(), list.begin(), list.end());
    w.lowered.clear();
    const auto settle = [&](Cell c) {
        f.h(c.i, c.j) = m.bed.eta(c.i, c.j) + hmin;
        f.hs(c.i, c.j) = hmin;
    };
    // the lowered cells whose turn comes before `next` (all of them without one) go back to hmin
    const auto settle_lowered = [&](const Cell* next) {
        while (!w.lowered.empty() && (!next || before(w.lowered.front(), *next))) {
            std::pop_heap(w.lowered.begin(), w.lowered.end(), after);
            settle(w.lowered.back());
            w.lowered.pop_back();
        }
    };
    const std::size_t in_row_order = todo.size();
    for (std::size_t n = 0; n < todo.size(); ++n) {
        const Cell c = todo[n];  // a copy: the list may grow below
        const bool first_pass = n < in_row_order;
        settle_lowered(first_pass ? &c : nullptr);
        const auto [i, j] = c;
        if (has_outflow(f, i, j)) {
            const double sj = m.met.sj(i, j);
            const double out = dt * sj *
                               ((std::max(f.qu(i, j), 0.0) + std::max(-f.qu(i - 1, j), 0.0)) / dxi +
                                (std::max(f.qv(i, j), 0.0) + std::max(-f.qv(i, j - 1), 0.0)) / det);
            const double lack = m.bed.eta(i, j) + hmin - level_from_fluxes(m, i, j);
            if (lack > 0.0 && out > 0.0)
                take_back_outflow(m, i, j, std::min(1.0, lack / out), todo, first_pass ? &c : nullptr);
        }
        settle(c);
    }
    settle_lowered(nullptr);
}

// A dried cell gives up as much of its outflow as it lacks to end at hmin instead of being refilled to it
// from nothing; the cells downstream of it then receive that much less. A receiving cell that this leaves
// within hmin of its bed dries in turn. In row order, then the cells that dried in turn in the order they
// did (few cells, serial), so the result does not depend on the thread count.
//
// The continuity sweep left every dried cell at hmin already. A dried cell without outflow (dry land: most of
// them) has nothing to give, and its turn only sets it back to hmin, which changes something only when a
// cut-back before it in row order lowered it: so the threads list the dried cells with an outflow of their
// rows, and the serial pass visits those and the lowered ones (`lowered`, in row order) only.
void cut_outflow_of_dried_cells(Model& m, HcalWork& w) {
    const Flow& f = m.flow;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp single
    {
        const auto threads = static_cast<std::size_t>(omp_get_num_threads());
        if (w.giving.size() < threads) w.giving.resize(threads);
        for (auto& list : w.giving) list.clear();
    }
    team_rows(w.split_limit, 0, ny, [&](int j) {
        if (j < 1 || w.row_dried[j] == 0) return;
        std::vector<Cell>& list = w.giving[omp_get_thread_num()];
        for (int i = 1; i <= nx - 1; ++i)
            if (w.dried(i, j) && has_outflow(f, i, j)) list.push_back({i, j});
    });
#pragma omp single
    cut_back_in_row_order(m, w);
}

// Monitor discharges through the u-face line "i_hanran" (cells with "DryCond" = 0) and the v-face line "j_hanran".
void monitor_discharges(const Model& m, HcalStats& out) {
    const Conditions& c = m.cond;
    const Flow& f = m.flow;
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (m.on.monitor_cross_section) {
        const int ih = static_cast<int>(c.i_hanran);
        double q = 0.0;
        for (int j = 1; j <= ny; ++j)
            if (m.attr.dry_cond(ih, j) == 0) q += f.qu(ih, j) * m.grid.det;
        out.q_i = q;
    }
    if (m.on.monitor_row) {
        const int jh = static_cast<int>(c.j_hanran);
        double q = 0.0;
        for (int i = 1; i <= nx; ++i) q += f.qv(i, jh) * m.grid.dxi;
        out.q_j = q;
    }
}

// Face discharges, section discharges qc and their mean qm; the mean depth hm over all cells.
void section_discharges(Model& m, HcalStats& out, HcalWork& w) {
    Flow& f = m.flow;
    const Metrics& g = m.met;
    const int nx = m.grid.nx, ny = m.grid.ny;
    std::vector<double>& qc = f.qc;
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx - 1; ++i)
                f.qface(i, j) = (f.u(i, j) / g.xi_r_up(i, j)) * (0.5 * (f.hs(i, j) + f.hs(i + 1, j))) * g.dn(i, j) *
                                g.sin_up(i, j);
            double depth = 0.0;
            for (int i = 1; i <= nx; ++i) depth += f.hs(i, j);
            w.row_sum[j] = depth;
        }
        // a section's discharge adds its faces in row order: the threads split the sections, each reading its
        // stretch of every row
        const auto [first, last] = even_block(1, nx - 1, omp_get_thread_num(), omp_get_num_threads());
        for (int i = first; i <= last; ++i) qc[i] = 0.0;
        for (int j = 1; j <= ny; ++j) {
            const Row<const double> q = f.qface.row(j);
            for (int i = first; i <= last; ++i) qc[i] += q[i];
        }
    }
    double qsum = 0.0;
    for (int i = 1; i <= nx - 1; ++i) qsum += qc[i];
    out.qm = nx > 1 ? qsum / (nx - 1) : 0.0;
    if (m.on.periodic()) {
        periodic::copy_sections(qc, nx);
    } else {
        qc[nx] = qc[nx - 1];
    }
    double hsum = 0.0;
    for (int j = 1; j <= ny; ++j) hsum += w.row_sum[j];
    out.hm = hsum / (static_cast<double>(nx) * ny);
}

// What changes a fixed field of the iteration between two steps.
enum class ChangedBy { nothing, bed_update, bank_shift };

// Every fixed field of the iteration with its row table and what changes it during a run. (Roughness,
// vegetation, obstacles and boundary kinds are set up once.)
template <class Fn>
void each_fixed_field(Model& m, HcalWork::FixedRows& x, Fn&& fn) {
    const Metrics& g = m.met;
    const Attributes& a = m.attr;
    constexpr ChangedBy none = ChangedBy::nothing, shift = ChangedBy::bank_shift;
    fn(x.sn_up, a.sn_up, none);
    fn(x.sn_vp, a.sn_vp, none);
    fn(x.cveg, a.cveg, none);
    fn(x.sj, g.sj, shift);
    fn(x.etmove, m.grid.etmove, shift);
    fn(x.eta, m.bed.eta, ChangedBy::bed_update);
    fn(x.xi_x, g.xi_x, shift);
    fn(x.xi_y, g.xi_y, shift);
    fn(x.et_x, g.et_x, shift);
    fn(x.et_y, g.et_y, shift);
    for (std::size_t k = 0; k < x.beta.size(); ++k) fn(x.beta[k], g.beta[k], shift);
    for (std::size_t k = 0; k < x.beta_back.size(); ++k) fn(x.beta_back[k], g.beta_back[k], shift);
    for (std::size_t k = 0; k < x.alpha.size(); ++k) fn(x.alpha[k], g.alpha[k], shift);
    fn(x.obst, a.obst, none);
    fn(x.dist_type, a.dist_type, none);
}

// The row tables of the fields that stay fixed through the iteration (the bed, the metrics, roughness,
// vegetation, obstacles): fitted where a table is not yet linked to its field, or its field may have changed
// since the last step (the bed where anything moves it, the metrics where banks shift); their rows compared on
// all threads, then linked. The others are kept: comparing every row of every field each step took 4 % of a
// flow-only step.
void build_fixed_rows(Model& m, HcalWork& w) {
    const Switches& on = m.on;
    const bool bed_moves = on.bed_updated() || on.slope_collapse || on.eroding_banks();
    const bool grid_moves = on.shifting_banks();
    bool any = false;
    each_fixed_field(m, w.rows, [&](auto& table, const auto& field, ChangedBy by) {
        if (!table.built_for(field) || (by == ChangedBy::bed_update && bed_moves) ||
            (by == ChangedBy::bank_shift && grid_moves)) {
            table.fit(field);
            any = true;
        }
    });
    if (!any) return;
    const int last = m.grid.ny + 1;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= last; ++j)
        each_fixed_field(m, w.rows, [j](auto& table, const auto& field, ChangedBy) { table.compare(field, j); });
    each_fixed_field(m, w.rows, [](auto& table, const auto& field, ChangedBy) { table.link(field); });
}

}  // namespace

void HCAL(Model& m, HcalStats& out, bool monitors) {
    HcalWork& work = m.hcal;
    for (RowSplit* s : work.splits()) s->fit(omp_get_max_threads());
    work.fit_cart_rows(omp_get_max_threads(), m.grid.nx);
    build_fixed_rows(m, work);
    const bool obstacle_nodes = any_obstacle_node(m);
    Flow& f = m.flow;
    const HcalConsts k{.dt = m.cond.dt, .hmin = m.ref.hmin, .dxi = m.grid.dxi, .det = m.grid.det};
    const int lmax = m.cond.lmax;
    double error = 0.0;
    int iter = 1;
    // One parallel region for the whole iteration: its passes meet at barriers instead of starting a region
    // each. Every thread sums the same row errors in the same order, so all leave the loop together.
#pragma omp parallel
    {
        double e = 0.0;
        int it = 1;
        for (; it <= lmax; ++it) {
            if (obstacle_nodes) {  // the faces closed along obstacles: the sweeps one after the other
                u_sweep(m, k);
                v_sweep(m, k);
                BOUND_UV(m, f.u, f.qu, f.v, f.qv);
                e = continuity_sweep(m, k, work, m.cond.alh);
            } else {
                e = fused_sweeps(m, k, work, m.cond.alh);
            }
            limit_dried_faces(m, work);
            if (m.ref.tol_h > e) break;
        }
        // the levels and fluxes the step ends with hold the water that flowed, none created or lost: every cell
        // takes the level of its final fluxes (the relaxed iterate lags behind them by (1 - alh) of the last
        // change, which at cells drying and wetting from one iteration to the next is not small), and a cell
        // left within hmin gives up the outflow it cannot supply
        continuity_sweep(m, k, work, 1.0);
        cut_outflow_of_dried_cells(m, work);
        limit_dried_faces(m, work);
#pragma omp master
        {
            iter = it;
            error = e;
        }
    }
    out.n_iter = iter;  // lmax + 1 when the loop ran out
    out.error = error;
    if (monitors) monitor_discharges(m, out);
    section_discharges(m, out, work);
    for (RowSplit* s : work.splits()) s->rebalance();
}

void HCAL_V(Model& m, double q_target, double qm, double hm) {
    if (!(qm > 0.0)) return;
    const double dh = 0.5 * (q_target / qm - 1.0) * hm;
    Flow& f = m.flow;
    const Field2D<double>& eta = m.bed.eta;
    const Field2D<int32_t>& obst = m.attr.obst;
    const double hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        if (obst(i, j) == 1) return;
        f.h(i, j) += dh;
        f.hs(i, j) = std::max(hmin, f.h(i, j) - eta(i, j));
    });
}

}  // namespace rivora::hydro

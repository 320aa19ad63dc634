// Depth iteration of a time step: face velocities from slope, friction, drag and curvature, then water levels
// from continuity, repeated with a relaxed level until the summed level change is below tol_h; section discharges.
// Keys: "dt", "alh", "lmax", "jrep", "i_qcal", "i_hanran", "j_qcal", "j_hanran", "DistType", "DryCond".
#include "hydro/hcal.hpp"

#include "core/periodic.hpp"
#include "core/stencil.hpp"
#include "hydro/boundary.hpp"
#include "hydro/flowvars.hpp"

namespace rivora::hydro {
namespace {

// xi-momentum at every inner u-face; writes u and qu of its own row only.
void u_sweep(Model& m, const HcalConsts& k) {
    Flow& f = m.flow;
    const Metrics& g = m.met;
    const Attributes& at = m.attr;
    const Field2D<double>& eta = m.bed.eta;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx - 1; ++i) {
            const auto& b = g.beta(i, j);
            const auto& a = g.alpha(i, j);
            const FaceInput in{
                .c = {.hs_a = f.hs(i, j), .hs_b = f.hs(i + 1, j), .h_a = f.h(i, j), .h_b = f.h(i + 1, j),
                      .eta_a = eta(i, j), .eta_b = eta(i + 1, j), .obst_a = at.obst(i, j) == 1,
                      .obst_b = at.obst(i + 1, j) == 1},
                .lo = {.hs1 = f.hs(i, j - 1), .hs2 = f.hs(i + 1, j - 1), .h1 = f.h(i, j - 1), .h2 = f.h(i + 1, j - 1),
                       .edge = j == 1},
                .hi = {.hs1 = f.hs(i, j + 1), .hs2 = f.hs(i + 1, j + 1), .h1 = f.h(i, j + 1), .h2 = f.h(i + 1, j + 1),
                       .edge = j == ny},
                .vel = f.u(i, j), .vel_old = f.u_old(i, j), .cross = stencil::uface_from_vfaces(f.v, i, j),
                .uxc_a = f.uxc(i, j), .uxc_b = f.uxc(i + 1, j), .uyc_a = f.uyc(i, j), .uyc_b = f.uyc(i + 1, j),
                .sn = at.sn_up(i, j), .cveg_a = at.cveg(i, j), .cveg_b = at.cveg(i + 1, j),
                .b_uu = b[0], .b_uv = b[1], .b_vv = b[2], .a_normal = a[0], .a_along = a[1],
                .sj_a = g.sj(i, j), .sj_b = g.sj(i + 1, j)};
            const FaceFlow r = u_face(in, k);
            f.u(i, j) = r.vel;
            f.qu(i, j) = r.flux;
        }
    }
}

// eta-momentum at every inner v-face, from the u just completed; writes v and qv of its own row only.
void v_sweep(Model& m, const HcalConsts& k) {
    Flow& f = m.flow;
    const Metrics& g = m.met;
    const Attributes& at = m.attr;
    const Field2D<double>& eta = m.bed.eta;
    const Field2D<double>& etmove = m.grid.etmove;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny - 1; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const auto& b = g.beta(i, j);
            const auto& a = g.alpha(i, j);
            const FaceInput in{
                .c = {.hs_a = f.hs(i, j), .hs_b = f.hs(i, j + 1), .h_a = f.h(i, j), .h_b = f.h(i, j + 1),
                      .eta_a = eta(i, j), .eta_b = eta(i, j + 1), .obst_a = at.obst(i, j) == 1,
                      .obst_b = at.obst(i, j + 1) == 1},
                .lo = {.hs1 = f.hs(i - 1, j), .hs2 = f.hs(i - 1, j + 1), .h1 = f.h(i - 1, j), .h2 = f.h(i - 1, j + 1),
                       .edge = i == 1},
                .hi = {.hs1 = f.hs(i + 1, j), .hs2 = f.hs(i + 1, j + 1), .h1 = f.h(i + 1, j), .h2 = f.h(i + 1, j + 1),
                       .edge = i == nx},
                .vel = f.v(i, j), .vel_old = f.v_old(i, j), .cross = stencil::vface_from_ufaces(f.u, i, j),
                .uxc_a = f.uxc(i, j), .uxc_b = f.uxc(i, j + 1), .uyc_a = f.uyc(i, j), .uyc_b = f.uyc(i, j + 1),
                .sn = at.sn_vp(i, j), .cveg_a = at.cveg(i, j), .cveg_b = at.cveg(i, j + 1),
                .b_uu = b[3], .b_uv = b[4], .b_vv = b[5], .a_normal = a[3], .a_along = a[2],
                .sj_a = g.sj(i, j), .sj_b = g.sj(i, j + 1)};
            const FaceFlow r = v_face(in, 0.5 * (etmove(i, j) + etmove(i - 1, j)), k);
            f.v(i, j) = r.vel;
            f.qv(i, j) = r.flux;
        }
    }
}

// Continuity in the cells i = 1..nx-1 (not obstacles, not open side cells whose depth is a boundary value),
// then the no-outflow limits on the faces of the cells that dried. Returns the summed level change.
// A face looks at both of its cells in a second pass, so a face between two dried cells ends at 0
// whatever the thread layout.
double continuity_sweep(Model& m, const HcalConsts& k, HcalWork& w) {
    Flow& f = m.flow;
    const Attributes& at = m.attr;
    const Field2D<double>& eta = m.bed.eta;
    const Field2D<double>& sj = m.met.sj;
    const double alh = m.cond.alh;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        double err = 0.0;
        int n_dried = 0;
        for (int i = 1; i <= nx - 1; ++i) {
            int dried = 0;
            if (at.obst(i, j) != 1 && !((j == 1 || j == ny) && at.open_side(i, j))) {
                const CellInput in{.h_old = f.h_old(i, j), .h = f.h(i, j), .hs = f.hs(i, j), .eta = eta(i, j),
                                   .sj = sj(i, j), .qu_w = f.qu(i - 1, j), .qu_e = f.qu(i, j), .qv_s = f.qv(i, j - 1),
                                   .qv_n = f.qv(i, j)};
                const CellLevel r = continuity_cell(in, alh, k);
                err += r.err;
                f.h(i, j) = r.h;
                f.hs(i, j) = r.hs;
                dried = r.dried ? 1 : 0;
                n_dried += dried;
            }
            w.dried(i, j) = dried;
        }
        w.row_sum[j] = err;
        w.row_dried[j] = n_dried;
    }

    // u-faces of row j and v-faces of line j (between rows j and j+1); the dried cell is on the low side
    // of face (i, j) and on the high side of face (i-1, j) or (i, j-1). Low side first, as in index order.
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j) {
        const bool here = j >= 1 && w.row_dried[j] > 0;
        const bool above = j + 1 <= ny && w.row_dried[j + 1] > 0;
        if (here) {
            for (int i = 0; i <= nx - 1; ++i) {
                if (i >= 1 && w.dried(i, j)) f.u(i, j) = std::min(f.u(i, j), 0.0);
                if (w.dried(i + 1, j)) f.u(i, j) = std::max(f.u(i, j), 0.0);
            }
        }
        if (here || above) {
            for (int i = 1; i <= nx; ++i) {
                if (here && w.dried(i, j)) f.v(i, j) = std::min(f.v(i, j), 0.0);
                if (above && w.dried(i, j + 1)) f.v(i, j) = std::max(f.v(i, j), 0.0);
            }
        }
    }

    double error = 0.0;
    for (int j = 1; j <= ny; ++j) error += w.row_sum[j];
    return error;
}

// Monitor discharges through the u-face line "i_hanran" (cells with "DryCond" = 0) and the v-face line "j_hanran".
void monitor_discharges(const Model& m, HcalStats& out) {
    const Conditions& c = m.cond;
    const Flow& f = m.flow;
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (c.i_qcal == 1) {
        const int ih = static_cast<int>(c.i_hanran);
        double q = 0.0;
        for (int j = 1; j <= ny; ++j)
            if (m.attr.dry_cond(ih, j) == 0) q += f.qu(ih, j) * m.grid.det;
        out.q_i = q;
    }
    if (c.j_qcal == 1) {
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
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx - 1; ++i)
            f.qface(i, j) = (f.u(i, j) / g.xi_r_up(i, j)) * (0.5 * (f.hs(i, j) + f.hs(i + 1, j))) * g.dn(i, j) *
                            g.sin_up(i, j);
        double depth = 0.0;
        for (int i = 1; i <= nx; ++i) depth += f.hs(i, j);
        w.row_sum[j] = depth;
    }
    std::vector<double>& qc = f.qc;
    for (int i = 1; i <= nx - 1; ++i) qc[i] = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i) qc[i] += f.qface(i, j);
    double qsum = 0.0;
    for (int i = 1; i <= nx - 1; ++i) qsum += qc[i];
    out.qm = nx > 1 ? qsum / (nx - 1) : 0.0;
    if (m.cond.jrep == 1) {
        periodic::copy_sections(qc, nx);
    } else {
        qc[nx] = qc[nx - 1];
    }
    double hsum = 0.0;
    for (int j = 1; j <= ny; ++j) hsum += w.row_sum[j];
    out.hm = hsum / (static_cast<double>(nx) * ny);
}

}  // namespace

void HCAL(Model& m, HcalStats& out, bool monitors) {
    HcalWork& work = m.hcal;
    Flow& f = m.flow;
    const HcalConsts k{.dt = m.cond.dt, .hmin = m.ref.hmin, .dxi = m.grid.dxi, .det = m.grid.det};
    const int lmax = m.cond.lmax;
    double error = 0.0;
    int iter = 1;
    for (; iter <= lmax; ++iter) {
        UVPCAL(m, f.u, f.v, f.up, f.vp, f.hs);
        UXUYCAL(m, f.up, f.vp, f.uxc, f.uyc);
        u_sweep(m, k);
        v_sweep(m, k);
        BOUND_U(m, f.u);
        BOUND_U(m, f.qu);
        BOUND_V(m, f.v);
        BOUND_V(m, f.qv);
        error = continuity_sweep(m, k, work);
        if (m.ref.tol_h > error) break;
    }
    out.n_iter = iter;  // lmax + 1 when the loop ran out
    out.error = error;
    if (monitors) monitor_discharges(m, out);
    section_discharges(m, out, work);
}

void HCAL_V(Model& m, double q_target, double qm, double hm) {
    if (!(qm > 0.0)) return;
    const double dh = 0.5 * (q_target / qm - 1.0) * hm;
    Flow& f = m.flow;
    const Field2D<double>& eta = m.bed.eta;
    const Field2D<int32_t>& obst = m.attr.obst;
    const double hmin = m.ref.hmin;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            if (obst(i, j) == 1) continue;
            f.h(i, j) += dh;
            f.hs(i, j) = std::max(hmin, f.h(i, j) - eta(i, j));
        }
    }
}

}  // namespace rivora::hydro

// Bedload of a uniform sediment: qb from the Shields number by "j_bedload", its direction from the near-bed
// velocity (depth-averaged plus secondary flow "snst" u h curv) minus a downslope term, and the Exner update.
// Keys: "j_bedload", "snst", "spec", "tantc", "j_bank", "bheight", "jrep", "j_conf", "dt" (margins, porosity: Sediment).
#include "sediment/bedload.hpp"

#include <algorithm>
#include <omp.h>
#include <utility>

#include "core/cell_loop.hpp"
#include "core/constants.hpp"
#include "core/periodic.hpp"
#include "core/row_split.hpp"
#include "core/stencil.hpp"

namespace rivora::sediment {
namespace {


bool reached(double eta, double top) { return eta >= top; }

// Cell rates and near-bed velocity components in physical units along xi and eta.
void cell_rates(Model& m) {
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    Sediment& s = m.sed;
    const Conditions& c = m.cond;
    const double hmin = m.ref.hmin, sg = c.spec * constants::g;
    const int nx = m.grid.nx, ny = m.grid.ny;
    split_rows(s.split_rates, 1, ny, [&](int j) {
        for (int i = 1; i <= nx; ++i) {
            const double vti = f.vti(i, j), hs = f.hs(i, j);
            if (std::abs(vti) < still_speed || hs < hmin) {
                s.qb_cell(i, j) = s.ubxi_cell(i, j) = s.ubet_cell(i, j) = 0.0;
                continue;
            }
            const double d = s.diam_cell(i, j);
            s.qb_cell(i, j) = bedload_rate(c.j_bedload, f.tausta(i, j), s.tsc_cell(i, j), std::sqrt(sg * (d * d * d)));
            const double cx = f.uxc(i, j) / vti, cy = f.uyc(i, j) / vti;
            const double us = c.snst * vti * hs * s.curv(i, j);  // secondary flow near the bed, to the left
            s.ubxi_cell(i, j) = (vti * (g.xi_x(i, j) * cx + g.xi_y(i, j) * cy) + us * (g.xi_y(i, j) * cx - g.xi_x(i, j) * cy)) /
                                ((g.xi_r(i, j) + g.xi_r(i, j - 1)) / 2);
            s.ubet_cell(i, j) = (vti * (g.et_x(i, j) * cx + g.et_y(i, j) * cy) + us * (g.et_y(i, j) * cx - g.et_x(i, j) * cy)) /
                                ((g.et_r(i, j) + g.et_r(i - 1, j)) / 2);
        }
    });
}

void xi_fluxes(Model& m) {
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    Sediment& s = m.sed;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi;
    const int nx = m.grid.nx, ny = m.grid.ny;
    split_rows(s.split_xi, 1, ny, [&](int j) {
        for (int i = 1; i <= nx - 1; ++i) {
            const double tau = stencil::uface_from_cells(f.tausta, i, j);
            const double speed = stencil::uface_from_cells(f.vti, i, j);
            const double q = stencil::uface_from_cells(s.qb_cell, i, j);
            const double ub = stencil::uface_from_cells(s.ubxi_cell, i, j);
            const double cs = stencil::uface_from_cells(g.cos_cell, i, j);
            const double gn = transverse_gradient(m, i, j);
            const double dir = speed < no_speed ? 0.0 : ub / speed;
            double flux = 0.0;
            if (!(tau < no_shear)) {
                const double slope = g.xi_r_up(i, j) * (eta(i + 1, j) - eta(i, j)) / dxi + g.et_r(i, j) * cs * gn;
                flux = face_flux(q, g.xi_r_up(i, j), dir, s.gam_cell(i, j), tau, slope, 1.0);
            }
            if (f.hs(i, j) <= hmin && flux > 0.0) flux = 0.0;
            if (f.hs(i + 1, j) <= hmin && flux < 0.0) flux = 0.0;
            s.qbxi(i, j) = flux;
        }
    });
}

// Face of the bank row j = 0 (side 0, cell row 1) or j = ny (side 1, cell row ny) at section i.
double bank_flux(const Model& m, int i, int side) {
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Sediment& s = m.sed;
    const Conditions& c = m.cond;
    const Field2D<double>& eta = m.bed.eta;
    const int ny = m.grid.ny, jc = side == 0 ? 1 : ny, jf = side == 0 ? 0 : ny;
    const double top = m.sec.bank_top[i][side];
    if (reached(eta(i, jc), top)) return 0.0;
    const double tau = f.tausta(i, jc);
    if (tau < no_shear) return 0.0;
    const double speed = f.vti(i, jc);
    const double dir = speed < no_speed ? 0.0 : s.ubet_cell(i, jc) / speed;
    const double mslope = (eta(i + 1, jc) - eta(i - 1, jc)) / (2 * m.grid.dxi);
    const double lslope = (side == 0 ? -c.tantc : c.tantc) / g.et_r_vp(i, jf);
    const double hb = std::min(c.bheight, std::max(0.0, top - eta(i, jc))) / c.bheight;
    const double slope = g.xi_r(i, jf) * g.cos_cell(i, jc) * mslope + g.et_r_vp(i, jf) * lslope;
    return face_flux(s.qb_cell(i, jc), g.et_r_vp(i, jf), dir, s.gam_cell(i, jc), tau, slope, hb);
}

void eta_fluxes(Model& m) {
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    Sediment& s = m.sed;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi, det = m.grid.det;
    const int nx = m.grid.nx, ny = m.grid.ny;
    split_rows(s.split_eta, 0, ny, [&](int j) {
        for (int i = 2; i <= nx - 1; ++i) {
            if (j == 0 || j == ny) {
                s.qbet(i, j) = bank_faces_erode(m, i) ? bank_flux(m, i, j == 0 ? 0 : 1) : 0.0;
                continue;
            }
            const double tau = stencil::vface_from_cells(f.tausta, i, j);
            const double speed = stencil::vface_from_cells(f.vti, i, j);
            const double q = stencil::vface_from_cells(s.qb_cell, i, j);
            const double ub = stencil::vface_from_cells(s.ubet_cell, i, j);
            const double cs = stencil::vface_from_cells(g.cos_cell, i, j);
            const double dir = speed < no_speed ? 0.0 : ub / speed;
            double flux = 0.0;
            if (!(tau < no_shear)) {
                const double ms = (eta(i + 1, j + 1) + eta(i + 1, j) - eta(i - 1, j) - eta(i - 1, j + 1)) / (4 * dxi);
                const double ls = (eta(i, j + 1) - eta(i, j)) / det;
                const double slope = g.xi_r(i, j) * cs * ms + g.et_r_vp(i, j) * ls;
                flux = face_flux(q, g.et_r_vp(i, j), dir, s.gam_cell(i, j), tau, slope, 1.0);
            }
            if (f.hs(i, j) <= hmin && flux > 0.0) flux = 0.0;
            if (f.hs(i, j + 1) <= hmin && flux < 0.0) flux = 0.0;
            s.qbet(i, j) = flux;
        }
    });
}

// End faces: the periodic copy when `repeat`, else the first and last u-faces and v-face columns copy their
// inner neighbours; a side tributary's inflow faces take the flux of the face inside the tributary.
void end_faces(Model& m, bool repeat) {
    Sediment& s = m.sed;
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (repeat) {
        periodic::copy_rows(s.qbxi, 1, ny, false);
        periodic::copy_rows(s.qbet, 0, ny, false);
    } else {
        for (int j = 1; j <= ny; ++j) {
            s.qbxi(0, j) = s.qbxi(1, j);
            s.qbxi(nx, j) = s.qbxi(nx - 1, j);
        }
        for (int j = 0; j <= ny; ++j) {
            s.qbet(1, j) = s.qbet(2, j);
            s.qbet(nx, j) = s.qbet(nx - 1, j);
        }
    }
    const int j_conf = m.cond.j_conf;
    if (j_conf == 2 || j_conf == 3) {
        const Confluence& t = m.cond.conf;
        for (int i = t.i1 + 1; i <= t.i2; ++i) s.qbet(i, t.j2) = s.qbet(i, t.j2 - t.s);
    }
}

// Obstacle cells pass nothing; a fixed-bed cell lets out only what its deposit above the initial bed holds:
// its leaving fluxes scale with the deposit over two grain diameters. A face leaves one cell only (by its sign),
// so each face looks at its upstream cell.
void limit_fluxes(Model& m) {
    Sediment& s = m.sed;
    const Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    auto factor = [&](int i, int j) {
        if (a.fix_movable(i, j) != 1) return 1.0;
        return cover_factor(m.bed.eta(i, j) - m.bed.eta0(i, j), s.diam_cell(i, j));
    };
    auto cell_on_grid = [&](int i, int j) { return i >= 1 && i <= nx && j >= 1 && j <= ny; };
    auto limit = [&](double& flux, int ia, int ja, int ib, int jb) {  // a on the low side, b on the high side
        const bool obst_a = cell_on_grid(ia, ja) && a.obst(ia, ja) == 1, obst_b = cell_on_grid(ib, jb) && a.obst(ib, jb) == 1;
        if (obst_a || obst_b) {
            flux = 0.0;
            return;
        }
        limit_leaving(flux, cell_on_grid(ia, ja) ? factor(ia, ja) : 1.0, cell_on_grid(ib, jb) ? factor(ib, jb) : 1.0);
    };
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j) {
        if (j >= 1)
            for (int i = 0; i <= nx; ++i) limit(s.qbxi(i, j), i, j, i + 1, j);
        for (int i = 0; i <= nx; ++i) limit(s.qbet(i, j), i, j, i, j + 1);
    }
}

}  // namespace

double transverse_gradient(const Model& m, int i, int j) {
    const Field2D<double>& eta = m.bed.eta;
    const int ny = m.grid.ny;
    const double det = m.grid.det;
    if (ny < 2) return 0.0;
    if (j > 1 && j < ny) return (eta(i, j + 1) + eta(i + 1, j + 1) - eta(i, j - 1) - eta(i + 1, j - 1)) / (4 * det);
    const int side = j == 1 ? 0 : 1;
    if (reached(eta(i, j), m.sec.bank_top[i][side]) || reached(eta(i + 1, j), m.sec.bank_top[i + 1][side])) return 0.0;
    if (j == 1) return (eta(i, 2) + eta(i + 1, 2) - eta(i, 1) - eta(i + 1, 1)) / (2 * det);
    return (eta(i, ny) + eta(i + 1, ny) - eta(i, ny - 1) - eta(i + 1, ny - 1)) / (2 * det);
}

void QBCAL(Model& m) {
    for (RowSplit* s : m.sed.splits()) s->fit(omp_get_max_threads());
    cell_rates(m);
    xi_fluxes(m);
    eta_fluxes(m);
    end_faces(m, periodic::active(m.cond.jrep, m.grid.nx));
    limit_fluxes(m);
    end_faces(m, false);  // once more from the limited fluxes; a periodic bed update repeats its ends anyway
    for (RowSplit* s : m.sed.splits()) s->rebalance();
}

void fixed_end_rows(int nx, int ny, Field2D<double>& dz) {
    for (int j = 1; j <= ny; ++j) fixed_end_rows_at(nx, j, dz);
}

namespace {
// Line of the channel cells just inside a side tributary's inflow edge (0 .. ny + 1), -1 without one.
int inflow_edge_line(const Model& m) {
    const int j_conf = m.cond.j_conf;
    if (j_conf != 2 && j_conf != 3) return -1;
    return j_conf == 2 ? m.cond.conf.j2 : m.cond.conf.j2 + 1;
}
}  // namespace

void fix_inflow_edge_at(const Model& m, int j, Field2D<double>& dz) {
    if (j != inflow_edge_line(m)) return;
    for (int i = m.cond.conf.i1 + 1; i <= m.cond.conf.i2; ++i) dz(i, j) = 0.0;
}

void fix_inflow_edge(const Model& m, Field2D<double>& dz) {
    if (const int jc = inflow_edge_line(m); jc >= 0) fix_inflow_edge_at(m, jc, dz);
}

void end_rows(const Model& m, Field2D<double>& dz) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (periodic::active(m.cond.jrep, nx))
        periodic::copy_rows(dz, 1, ny, true);
    else
        fixed_end_rows(nx, ny, dz);
    fix_inflow_edge(m, dz);
}

namespace {

// Exner change of the step: dzb from the divergence of the bedload fluxes over 1 - porosity.
void bedload_change(Model& m) {
    Sediment& s = m.sed;
    const Field2D<double>& sj = m.met.sj;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det, pf = s.porosity_factor;
    each_cell(m, [&](int i, int j) { s.dzb(i, j) = exner_change(s.qbxi, s.qbet, sj, i, j, dt, dxi, det, pf); });
}

// The change dzb into the bed: end rows, then bed and depth of every open cell that changes (the level held
// unless a deposit reaches within hmin of it), then the periodic ghost columns.
void settle_bed_change(Model& m) {
    Sediment& s = m.sed;
    const double hmin = m.ref.hmin;
    const int nx = m.grid.nx, ny = m.grid.ny;
    end_rows(m, s.dzb);

    Flow& f = m.flow;
    Field2D<double>& eta = m.bed.eta;
    each_cell(m, [&](int i, int j) {
        if (m.attr.obst(i, j) == 1 || s.dzb(i, j) == 0.0) return;
        move_bed_under_surface(f.h(i, j), hmin, eta(i, j) + s.dzb(i, j), eta(i, j), f.hs(i, j));
    });

    // periodic ghost columns: depth of the partner, bed change of the partner on the own initial bed
    if (periodic::active(m.cond.jrep, nx)) {
        const std::pair<int, int> ends[] = {{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}, {nx + 1, 4}};
        for (int j = 1; j <= ny; ++j)
            for (const auto& [to, from] : ends) {
                f.hs(to, j) = f.hs(from, j);
                eta(to, j) = m.bed.eta0(to, j) + (eta(from, j) - m.bed.eta0(from, j));
                f.h(to, j) = eta(to, j) + f.hs(to, j);
            }
    }
}

}  // namespace

void ETACAL(Model& m) {
    bedload_change(m);
    settle_bed_change(m);
}

void ETACAL_S(Model& m) {
    bedload_change(m);
    Sediment& s = m.sed;
    const Field2D<double>&eta = m.bed.eta, &eta0 = m.bed.eta0;
    const double dt = m.cond.dt, pf = s.porosity_factor;
    // settling onto the bed less pick-up from it; a fixed bed erodes no further than its initial level
    each_cell(m, [&](int i, int j) {
        s.dzb(i, j) -= dt * pf * (s.qsu(i, j) - s.wf_cell(i, j) * s.cb(i, j));
        if (m.attr.fix_movable(i, j) == 1) s.dzb(i, j) = std::max(s.dzb(i, j), std::min(0.0, eta0(i, j) - eta(i, j)));
    });
    settle_bed_change(m);
}

}  // namespace rivora::sediment

// Bedload per grain class: cell rates fe 17 sqrt(s g dk^3) ts^1.5 (1 - tsc/ts)(1 - u*c/u*), face fluxes taken from
// the upstream cell of the face's direction (direction cosine less the downslope term), none out of a dry cell
// or a cell without that class, none through obstacle faces, out of a fixed bed only what has deposited on it.
// Keys: "snst", "spec", "tantc", "j_bank", "bheight", "jrep" (the bank margins from Sediment).
#include "mixsize/qbmix.hpp"

#include <algorithm>
#include <cmath>

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"
#include "core/stencil.hpp"
#include "sediment/bedload.hpp"

namespace rivora::mixsize {

namespace {

// Scaled near-bed direction and the class Shields numbers and rates of every cell.
void cell_rates(Model& m) {
    MixSize& x = m.mix;
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const double hmin = m.ref.hmin, spec = m.cond.spec, snst = m.cond.snst, sg = spec * constants::g;
    each_cell(m, [&](int i, int j) {
        const double vti = f.vti(i, j), hs = f.hs(i, j), usta = f.usta(i, j);
        const bool moving = !(vti < still_speed || hs < hmin);
        if (moving) {
            const double cx = f.uxc(i, j) / vti, cy = f.uyc(i, j) / vti, a = snst * hs * m.sed.curv(i, j);
            const double bx = cx - a * cy, by = cy + a * cx;  // near-bed direction turned by the secondary flow
            x.bxi(i, j) = vti * (g.xi_x(i, j) * bx + g.xi_y(i, j) * by) / ((g.xi_r(i, j - 1) + g.xi_r(i, j)) / 2);
            x.bet(i, j) = vti * (g.et_x(i, j) * bx + g.et_y(i, j) * by) / ((g.et_r(i - 1, j) + g.et_r(i, j)) / 2);
        } else {
            x.bxi(i, j) = x.bet(i, j) = 0.0;
        }
        const double dm = x.dm_cell(i, j), tscm = x.tscm(i, j);
        for (int k = 0; k < x.nk; ++k) {
            const double dk = x.dk[k];
            const double ts = usta * usta / (sg * dk), tsc = hiding_tsc(tscm, dk, dm);
            x.tsk[k](i, j) = ts;
            x.tsck[k](i, j) = tsc;
            x.qbk[k](i, j) = moving ? x.fe[k](i, j) * sediment::bedload_rate(1, ts, tsc, std::sqrt(sg * (dk * dk * dk))) : 0.0;
        }
    });
}

// The dry and absent-class rules of a face between cells a (low side) and b (high side).
double face_rules(double flux, double hs_a, double hs_b, double fe_a, double fe_b, double hmin) {
    if (flux > 0.0 && (hs_a <= hmin || fe_a <= 0.0)) return 0.0;
    if (flux < 0.0 && (hs_b <= hmin || fe_b <= 0.0)) return 0.0;
    return flux;
}

void xi_fluxes(Model& m) {
    MixSize& x = m.mix;
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi, c0 = m.sed.slope_factor_mix;
    each_in(box::inner_ufaces(m.grid), [&](int i, int j) {
        const double speed = stencil::uface_from_cells(f.vti, i, j);
        const double cu = speed < no_speed ? 0.0 : stencil::uface_from_cells(x.bxi, i, j) / speed;
        const double su = g.xi_r_up(i, j) * (eta(i + 1, j) - eta(i, j)) / dxi +
                          g.et_r(i, j) * stencil::uface_from_cells(g.cos_cell, i, j) * sediment::transverse_gradient(m, i, j);
        for (int k = 0; k < x.nk; ++k) {
            const double tc = stencil::uface_from_cells(x.tsck[k], i, j), ts = stencil::uface_from_cells(x.tsk[k], i, j);
            double flux = 0.0;
            if (!(tc > ts)) {
                const double G = (cu - std::sqrt(tc / ts) * c0 * su) * g.xi_r_up(i, j);
                flux = (G > 0.0 ? x.qbk[k](i, j) : x.qbk[k](i + 1, j)) * G;
            }
            x.qbk_up[k](i, j) = face_rules(flux, f.hs(i, j), f.hs(i + 1, j), x.fe[k](i, j), x.fe[k](i + 1, j), hmin);
        }
    });
}

// Bank face of row j = 0 (cell row 1) or j = ny (cell row ny) at section i: only the bank cell moves sediment,
// towards a bank slope of "tantc", scaled by the bank height left above the cell's bed.
void bank_face(Model& m, int i, int j) {
    MixSize& x = m.mix;
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const Conditions& c = m.cond;
    const int ny = m.grid.ny, jc = j == 0 ? 1 : ny;
    const double top = m.sec.bank_top[i][j == 0 ? 0 : 1], bed = eta(i, jc);
    if (top <= bed) {
        for (int k = 0; k < x.nk; ++k) x.qbk_vp[k](i, j) = 0.0;
        return;
    }
    const double speed = f.vti(i, jc);
    const double cv = speed < no_speed ? 0.0 : x.bet(i, jc) / speed;
    const double along = (eta(i + 1, jc) - eta(i - 1, jc)) / (2 * m.grid.dxi);
    const double sv = g.cos_cell(i, jc) * g.xi_r(i, j) * along + (j == 0 ? -c.tantc : c.tantc);
    const double r = std::min(c.bheight, std::max(0.0, top - bed)) / c.bheight;
    const double hmin = m.ref.hmin, c0 = m.sed.slope_factor_mix;
    for (int k = 0; k < x.nk; ++k) {
        const double ts = x.tsk[k](i, jc), tc = x.tsck[k](i, jc);
        double flux = 0.0;
        if (!(ts < tc)) flux = x.qbk[k](i, jc) * ((cv - std::sqrt(tc / ts) * c0 * sv) * g.et_r_vp(i, j) * r);
        // the ghost rows hold no sediment: nothing enters through a bank face
        x.qbk_vp[k](i, j) = face_rules(flux, f.hs(i, j), f.hs(i, j + 1), x.fe[k](i, j), x.fe[k](i, j + 1), hmin);
    }
}

void eta_fluxes(Model& m) {
    MixSize& x = m.mix;
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi, det = m.grid.det, c0 = m.sed.slope_factor_mix;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            if (j == 0 || j == ny) {
                if (sediment::bank_faces_erode(m, i))
                    bank_face(m, i, j);
                else
                    for (int k = 0; k < x.nk; ++k) x.qbk_vp[k](i, j) = 0.0;
                continue;
            }
            const double speed = stencil::vface_from_cells(f.vti, i, j);
            const double cv = speed < no_speed ? 0.0 : stencil::vface_from_cells(x.bet, i, j) / speed;
            const double along = (eta(i + 1, j) + eta(i + 1, j + 1) - eta(i - 1, j) - eta(i - 1, j + 1)) / (4 * dxi);
            const double across = (eta(i, j + 1) - eta(i, j)) / det;
            const double sv = stencil::vface_from_cells(g.cos_cell, i, j) * g.xi_r(i, j) * along + g.et_r_vp(i, j) * across;
            for (int k = 0; k < x.nk; ++k) {
                const double ts = stencil::vface_from_cells(x.tsk[k], i, j), tc = stencil::vface_from_cells(x.tsck[k], i, j);
                double flux = 0.0;
                if (!(ts < tc)) {
                    const double X = (cv - std::sqrt(tc / ts) * c0 * sv) * g.et_r_vp(i, j);
                    flux = (X > 0.0 ? x.qbk[k](i, j) : x.qbk[k](i, j + 1)) * X;
                }
                x.qbk_vp[k](i, j) = face_rules(flux, f.hs(i, j), f.hs(i, j + 1), x.fe[k](i, j), x.fe[k](i, j + 1), hmin);
            }
        }
}

// End faces (periodic copies, or the first and last faces copying their inner neighbours), then no flux
// through any face of an obstacle cell.
void end_and_obstacle_faces(Model& m) {
    MixSize& x = m.mix;
    const Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const bool repeat = periodic::active(m.cond.jrep, nx);
    for (int k = 0; k < x.nk; ++k) {
        Field2D<double>&up = x.qbk_up[k], &vp = x.qbk_vp[k];
        if (repeat) {
            periodic::copy_rows(up, 1, ny, false);
            periodic::copy_rows(vp, 0, ny, false);
            continue;
        }
        for (int j = 1; j <= ny; ++j) {
            up(0, j) = up(1, j);
            up(nx, j) = up(nx - 1, j);
        }
        for (int j = 0; j <= ny; ++j) {
            vp(1, j) = vp(2, j);
            vp(nx, j) = vp(nx - 1, j);
        }
    }
    auto obstacle = [&](int i, int j) { return i >= 1 && i <= nx && j >= 1 && j <= ny && a.obst(i, j) == 1; };
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const bool closed_u = j >= 1 && (obstacle(i, j) || obstacle(i + 1, j));
            const bool closed_v = i >= 1 && (obstacle(i, j) || obstacle(i, j + 1));
            for (int k = 0; k < x.nk; ++k) {
                if (closed_u) x.qbk_up[k](i, j) = 0.0;
                if (closed_v) x.qbk_vp[k](i, j) = 0.0;
            }
        }
}

// A fixed-bed cell lets out only what its deposit above the initial bed holds, as on a uniform bed: every class
// leaving it scales with the deposit over two of its mean grain diameters (none below cover_floor grains). A
// face leaves one cell only (by its sign), so each face looks at the cell its flux leaves.
void limit_fixed_bed(Model& m) {
    MixSize& x = m.mix;
    const Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    auto factor = [&](int i, int j) {
        if (i < 1 || i > nx || j < 1 || j > ny || a.fix_movable(i, j) != 1) return 1.0;
        return sediment::cover_factor(m.bed.eta(i, j) - m.bed.eta0(i, j), x.dm_cell(i, j));
    };
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double here = factor(i, j), east = factor(i + 1, j), north = factor(i, j + 1);
            if (here == 1.0 && east == 1.0 && north == 1.0) continue;
            for (int k = 0; k < x.nk; ++k) {
                if (j >= 1) sediment::limit_leaving(x.qbk_up[k](i, j), here, east);
                sediment::limit_leaving(x.qbk_vp[k](i, j), here, north);
            }
        }
}

}  // namespace

void QBMIX(Model& m) {
    cell_rates(m);
    xi_fluxes(m);
    eta_fluxes(m);
    end_and_obstacle_faces(m);
    limit_fixed_bed(m);
}

}  // namespace rivora::mixsize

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

// What the class rates and the bank faces read besides the layer column: the grid and its metrics, the flow, the
// bed, the sections' bank tops, the streamline curvature and the values of the step. Formed once a call.
struct FluxInputs {
    const Grid& grid;
    const Metrics& met;
    const Flow& flow;
    double hmin;  // Reference::hmin: a cell this shallow is dry
    const Bed& bed;
    const Sections& sec;
    const Field2D<double>& curv;        // Sediment::curv
    double spec, snst, tantc, bheight;  // "spec", "snst", "tantc", "bheight"
    double c0;                          // Sediment::slope_factor_mix
};

FluxInputs flux_inputs(const Model& m) {
    return {m.grid,      m.met,       m.flow,        m.ref.hmin,     m.bed, m.sec, m.sed.curv,
            m.cond.spec, m.cond.snst, m.cond.tantc, m.cond.bheight, m.sed.slope_factor_mix};
}

// Scaled near-bed direction and the class Shields numbers and rates of every cell.
void cell_rates(const FluxInputs& in, MixSize& x) {
    const Flow& f = in.flow;
    const Metrics& g = in.met;
    const double hmin = in.hmin, spec = in.spec, snst = in.snst, sg = spec * constants::g;
    each_cell(in.grid, [&](int i, int j) {
        const double vti = f.vti(i, j), hs = f.hs(i, j), usta = f.usta(i, j);
        const bool moving = !(vti < still_speed || hs < hmin);
        if (moving) {
            const double cx = f.uxc(i, j) / vti, cy = f.uyc(i, j) / vti, a = snst * hs * in.curv(i, j);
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
            x.qbk[k](i, j) = moving ? x.fe[k](i, j) * sediment::bedload_rate(BedloadFormula::ashida_michiue, ts, tsc, std::sqrt(sg * (dk * dk * dk))) : 0.0;
        }
    });
}

// The dry and absent-class rules of a face between cells a (low side) and b (high side).
double face_rules(double flux, double hs_a, double hs_b, double fe_a, double fe_b, double hmin) {
    if (flux > 0.0 && (hs_a <= hmin || fe_a <= 0.0)) return 0.0;
    if (flux < 0.0 && (hs_b <= hmin || fe_b <= 0.0)) return 0.0;
    return flux;
}

// Reads the Model for the sediment routine it calls; writes the class fluxes only.
void xi_fluxes(const Model& m, MixSize& x) {
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi, c0 = m.sed.slope_factor_mix;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i) {
            const double speed = stencil::uface_from_cells(f.vti, i, j);
            const double cu = speed < no_speed ? 0.0 : stencil::uface_from_cells(x.bxi, i, j) / speed;
            const double su = g.xi_r_up(i, j) * (eta(i + 1, j) - eta(i, j)) / dxi +
                              g.et_r(i, j) * stencil::uface_from_cells(g.cos_cell, i, j) * sediment::transverse_gradient(m.grid, m.sec, m.bed, i, j);
            for (int k = 0; k < x.nk; ++k) {
                const double tc = stencil::uface_from_cells(x.tsck[k], i, j), ts = stencil::uface_from_cells(x.tsk[k], i, j);
                double flux = 0.0;
                if (!(tc > ts)) {
                    const double G = (cu - std::sqrt(tc / ts) * c0 * su) * g.xi_r_up(i, j);
                    flux = (G > 0.0 ? x.qbk[k](i, j) : x.qbk[k](i + 1, j)) * G;
                }
                x.qbk_up[k](i, j) = face_rules(flux, f.hs(i, j), f.hs(i + 1, j), x.fe[k](i, j), x.fe[k](i + 1, j), hmin);
            }
        }
}

// Bank face of row j = 0 (cell row 1) or j = ny (cell row ny) at section i: only the bank cell moves sediment,
// towards a bank slope of "tantc", scaled by the bank height left above the cell's bed.
void bank_face(const FluxInputs& in, MixSize& x, int i, int j) {
    const Flow& f = in.flow;
    const Metrics& g = in.met;
    const Field2D<double>& eta = in.bed.eta;
    const int ny = in.grid.ny, jc = j == 0 ? 1 : ny;
    const double top = in.sec.bank_top[i][j == 0 ? 0 : 1], bed = eta(i, jc);
    if (top <= bed) {
        for (int k = 0; k < x.nk; ++k) x.qbk_vp[k](i, j) = 0.0;
        return;
    }
    const double speed = f.vti(i, jc);
    const double cv = speed < no_speed ? 0.0 : x.bet(i, jc) / speed;
    const double along = (eta(i + 1, jc) - eta(i - 1, jc)) / (2 * in.grid.dxi);
    const double sv = g.cos_cell(i, jc) * g.xi_r(i, j) * along + (j == 0 ? -in.tantc : in.tantc);
    const double r = std::min(in.bheight, std::max(0.0, top - bed)) / in.bheight;
    const double hmin = in.hmin, c0 = in.c0;
    for (int k = 0; k < x.nk; ++k) {
        const double ts = x.tsk[k](i, jc), tc = x.tsck[k](i, jc);
        double flux = 0.0;
        if (!(ts < tc)) flux = x.qbk[k](i, jc) * ((cv - std::sqrt(tc / ts) * c0 * sv) * g.et_r_vp(i, j) * r);
        // the ghost rows hold no sediment: nothing enters through a bank face
        x.qbk_vp[k](i, j) = face_rules(flux, f.hs(i, j), f.hs(i, j + 1), x.fe[k](i, j), x.fe[k](i, j + 1), hmin);
    }
}

// Reads the Model for the sediment routine it calls; writes the class fluxes only.
void eta_fluxes(const Model& m, MixSize& x) {
    const FluxInputs in = flux_inputs(m);
    const Flow& f = m.flow;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin, dxi = m.grid.dxi, det = m.grid.det, c0 = m.sed.slope_factor_mix;
    const int nx = m.grid.nx, ny = m.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            if (j == 0 || j == ny) {
                if (sediment::bank_faces_erode(m.on, m.grid, m.sed, i))
                    bank_face(in, x, i, j);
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
void end_and_obstacle_faces(const Grid& grid, const Switches& on, const Attributes& a, MixSize& x) {
    const int nx = grid.nx, ny = grid.ny;
    const bool repeat = periodic::active(on, nx);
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
void limit_fixed_bed(const Grid& grid, const Attributes& a, const Bed& bed, MixSize& x) {
    const int nx = grid.nx, ny = grid.ny;
    auto factor = [&](int i, int j) {
        if (i < 1 || i > nx || j < 1 || j > ny || a.fix_movable(i, j) != 1) return 1.0;
        return sediment::cover_factor(bed.eta(i, j) - bed.eta0(i, j), x.dm_cell(i, j));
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
    MixSize& x = m.mix;
    cell_rates(flux_inputs(m), x);
    xi_fluxes(m, x);
    eta_fluxes(m, x);
    end_and_obstacle_faces(m.grid, m.on, m.attr, x);
    limit_fixed_bed(m.grid, m.attr, m.bed, x);
}

}  // namespace rivora::mixsize

// Eddy viscosity and turbulence: zero-equation and k-epsilon viscosity, production terms, wall distance and y+,
// wall values and the source-term steps of k and epsilon. Every sweep writes only its own cell or node.
// Keys: "jrep", "dt"; "rho" is not used (see turbulence.hpp).
#include "hydro/turbulence.hpp"

#include <algorithm>

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"
#include "core/stencil.hpp"

namespace rivora::hydro {

namespace {

// A cell that holds k and epsilon: deeper than hmin and not an obstacle.
bool wet(const Model& m, int i, int j) { return m.flow.hs(i, j) > m.ref.hmin && m.attr.obst(i, j) != 1; }

// Node (i, j), i = 1..nx-1, j = 1..ny-1: 0 at an obstacle node, else the mean of its four cells.
void interior_nodes(const Model& m, const Field2D<double>& cell, Field2D<double>& node) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Field2D<int32_t>& obst_node = m.attr.obst_node;
    each_in(box::inner_nodes(m.grid), [&](int i, int j) {
        node(i, j) = obst_node(i, j) == 1 ? 0.0 : stencil::node_from_cells(cell, i, j, nx, ny);
    });
}

// Cell (i, j) lies between nodes i-1 and i, j-1 and j, so i and j must be at least 1. A single
// obstacle corner is enough to return true, even when the cell itself is open.
bool any_corner_obstacle(const Field2D<int32_t>& obst_node, int i, int j) {
    return obst_node(i - 1, j - 1) == 1 || obst_node(i, j - 1) == 1 || obst_node(i - 1, j) == 1 ||
           obst_node(i, j) == 1;
}

}  // namespace

void production_coefficients(Model& m) {
    const Reference& r = m.ref;
    Turbulence& t = m.turb;
    const double n_ref = m.attr.sn(m.grid.nx, m.grid.jc);
    double ratio = 0.0, inverse = 0.0;  // U0 / u*0 and u*0 / U0
    // Both reference values must be positive because each divides the other. For example, u0 = 1
    // and usta0 = 0.05 give ratio 20 and inverse 0.05.
    if (r.usta0 > 0.0 && r.u0 > 0.0) {
        ratio = r.u0 / r.usta0;
        inverse = r.usta0 / r.u0;
    } else if (r.hs0 > 0.0 && n_ref > 0.0) {
        ratio = std::pow(r.hs0, 1.0 / 6.0) / (n_ref * std::sqrt(constants::g));
        inverse = 1.0 / ratio;
    }
    t.ckp = ratio;
    // The power equals inverse^1.5, about 0.0112 for inverse 0.05. With ratio 0, inverse is also
    // still 0 and the quotient would divide by zero, hence the separate branch.
    t.cep = ratio > 0.0
                ? std::sqrt(constants::cmu) * constants::c2e * constants::pkv_factor / std::pow(inverse * inverse, 0.75)
                : 0.0;
}

void YPCAL_INI(Model& m) {
    const int ny = m.grid.ny;
    const Field2D<double>&x = m.grid.x, &y = m.grid.y;
    Field2D<double>& yp = m.turb.yp;
    each_cell(m, [&](int i, int j) {
        if (m.attr.obst(i, j) == 1) {
            yp(i, j) = 0.0;
            return;
        }
        const double xc = 0.25 * (x(i - 1, j - 1) + x(i, j - 1) + x(i - 1, j) + x(i, j));
        const double yc = 0.25 * (y(i - 1, j - 1) + y(i, j - 1) + y(i - 1, j) + y(i, j));
        // The starting value is also a cap: a bank midpoint farther away than this leaves it
        // unchanged.
        double d = no_wall;
        // Only the two outer node rows count as walls; an obstacle inside the channel does not
        // shorten the distance.
        for (int jb : {0, ny}) {
            const double dx = 0.5 * (x(i - 1, jb) + x(i, jb)) - xc;
            const double dy = 0.5 * (y(i - 1, jb) + y(i, jb)) - yc;
            d = std::min(d, std::sqrt(dx * dx + dy * dy));
        }
        yp(i, j) = d;
    });
}

// Needs yp from YPCAL_INI and the current usta. NUTKE and KEWALL choose their branches by the
// yplus formed here, so it has to be up to date before they run.
void YPCAL(Model& m, double viscosity) {
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        t.yplus(i, j) = m.attr.obst(i, j) == 1 ? 0.0 : t.yp(i, j) * m.flow.usta(i, j) / viscosity;
    });
}

void PHKECAL(Model& m, double ckp, double cep) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double dxi = m.grid.dxi, det = m.grid.det, hmin = m.ref.hmin;
    const Flow& f = m.flow;
    const Field2D<double>&u = f.u_old, &v = f.v_old, &xr = m.met.xi_r_up, &er = m.met.et_r_vp;
    Turbulence& t = m.turb;
#pragma omp parallel for schedule(static)
    // The outer ring is left out because the cross differences below read the neighbours on both
    // sides. The loop reads snu and the old velocities but writes neither, so rows can run in
    // parallel.
    for (int j = 2; j <= ny - 1; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            const double hs = f.hs(i, j);
            // A depth equal to hmin counts as dry here, as in wet(). The test also comes before
            // the bed terms, which divide by the depth.
            if (hmin >= hs || any_corner_obstacle(m.attr.obst_node, i, j)) {
                t.strain2(i, j) = t.pk(i, j) = t.pkv(i, j) = t.pev(i, j) = 0.0;
                continue;
            }
            // Sums of two face values, not means; the missing factor 0.5 cancels because only
            // their ratios are used.
            const double xi_r2 = xr(i, j) + xr(i - 1, j), et_r2 = er(i, j) + er(i, j - 1);
            const double sa = (u(i, j) - u(i - 1, j)) / dxi;
            const double sb = (v(i, j) - v(i, j - 1)) / det;
            // Mean v of column i+1 minus that of column i-1, over two spacings. With 0.3 and 0.1
            // m/s and dxi = 0.1 the difference quotient is 0.2 / 0.2 = 1, before the metric ratio.
            const double sc =
                xi_r2 / et_r2 * 0.5 * (v(i + 1, j) + v(i + 1, j - 1) - v(i - 1, j) - v(i - 1, j - 1)) / (2.0 * dxi);
            const double sd =
                et_r2 / xi_r2 * 0.5 * (u(i, j + 1) + u(i - 1, j + 1) - u(i, j - 1) - u(i - 1, j - 1)) / (2.0 * det);
            const double s2 = strain_rate2(sa, sb, sc, sd);
            t.strain2(i, j) = s2;
            t.pk(i, j) = t.snu(i, j) * s2;
            t.pkv(i, j) = bed_production_k(ckp, f.usta(i, j), hs);
            t.pev(i, j) = bed_production_eps(cep, f.usta(i, j), hs);
        }
}

// Runs after PHKECAL, since the end columns are copied from interior columns computed there.
void BOUND_PK(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (!periodic::active(m.on, nx)) return;
    Turbulence& t = m.turb;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (auto* f : {&t.strain2, &t.pk, &t.pkv, &t.pev}) periodic::copy_row(*f, j, true);
}

void SNUCAL(Model& m, double viscosity) {
    const double hmin = m.ref.hmin;
    const Flow& f = m.flow;
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        t.snu(i, j) =
            zero_equation_viscosity(f.usta(i, j), f.hs(i, j), f.re(i, j), hmin, viscosity, m.attr.obst(i, j) == 1);
    });
    // The node means read the new cell values, so they follow the cell loop.
    interior_nodes(m, t.snu, t.snu_node);
}

void NUTKE(Model& m, double viscosity) {
    const double hmin = m.ref.hmin;
    const Flow& f = m.flow;
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        t.nut_ke(i, j) = ke_viscosity(t.tke_old(i, j), t.eps_old(i, j), f.hs(i, j), f.re(i, j), t.yplus(i, j), hmin,
                                      constants::cmu, viscosity, m.attr.obst(i, j) == 1);
    });
    interior_nodes(m, t.nut_ke, t.nut_ke_node);
}

// Needs NUTKE first. Cells and nodes are replaced together so that both hold the same viscosity,
// and the next PHKECAL forms pk from it.
void use_ke_viscosity(Model& m) {
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) { t.snu(i, j) = t.nut_ke(i, j); });
    each_in(box::inner_nodes(m.grid), [&](int i, int j) { t.snu_node(i, j) = t.nut_ke_node(i, j); });
}

// TKECAL and EPSCAL read only the old k and epsilon and write the new ones, so their order does
// not affect the result.
void TKECAL(Model& m) {
    const double dt = m.cond.dt;
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        t.tke(i, j) = tke_step(t.tke_old(i, j), t.eps_old(i, j), t.pk(i, j), t.pkv(i, j), dt, wet(m, i, j));
    });
}

void EPSCAL(Model& m, double c1, double c2) {
    const double dt = m.cond.dt;
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        t.eps(i, j) = eps_step(t.eps_old(i, j), t.tke_old(i, j), t.pk(i, j), t.pev(i, j), c1, c2, dt, wet(m, i, j));
    });
}

// Overwrites tke and eps in place, so it must follow TKECAL and EPSCAL, which would otherwise
// replace the wall values.
void KEWALL(Model& m, double cmu) {
    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) {
        // An obstacle cell has yplus 0 and gets zeros before the division by yp, which is 0 there.
        // For yplus = 60, usta = 0.05 and cmu = 0.09, k becomes 0.0025 / 0.3, about 0.0083.
        const KeValues w = wall_values(t.tke(i, j), t.eps(i, j), t.yplus(i, j), t.yp(i, j), m.flow.usta(i, j), cmu);
        t.tke(i, j) = w.tke;
        t.eps(i, j) = w.eps;
    });
}

}  // namespace rivora::hydro

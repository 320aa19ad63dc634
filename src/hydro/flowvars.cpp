// Flow-variable conversions: cell and node velocities, node vorticity, node depth and bed, bed shear.
// Face velocities are averaged to cells or nodes and turned Cartesian by the local metrics; vorticity is
// dv_n/ds - du_s/dn from face differences; shear follows Manning. Keys: "jrep", "spec", "diam_t", "j_mix".
#include "hydro/flowvars.hpp"

#include <algorithm>

#include "core/cell_loop.hpp"
#include "core/cell_to_node.hpp"
#include "core/periodic.hpp"
#include "core/stencil.hpp"
#include "core/vector_math.hpp"
#include "geometry/gcoefs.hpp"

namespace rivora::hydro {

namespace {

// Cell velocities of row j, i = 1..nx: contravariant from the faces (zero in a cell no deeper than hmin),
// then Cartesian through the cell metrics; the contravariant ones are stored only `with_contravariant`.
template <bool with_contravariant>
[[gnu::always_inline]] inline void cell_velocity_row(const Model& m, Flow& f, int j, const CellMetricRows& g,
                                                     Row<double> uxc, Row<double> uyc) {
    const double hmin = m.ref.hmin;
    const Row<const double> u = f.u.row(j), v = f.v.row(j), v_lo = f.v.row(j - 1), hs = f.hs.row(j);
    const Row<const double> xi_x = g.xi_x, xi_y = g.xi_y, et_x = g.et_x, et_y = g.et_y, sj = g.sj;
    const Row<double> up = f.up.row(j), vp = f.vp.row(j);
#pragma omp simd
    for (int i = 1; i <= m.grid.nx; ++i) {
        const bool dry = hmin >= hs[i];
        const double cu = dry ? 0.0 : 0.5 * (u[i] + u[i - 1]);
        const double cv = dry ? 0.0 : 0.5 * (v[i] + v_lo[i]);
        if constexpr (with_contravariant) {
            up[i] = cu;
            vp[i] = cv;
        }
        const Vec2 c = cartesian_velocity(cu, cv, xi_x[i], xi_y[i], et_x[i], et_y[i], sj[i]);
        uxc[i] = c.x;
        uyc[i] = c.y;
    }
}

[[gnu::target_clones("avx2", "default")]] void all_cell_velocities_row(const Model& m, Flow& f, int j) {
    const Metrics& g = m.met;
    cell_velocity_row<true>(m, f, j, {g.xi_x.row(j), g.xi_y.row(j), g.et_x.row(j), g.et_y.row(j), g.sj.row(j)},
                            f.uxc.row(j), f.uyc.row(j));
}
}  // namespace

[[gnu::target_clones("avx2", "default")]] void cartesian_cell_velocities_row(const Model& m, Flow& f, int j,
                                                                           const CellMetricRows& g, Row<double> uxc,
                                                                           Row<double> uyc) {
    cell_velocity_row<false>(m, f, j, g, uxc, uyc);
}

void cell_velocities(const Model& m, Flow& f) {
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= m.grid.ny; ++j) all_cell_velocities_row(m, f, j);
}

void UXXYYCAL(const Model& m, const Field2D<double>& u, const Field2D<double>& v, Field2D<double>& ux,
              Field2D<double>& uy) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    each_node(m.grid, [&](int i, int j) {
        const double un = stencil::node_from_ufaces(u, i, j, ny), vn = stencil::node_from_vfaces(v, i, j, nx);
        const geometry::InverseMetrics g = geometry::node_metrics_at(m.grid, i, j);
        const Vec2 c = cartesian_velocity(un, vn, g.xi_x, g.xi_y, g.et_x, g.et_y, g.sj);
        ux(i, j) = c.x;
        uy(i, j) = c.y;
    });
}

void VOLTEXCAL(const Model& m, const Field2D<double>& u, const Field2D<double>& v, Field2D<double>& vort) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double dxi = m.grid.dxi, det = m.grid.det;
    const Metrics& g = m.met;
    const bool periodic = periodic::active(m.on, nx);
    // Each node row is independent: interior columns first, then the end columns from them.
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j) {
        // du_s/dn of the edge rows is that of the next interior row
        const int jn = j < 1 ? 1 : (j > ny - 1 ? ny - 1 : j);
        for (int i = 1; i <= nx - 1; ++i) {
            const double dudn = ny < 2 ? 0.0
                                       : (u(i, jn + 1) - u(i, jn)) / det * (g.et_r(i, jn) + g.et_r(i, jn + 1)) /
                                             (g.xi_r_up(i, jn) + g.xi_r_up(i, jn + 1));
            const double dvds = (v(i + 1, j) - v(i, j)) / dxi * (g.xi_r(i, j) + g.xi_r(i + 1, j)) /
                                (g.et_r_vp(i, j) + g.et_r_vp(i + 1, j));
            vort(i, j) = dvds - dudn;
        }
        if (periodic) {
            periodic::copy_row(vort, j, false);
        } else {
            vort(0, j) = vort(1, j);
            vort(nx, j) = vort(nx - 1, j);
        }
    }
}

void HSXXCAL(const Field2D<double>& cell, Field2D<double>& node, const Field2D<double>& depth,
             Field2D<double>& depth_node) {
    CEL2GRI(cell, node);
    CEL2GRI(depth, depth_node);
}

// Cells per batch of depth powers.
constexpr int shear_batch = 128;

namespace {

// Bed shear of row j: the depth powers a batch at a time, then the cells of the batch side by side. The speed
// and the levee-grain Shields number are stored only `for_transport` (nothing else reads them).
template <bool for_transport>
[[gnu::target_clones("avx2", "default")]] void shear_row(Model& m, int j, double viscosity, const Field2D<double>& d) {
    const double hmin = m.ref.hmin, spec = m.cond.spec, diam_t = m.sed.levee_material.diam;
    Flow& f = m.flow;
    const Row<const double> uxc = f.uxc.row(j), uyc = f.uyc.row(j), hs = f.hs.row(j), sn = m.attr.sn.row(j),
                            dj = d.row(j);
    const Row<double> vti = f.vti.row(j), cf = f.cf.row(j), usta = f.usta.row(j), tausta = f.tausta.row(j),
                      tausta_t = f.tausta_t.row(j), re = f.re.row(j);
    double hs_pow[shear_batch];
    for (int first = 1; first <= m.grid.nx; first += shear_batch) {
        const int n = std::min(shear_batch, m.grid.nx + 1 - first);
        third_pow_batch(row_span(hs, first, n), constants::cf_depth_exponent, hs_pow, n);
#pragma omp simd
        for (int k = 0; k < n; ++k) {
            const int i = first + k;
            const BedShear s = bed_shear(uxc[i], uyc[i], hs[i], hs_pow[k], sn[i], dj[i], cf[i], re[i], hmin, spec,
                                         diam_t, viscosity);
            cf[i] = s.cf;
            usta[i] = s.usta;
            tausta[i] = s.tausta;
            re[i] = s.re;
            if constexpr (for_transport) {
                vti[i] = s.vti;
                tausta_t[i] = s.tausta_t;
            }
        }
    }
}

}  // namespace

void TAUSTACAL(Model& m, double viscosity) {
    const Field2D<double>& d = m.on.graded_bed ? m.mix.dm_cell : m.sed.diam_cell;
    const bool for_transport = m.on.sediment() || m.on.breach_model;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= m.grid.ny; ++j) {
        if (for_transport)
            shear_row<true>(m, j, viscosity, d);
        else
            shear_row<false>(m, j, viscosity, d);
    }
}

}  // namespace rivora::hydro

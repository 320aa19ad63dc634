// Momentum diffusion: eddy-viscosity stresses of u and v in computational coordinates and their divergence.
// Normal stresses at cells, shear stresses at nodes; zero shear at the banks, dry faces and obstacle edges.
// Keys: "dt", "jrep" (and hmin, snu, snu_node, xi_r, et_r, et_r_vp, obst_node).
#include "hydro/diffusion.hpp"

#include <cassert>

#include "core/periodic.hpp"

namespace rivora::hydro {
namespace {


}  // namespace

void DIFFUSION(Model& m, [[maybe_unused]] double wall_friction) {
    DiffusionWork& w = m.diff;
    using namespace diffusion;
    assert(wall_friction == 0.0);  // the banks are shear-free
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double dxi = m.grid.dxi, det = m.grid.det, dt = m.cond.dt, hmin = m.ref.hmin;
    const Field2D<double>& hs = m.flow.hs;
    const Field2D<double>& snu = m.turb.snu;
    const Field2D<double>& snu_node = m.turb.snu_node;
    const Field2D<double>& xi_r = m.met.xi_r;
    const Field2D<double>& et_r = m.met.et_r;
    const Field2D<double>& et_r_vp = m.met.et_r_vp;
    const Field2D<int32_t>& on = m.attr.obst_node;
    Field2D<double>& u = m.flow.u;
    Field2D<double>& v = m.flow.v;
    Field2D<double>& tuu = w.tuu;
    Field2D<double>& tuv = w.tuv;
    Field2D<double>& tvu = w.tvu;
    Field2D<double>& tvv = w.tvv;

    const bool periodic_ends = periodic::active(m.on, nx);
    // one region: the stresses of u, then u; the stresses of v read v only, so they need not wait for u
#pragma omp parallel
    {
        // stresses of u: tuu at cells, tuv at nodes (zero on the bank rows 0 and ny)
#pragma omp for schedule(static)
        for (int j = 0; j <= ny; ++j) {
            if (j >= 1)
                for (int i = 1; i <= nx; ++i)
                    tuu(i, j) = xi_normal_stress(xi_r(i, j), xi_r(i, j - 1), snu(i, j), u(i - 1, j), u(i, j), dxi);
            for (int i = 1; i <= nx; ++i) {
                const bool free = j == 0 || j == ny || dry_face(hs(i, j), hs(i + 1, j), hmin) ||
                                  dry_face(hs(i, j + 1), hs(i + 1, j + 1), hmin) ||
                                  obstacle_edge(on(i, j), on(i, j - 1), on(i, j + 1));
                tuv(i, j) =
                    free ? 0.0 : stress(u(i, j), u(i, j + 1), snu_node(i, j), det, et_r(i, j + 1), et_r(i, j));
            }
        }
        // u at the inner u-faces
#pragma omp for schedule(static) nowait
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i < nx; ++i) {
                const double xi_r_face = 0.25 * (xi_r(i, j) + xi_r(i + 1, j) + xi_r(i, j - 1) + xi_r(i + 1, j - 1));
                u(i, j) = diffused(u(i, j), dt, tuu(i, j), tuu(i + 1, j), dxi, xi_r_face, tuv(i, j - 1), tuv(i, j),
                                   det, et_r(i, j));
            }

        // stresses of v: tvu at the inner nodes, tvv at cells i = 2..nx-1
#pragma omp for schedule(static)
        for (int j = 1; j <= ny; ++j) {
            if (j < ny)
                for (int i = 1; i < nx; ++i) {
                    const bool free = dry_face(hs(i, j), hs(i, j + 1), hmin) ||
                                      dry_face(hs(i + 1, j), hs(i + 1, j + 1), hmin) ||
                                      obstacle_edge(on(i, j), on(i - 1, j), on(i + 1, j));
                    tvu(i, j) =
                        free ? 0.0 : stress(v(i, j), v(i + 1, j), snu_node(i, j), dxi, xi_r(i, j), xi_r(i + 1, j));
                }
            for (int i = 2; i < nx; ++i)
                tvv(i, j) = stress(v(i, j - 1), v(i, j), snu(i, j), det, et_r(i, j), et_r(i - 1, j));
        }
        // v at the inner v-faces
#pragma omp for schedule(static)
        for (int j = 1; j < ny; ++j)
            for (int i = 2; i < nx; ++i)
                v(i, j) = diffused(v(i, j), dt, tvu(i - 1, j), tvu(i, j), dxi, xi_r(i, j), tvv(i, j), tvv(i, j + 1),
                                   det, et_r_vp(i, j));

        if (periodic_ends) {
#pragma omp for schedule(static) nowait
            for (int j = 1; j <= ny; ++j) {
                periodic::copy_row(u, j, false);
                if (j < ny) periodic::copy_row(v, j, false);
            }
        }
    }
}

}  // namespace rivora::hydro

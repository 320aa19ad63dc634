// Eddy diffusion of a cell scalar: no flux through the ends, the side walls, or into or out of a dry cell.
// Each cell changes by dt times the flux differences; a dry cell ends at 0.
// Keys: "dt"; reads snu, hs, hmin, xi_r, et_r.
#include "hydro/scalar_diffusion.hpp"

namespace rivora::hydro {

void DIFF_C(Model& m, Field2D<double>& f, double sigma) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double dt = m.cond.dt, dxi = m.grid.dxi, det = m.grid.det, hmin = m.ref.hmin;
    const Field2D<double>&hs = m.flow.hs, &snu = m.turb.snu, &xi_r = m.met.xi_r, &et_r = m.met.et_r;
    Field2D<double>&fl_xi = m.adv.flux_xi, &fl_et = m.adv.flux_et;
    // no flux through the ends, the side walls, or into or out of a dry cell (the two flux loops are
    // independent; the update waits for both)
#pragma omp parallel
    {
#pragma omp for schedule(static) nowait
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                fl_xi(i, j) = (i == 0 || i == nx || hs(i, j) <= hmin || hs(i + 1, j) <= hmin)
                                  ? 0.0
                                  : diffusive_flux(snu(i, j), snu(i + 1, j), sigma, f(i, j), f(i + 1, j), dxi);
#pragma omp for schedule(static)
        for (int j = 0; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i)
                fl_et(i, j) = (j == 0 || j == ny || hs(i, j) <= hmin || hs(i, j + 1) <= hmin)
                                  ? 0.0
                                  : diffusive_flux(snu(i, j), snu(i, j + 1), sigma, f(i, j), f(i, j + 1), det);
#pragma omp for schedule(static) nowait
        for (int j = 1; j <= ny; ++j)
            for (int i = 2; i <= nx - 1; ++i) {
                if (hs(i, j) <= hmin) {
                    f(i, j) = 0.0;
                    continue;
                }
                const double q_xi = 0.5 * (xi_r(i, j) + xi_r(i, j - 1)), q_et = 0.5 * (et_r(i, j) + et_r(i - 1, j));
                f(i, j) += diffusion_change(dt, fl_xi(i - 1, j), fl_xi(i, j), fl_et(i, j - 1), fl_et(i, j), dxi,
                                            det, q_xi, q_et);
            }
    }
}

}  // namespace rivora::hydro

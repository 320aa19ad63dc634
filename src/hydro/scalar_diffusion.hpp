// Eddy diffusion of a cell scalar (suspended sediment concentration, tke, eps): fluxes between wet cells,
// mean eddy viscosity over sigma times the gradient, added over dt with the metric factors of the cell.
// Keys: "dt"; reads snu, hs, hmin, xi_r, et_r; work arrays flux_xi, flux_et of the advection state.
#pragma once

#include "core/model.hpp"

namespace rivora::hydro {

// Eddy diffusion of a cell scalar with eddy viscosity snu / sigma; dry cells end at 0; the first and
// last cell columns are not diffused.
void DIFF_C(Model& m, Field2D<double>& f, double sigma);

// ---- pointwise kernels ----

// Diffusive flux between cells a and b (b at the higher index), spacing d: mean viscosity / sigma times
// the gradient.
inline double diffusive_flux(double nu_a, double nu_b, double sigma, double f_a, double f_b, double d) {
    return 0.5 * (nu_a + nu_b) / sigma * (f_b - f_a) / d;
}

// Change of a cell scalar over dt from the flux differences, with the metric factors of the cell centre.
inline double diffusion_change(double dt, double flux_w, double flux_e, double flux_s, double flux_n, double dxi,
                               double det, double q_xi, double q_et) {
    return dt * ((flux_e - flux_w) / dxi * (q_xi * q_xi) + (flux_n - flux_s) / det * (q_et * q_et));
}

}  // namespace rivora::hydro

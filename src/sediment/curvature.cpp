// Streamline curvature of the depth-averaged flow at cells.
// Index derivatives of the velocity (central inside, one-sided at the ends), chain rule to x and y.
// Keys: "jrep".
#include "sediment/curvature.hpp"

#include <cmath>

#include "core/periodic.hpp"

namespace rivora::sediment {

// Each row j is computed on its own: a thread writes only row j of curv and otherwise reads shared
// inputs, so curv must not be the same field as uxc, uyc or up.
void CURVCAL(const Setting& in, const Field2D<double>& uxc, const Field2D<double>& uyc, const Field2D<double>& up,
             Field2D<double>& curv) {
    const int nx = in.grid.nx, ny = in.grid.ny;
    const double dxi = in.grid.dxi, det = in.grid.det;
    const Metrics& g = in.met;
    const bool periodic = in.on.periodic();
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            // The neighbours at i - 1 and i + 1 are read even at the ends, where index_derivative
            // drops the outer one, so columns 0 and nx + 1 must exist.
            const double dux_dxi = index_derivative(uxc(i - 1, j), uxc(i, j), uxc(i + 1, j), i, nx, dxi);
            const double duy_dxi = index_derivative(uyc(i - 1, j), uyc(i, j), uyc(i + 1, j), i, nx, dxi);
            const double dux_det = index_derivative(uxc(i, j - 1), uxc(i, j), uxc(i, j + 1), j, ny, det);
            const double duy_det = index_derivative(uyc(i, j - 1), uyc(i, j), uyc(i, j + 1), j, ny, det);
            const double xi_x = g.xi_x(i, j), xi_y = g.xi_y(i, j), et_x = g.et_x(i, j), et_y = g.et_y(i, j);
            // With ux = 1, uy = 0, duy/dx = 0.1 and up > 0 this gives 0.1, a left turn of radius
            // 10 m.
            curv(i, j) = streamline_curvature(uxc(i, j), uyc(i, j), up(i, j), xi_x * dux_dxi + et_x * dux_det,
                                              xi_y * dux_dxi + et_y * dux_det, xi_x * duy_dxi + et_x * duy_det,
                                              xi_y * duy_dxi + et_y * duy_det);
        }
        // Runs after the i loop because the copies replace the one-sided end values with finished
        // ones from the same row.
        if (periodic) periodic::copy_row(curv, j, false);
    }
}

}  // namespace rivora::sediment

// Streamline curvature of the depth-averaged flow at cells.
// Curvature = (ux^2 duy/dx + ux uy (duy/dy - dux/dx) - uy^2 dux/dy) / V^3, positive where streamlines turn left.
// Keys: "jrep" (periodic end columns of the curvature).
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/field2d.hpp"
#include "core/model.hpp"
#include "sediment/setting.hpp"

namespace rivora::sediment {

// Below this speed (m/s) a cell has no streamline direction and no curvature.
inline constexpr double curv_still_speed = 1e-5_f32;

// Derivative along one grid index at position k of 1..n from the values at k-1, k, k+1: the central
// difference inside, one-sided differences at k = 1 and k = n (a single cell, n = 1, has none).
inline double index_derivative(double f_lo, double f_k, double f_hi, int k, int n, double step) {
    if (n < 2) return 0.0;
    if (k == 1) return (f_hi - f_k) / step;
    if (k == n) return (f_k - f_lo) / step;
    return (f_hi - f_lo) / (2.0 * step);
}

// Signed curvature (1/m) of the streamline through a point with velocity (ux, uy) and Cartesian gradients
// of the velocity; 0 for a speed at or below curv_still_speed or a flow not along +xi (up <= 0).
inline double streamline_curvature(double ux, double uy, double up, double dux_dx, double dux_dy, double duy_dx,
                                   double duy_dy) {
    const double v = std::sqrt(ux * ux + uy * uy);
    if (v <= curv_still_speed || up <= 0.0) return 0.0;
    return (ux * ux * duy_dx + ux * uy * (duy_dy - dux_dx) - uy * uy * dux_dy) / (v * v * v);
}

// curv at cells 1..nx x 1..ny from the cell velocities uxc, uyc and the cell contravariant velocity up;
// with "jrep" = 1 the end columns 0, 1, nx-1, nx of every row are the periodic copies.
void CURVCAL(const Setting& in, const Field2D<double>& uxc, const Field2D<double>& uyc, const Field2D<double>& up,
             Field2D<double>& curv);

}  // namespace rivora::sediment

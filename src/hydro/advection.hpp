// Advection of u, v and cell scalars by the cubic-profile scheme (with carried xi- and eta-derivatives)
// or first-order upwind; the periodic end-column copy.
// Keys: "dt", "jrep", cell flags obst_node and "DistType"; reads u_old, v_old, etmove, hs, xi_r, et_r.
#pragma once

#include <cmath>

#include "core/model.hpp"

namespace rivora::hydro {

// ---- routines ----
// Points updated: u-faces i = 1..nx-1, j = 1..ny; v-faces i = 1..nx, j = 1..ny-1; cells i = 1..nx, j = 1..ny.
// Advecting velocities come from u_old, v_old (and etmove at faces); neighbours outside the updated
// range are whatever the boundary routines left there. Every point is advanced from old neighbour values.

// Derivative fields receive the centred change of the field since the start of the step (f - f_old).
// `before_upwind`: the upwind step (UPW_U, UPW_V) comes next and sets every derivative of its range anew, so
// only the points it leaves are formed (on a non-periodic channel: the open outflow and open side faces, with
// the line inside them that they copy); every point kept afterwards gets the same value as without it.
void DCIP_U(const Model& m, const Field2D<double>& u, const Field2D<double>& u_old, Field2D<double>& gux,
            Field2D<double>& guy, bool before_upwind = false);
void DCIP_V(const Model& m, const Field2D<double>& v, const Field2D<double>& v_old, Field2D<double>& gvx,
            Field2D<double>& gvy, bool before_upwind = false);
void DCIP_C(const Model& m, const Field2D<double>& f, const Field2D<double>& f_old, Field2D<double>& fx,
            Field2D<double>& fy);

// Cubic-profile step; the derivative fields are then corrected for the deformation of the advecting
// velocity field, using the start-of-step copy (u_old, v_old, or f_old for a cell scalar).
void CIP_U(Model& m, Field2D<double>& u, Field2D<double>& gux, Field2D<double>& guy);
void CIP_V(Model& m, Field2D<double>& v, Field2D<double>& gvx, Field2D<double>& gvy);
void CIP_C(Model& m, Field2D<double>& f, const Field2D<double>& f_old, Field2D<double>& fx, Field2D<double>& fy);

// Upwind step; the derivative fields, where given, are refreshed by centred differences of the new field.
void UPW_U(Model& m, Field2D<double>& u, Field2D<double>& gux, Field2D<double>& guy);
void UPW_V(Model& m, Field2D<double>& v, Field2D<double>& gvx, Field2D<double>& gvy);
void UPW_C(Model& m, Field2D<double>& f, Field2D<double>& fx, Field2D<double>& fy);
void UPW_C(Model& m, Field2D<double>& f);  // a scalar without derivative fields (tke, eps)

// Periodic ends, j = 1..ny: column 0 <- nx-3, 1 <- nx-2, nx-1 <- 2, nx <- 3.
// Grids of fewer than 5 cell columns are too short to repeat: the field is left as it is.
void PERI_COPY(Field2D<double>& f);

// ---- pointwise kernels ----

// +1 for a velocity >= 0, -1 for a negative one: the upwind side is at index - sign.
inline int upwind_sign(double a) { return a < 0.0 ? -1 : 1; }

// Centred difference over two spacings: (plus - minus) / (2 d).
inline double centred(double plus, double minus, double d) { return (plus - minus) / (2.0 * d); }

// Centred change since the start of the step: ((f+ - f-) - (f0+ - f0-)) / (2 d).
inline double centred_change(double f_plus, double f_minus, double f0_plus, double f0_minus, double d) {
    return ((f_plus - f_minus) - (f0_plus - f0_minus)) / (2.0 * d);
}

// A field and its derivatives at the point P and at its upwind neighbours Px = (i - sx, j),
// Py = (i, j - sy), Pxy = (i - sx, j - sy).
struct CipStencil {
    double f, f_px, f_py, f_pxy;
    double fx, fx_px, fx_py;
    double fy, fy_px, fy_py;
};

struct CipPoint {
    double f, fx, fy;
};

// The cubic profile through P and its upwind neighbours, evaluated at the departure point
// (-dt ua, -dt va) from P, with its two derivatives there.
inline CipPoint cip_point(const CipStencil& s, double ua, double va, double dt, double dxi, double det) {
    const double X = -dt * ua, Y = -dt * va;
    const double sx = upwind_sign(ua), sy = upwind_sign(va);
    const double dx = dxi, dy = det;

    const double dfx = s.f - s.f_px;
    const double a3x = ((s.fx + s.fx_px) * dx * sx - 2.0 * dfx) / (sx * dx * dx * dx);
    const double a2x = (-3.0 * dfx + (2.0 * s.fx + s.fx_px) * dx * sx) / (dx * dx);
    const double dfy = s.f - s.f_py;
    const double a3y = ((s.fy + s.fy_py) * dy * sy - 2.0 * dfy) / (sy * dy * dy * dy);
    const double a2y = (-3.0 * dfy + (2.0 * s.fy + s.fy_py) * dy * sy) / (dy * dy);

    const double t = -s.f + s.f_px + s.f_py - s.f_pxy;
    const double hy = s.fy_px - s.fy;
    const double b12 = (t - dy * hy * sy) / (sx * dx * dy * dy);
    const double b21 = (t - (s.fx_py - s.fx) * dx * sx) / (sy * dx * dx * dy);
    const double b11 = (dx * dx * b21 - hy) / (sx * dx);

    const double X2 = X * X, Y2 = Y * Y, X3 = X2 * X, Y3 = Y2 * Y;
    return {
        s.f + s.fx * X + s.fy * Y + a2x * X2 + a2y * Y2 + a3x * X3 + a3y * Y3 + b11 * X * Y +
            b21 * X2 * Y + b12 * X * Y2,
        s.fx + 2.0 * a2x * X + 3.0 * a3x * X2 + 2.0 * b21 * X * Y + b11 * Y + b12 * Y2,
        s.fy + 2.0 * a2y * Y + 3.0 * a3y * Y2 + 2.0 * b12 * X * Y + b11 * X + b21 * X2,
    };
}

// A carried derivative after the deformation of the advecting velocity field: d_star less dt times the
// velocity gradients in that direction (dua, dva) applied to the start-of-step gradient (g_xi, g_eta).
inline double deformed_derivative(double d_star, double dt, double dua, double dva, double g_xi, double g_eta) {
    return d_star - dt * (dua * g_xi + dva * g_eta);
}

// First-order upwind update of f from its four neighbours (west i-1, east i+1, south j-1, north j+1).
inline double upwind_point(double f, double f_w, double f_e, double f_s, double f_n, double ua, double va,
                           double dt, double dxi, double det) {
    const double aua = std::abs(ua), ava = std::abs(va);
    return f - dt * (((ua + aua) * (f - f_w) + (ua - aua) * (f_e - f)) / (2.0 * dxi) +
                     ((va + ava) * (f - f_s) + (va - ava) * (f_n - f)) / (2.0 * det));
}

}  // namespace rivora::hydro

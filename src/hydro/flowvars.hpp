// Flow-variable conversions: face velocities to cell centres and nodes, vorticity, node depth, bed shear.
// Contravariant (u, v) map to Cartesian velocity through the cell or node metrics; Manning friction gives the shear.
// Keys: "jrep" (periodic end columns of the vorticity), "spec", "diam_t", "j_mix" (grain size of the shear).
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/field2d.hpp"
#include "core/model.hpp"

namespace rivora::hydro {

// Below this speed (m/s) a cell is still and carries no shear.
inline constexpr double still_speed = 1.0e-8;

struct Vec2 {
    double x, y;
};

// Cartesian velocity from contravariant components (cu along xi, cv along eta) and the metrics at that point.
inline Vec2 cartesian_velocity(double cu, double cv, double xi_x, double xi_y, double et_x, double et_y, double sj) {
    return {(et_y * cu - xi_y * cv) / sj, (xi_x * cv - et_x * cu) / sj};
}

// Bed-shear quantities of one cell.
struct BedShear {
    double vti, cf, usta, tausta, tausta_t, re;
};

// Manning friction of one cell. A still cell (speed below still_speed) or a cell shallower than hmin gets
// no shear; its cf and re keep the values passed in. d is the cell's grain diameter and diam_t the levee
// grain diameter, both in metres; spec the relative density of the sediment in water.
// hs_pow is hs to the friction exponent cf_depth_exponent.
inline BedShear bed_shear(double uxc, double uyc, double hs, double hs_pow, double sn, double d, double cf_prev,
                          double re_prev, double hmin, double spec, double diam_t, double viscosity) {
    const double g = constants::g;
    const double vti = std::sqrt(uxc * uxc + uyc * uyc);
    if (std::abs(vti) < still_speed || hs < hmin) return {vti, cf_prev, 0.0, 0.0, 0.0, re_prev};
    const double cf = sn * sn * g / hs_pow;
    const double tau = cf * (vti * vti);  // bed shear stress over density, m^2/s^2
    return {vti, cf, std::sqrt(tau), tau / (spec * g * d), tau / (diam_t * spec * g), vti * hs / viscosity};
}

// Cell velocities of the flow's own fields in one pass (UVPCAL then UXUYCAL): the cell-centre contravariant
// velocity up, vp from the faces u, v (zero in a cell with depth hs <= hmin), then the Cartesian uxc, uyc.
void cell_velocities(const Model& m, Flow& f);
// Row j of the cell metrics the Cartesian cell velocities read (the field's own row or one with its bits).
struct CellMetricRows {
    Row<const double> xi_x, xi_y, et_x, et_y, sj;
};
// Only the Cartesian cell velocities of row j (the depth iteration's inner loop; up and vp are left as they
// are), with the metrics of that row from `g`, into uxc[i] and uyc[i], i = 1..nx (a row of f.uxc and f.uyc,
// or the iteration's own storage).
void cartesian_cell_velocities_row(const Model& m, Flow& f, int j, const CellMetricRows& g, Row<double> uxc,
                                   Row<double> uyc);

// Node Cartesian velocity from the face velocities (driver: u_old, v_old into ux, uy).
void UXXYYCAL(const Model& m, const Field2D<double>& u, const Field2D<double>& v, Field2D<double>& ux,
              Field2D<double>& uy);

// Node vorticity from the face velocities (driver: u_old, v_old into vort).
void VOLTEXCAL(const Model& m, const Field2D<double>& u, const Field2D<double>& v, Field2D<double>& vort);

// Node means of a cell field (the bed) and of the depth: eta0 or eta into eta0_node or eta_node, hs into hs_node.
void HSXXCAL(const Field2D<double>& cell, Field2D<double>& node, const Field2D<double>& depth,
             Field2D<double>& depth_node);

// Friction coefficient, friction velocity, Shields number and Reynolds number of every cell; with sediment
// transport or the breach model also the speed and the Shields number of the levee grain.
void TAUSTACAL(Model& m, double viscosity);

}  // namespace rivora::hydro

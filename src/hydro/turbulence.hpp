// Eddy viscosity and turbulence: zero-equation viscosity, production of k and epsilon, wall distance and y+,
// wall values, the k-epsilon viscosity and the source-term updates of k and epsilon.
// Zero-equation nu_t = u* h / 15 (molecular at Re <= 500); k-epsilon nu_t = Cmu k^2 / eps; production = nu_t S^2
// plus bed-shear sources ckp u*^3 / h and cep u*^4 / h^2; y+ = yp u* / nu with yp the geometric distance to
// the nearer bank edge of the cell's column. Keys: "jrep" (periodic copy of the production), "dt". The key
// "rho" is read with the conditions but scales neither the wall distance nor y+.
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/model.hpp"

namespace rivora::hydro {

// Flow Reynolds number up to which a cell is laminar and keeps the molecular viscosity.
inline constexpr double laminar_re = 500.0;
// y+ up to which a cell lies in the viscous and buffer layers: no k, no epsilon, molecular viscosity.
inline constexpr double yplus_viscous = 30.0;
// y+ up to which a cell takes the log-law wall values of k and epsilon.
inline constexpr double yplus_log = 100.0;
// von Karman constant (0.4000000059604645).
// Wall distance of a cell with no bank edge nearer, m.
inline constexpr double no_wall = 9999.0;

// ---- set-up ----

// Coefficients of the bed-shear production, from the reference flow (m.ref.u0, usta0, hs0) and the Manning n of
// cell (nx, jc): ckp = U0/u*0 and cep = sqrt(Cmu) C2 3.6 / ((u*0/U0)^2)^0.75, into m.turb.ckp, m.turb.cep.
// Without a reference slope (u*0 = 0) U0/u*0 takes its Manning value hs0^(1/6) / (n sqrt(g)); with no reference
// depth both coefficients are 0.
void production_coefficients(Model& m);

// Wall distance yp: the distance from each cell centre to the nearer midpoint of the two bank edges
// (node rows 0 and ny) of its column, 0 in obstacle cells.
void YPCAL_INI(Model& m);

// ---- each step ----

// y+ = yp u* / viscosity, 0 in obstacle cells.
void YPCAL(Model& m, double viscosity);

// Squared strain rate and production terms from u_old, v_old, hs, usta and the previous snu, cells
// i = 2..nx-1, j = 2..ny-1 (the outer ring keeps its values).
void PHKECAL(Model& m, double ckp, double cep);

// Periodic ends of strain2, pk, pkv, pev ("jrep" = 1): columns 0, 1 <- nx-3, nx-2; nx-1, nx, nx+1 <- 2, 3, 4.
void BOUND_PK(Model& m);

// Zero-equation viscosity into snu (cells) and snu_node (interior nodes); `viscosity` is the molecular one.
void SNUCAL(Model& m, double viscosity);

// k-epsilon viscosity from tke_old, eps_old into nut_ke (cells) and nut_ke_node (interior nodes).
void NUTKE(Model& m, double viscosity);

// The k-epsilon viscosity becomes the model's: nut_ke into snu over the cells, nut_ke_node into snu_node
// over the interior nodes.
void use_ke_viscosity(Model& m);

// Source-term updates over one step: tke from tke_old, eps from eps_old (c1, c2: C1 and C2 of epsilon).
void TKECAL(Model& m);
void EPSCAL(Model& m, double c1, double c2);

// Log-law wall values of tke and eps where y+ <= 100 (zero where y+ <= 30).
void KEWALL(Model& m, double cmu);

// ---- pointwise kernels of one cell ----

// Zero-equation viscosity: 0 when dry (hmin > hs) or an obstacle; molecular when laminar; else u* h / 15.
inline double zero_equation_viscosity(double usta, double hs, double re, double hmin, double viscosity, bool obstacle) {
    if (obstacle || hmin > hs) return 0.0;
    if (re <= laminar_re) return viscosity;
    return usta * hs * constants::snu_start_factor;
}

// k-epsilon viscosity: 0 when dry (hs < hmin) or an obstacle; molecular when laminar, inside the viscous
// and buffer layers (y+ <= 30) or without dissipation; else Cmu k^2 / eps.
inline double ke_viscosity(double tke, double eps, double hs, double re, double yplus, double hmin, double cmu,
                           double viscosity, bool obstacle) {
    if (obstacle || hs < hmin) return 0.0;
    if (re <= laminar_re || yplus <= yplus_viscous || eps <= 0.0) return viscosity;
    return cmu * (tke * tke) / eps;
}

// Squared strain rate from the normal rates sa, sb and the two shear rates sc, sd.
inline double strain_rate2(double sa, double sb, double sc, double sd) {
    return 2.0 * (sa * sa + sb * sb) + (sc + sd) * (sc + sd);
}

// Production of k by bed shear, ckp |u*|^3 / h.
inline double bed_production_k(double ckp, double usta, double hs) {
    const double a = std::abs(usta);
    return ckp * (a * a * a) / hs;
}

// Production of epsilon by bed shear, cep u*^4 / h^2.
inline double bed_production_eps(double cep, double usta, double hs) {
    const double u2 = usta * usta;
    return cep * (u2 * u2) / (hs * hs);
}

// k after one step of production and dissipation; 0 when dry or an obstacle.
inline double tke_step(double tke_old, double eps_old, double pk, double pkv, double dt, bool wet) {
    return wet ? tke_old + (pk + pkv - eps_old) * dt : 0.0;
}

// epsilon after one step; 0 when dry, an obstacle or without k.
inline double eps_step(double eps_old, double tke_old, double pk, double pev, double c1, double c2, double dt,
                       bool wet) {
    if (!wet || tke_old <= 0.0) return 0.0;
    return eps_old + (c1 * eps_old / tke_old * pk + pev - c2 * (eps_old * eps_old) / tke_old) * dt;
}

struct KeValues {
    double tke, eps;
};

// Wall values of a cell: zero in the viscous and buffer layers, log-law values up to y+ = 100, else the
// transported values (tke, eps) unchanged.
inline KeValues wall_values(double tke, double eps, double yplus, double yp, double usta, double cmu) {
    if (yplus <= yplus_viscous) return {0.0, 0.0};
    if (yplus <= yplus_log) {
        const double a = std::abs(usta);
        return {usta * usta / std::sqrt(cmu), a * a * a / (constants::von_karman * yp)};
    }
    return {tke, eps};
}

}  // namespace rivora::hydro

// Suspended sediment of the bed grain: pick-up from the bed (Itakura-Kishi), near-bed concentration from the
// depth-averaged one by an exponential profile, their exchange, the inflow concentration and the secondary-flow
// transport across bends. Keys: "dt", "jrep", "j_conf" (with its node lines); "snst" through the caller.
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/model.hpp"
#include "sediment/bedload.hpp"
#include "sediment/setting.hpp"

namespace rivora::sediment {

// At or below this Shields number the bed picks up nothing.
inline constexpr double no_pickup_shields = 1e-7_f32;
// Pick-up rates, concentrations and the Omega function below this are cut to 0.
inline constexpr double tiny_suspended = 1e-10;

// ---- pointwise kernels ----

// Omega of the Itakura-Kishi pick-up law at Shields number tau, with B* = bstar and 1/eta0 = 2:
// (tau/B*) exp(-a^2) / (2 sqrt(pi) h) + 2 tau/B* - 1 with a = B*/tau - 2 and h = erfc(a)/2, the normal tail by
// the rational approximation 26.2.16 of Abramowitz and Stegun. 0 at or below no_pickup_shields.
inline double OMEGA_IK(double bstar, double tau) {
    if (tau <= no_pickup_shields) return 0.0;
    const double a = bstar / tau - 2.0;
    const double x = std::sqrt(2.0) * std::abs(a);
    const double t = 1.0 / (1.0 + 0.33267 * x);
    const double tail =
        0.3989423 * std::exp(-x * x / 2.0) * (0.4361836 * t - 0.1201676 * t * t + 0.9372980 * t * t * t);
    const double h = a >= 0.0 ? tail : 1.0 - tail;
    if (h == 0.0) return 0.0;
    const double omega = (tau / bstar) * std::exp(-a * a) / (3.5449073476 * h) + 2.0 * tau / bstar - 1.0;
    return omega < tiny_suspended ? 0.0 : omega;
}

// Factor F(beta) = beta / (1 - exp(-beta)) between the near-bed and the depth-averaged concentration of the
// exponential profile, with beta = settling velocity x depth / diffusivity; beta itself above 20.
inline double PROFR(double beta) { return beta > 20.0 ? beta : beta / (1.0 - std::exp(-beta)); }

// beta of a grain of settling velocity wf under friction velocity usta: wf hs / eps with the depth-averaged
// diffusivity eps = usta hs / 15.
inline double profile_beta(double wf, double usta) { return 15.0 * wf / usta; }

// Pick-up rate (m/s) of a cell: K (alpha / (rho_s/rho) Omega s g d / u* - wf) with K = 0.008 and
// alpha / (rho_s/rho) = 0.14 / 2.65 (s g d / u* written sgd / sqrt(tau)); 0 in a still or dry cell and where
// settling outweighs the lift.
inline double pickup_rate(double vti, double hs, double hmin, double tau, double sgd, double wf) {
    if (std::abs(vti) < still_speed || hs < hmin) return 0.0;
    const double omega = OMEGA_IK(constants::ik_bstar, tau);
    if (omega == 0.0) return 0.0;  // the rate would be -0.008 wf, cut to 0 below
    const double q = 0.008 * (0.052830187 * omega * sgd / std::sqrt(tau) - wf);
    return q < tiny_suspended ? 0.0 : q;
}

// Near-bed concentration of a cell from its depth-averaged concentration c; 0 in a dry or shear-free cell.
inline double near_bed_concentration(double c, double hs, double hmin, double usta, double wf) {
    if (hs <= hmin || usta <= 0.0) return 0.0;
    return c * PROFR(profile_beta(wf, usta));
}

// Concentration after the exchange with the bed over dt: pick-up qsu less settling wf cb, spread over the depth;
// 0 in a dry cell and below tiny_suspended.
inline double exchanged_concentration(double c_old, double qsu, double wf, double cb, double hs, double hmin,
                                      double dt) {
    if (!(hs > hmin)) return 0.0;
    const double c = c_old + (qsu - wf * cb) * dt / hs;
    return c < tiny_suspended ? 0.0 : c;
}

// The concentration at which pick-up and settling balance, qsu / (wf F), and its near-bed value qsu / wf;
// both 0 without bed shear.
struct Concentration {
    double c = 0, cb = 0;
};
inline Concentration equilibrium_concentration(double qsu, double wf, double usta) {
    if (!(usta > 0.0)) return {};
    const double f = PROFR(profile_beta(wf, usta));
    const double c = qsu / (wf * f);
    return {c, f * c};
}

// ---- routines (cells i = 1..nx, j = 1..ny; each cell writes only itself) ----

// Pick-up rate qsu from the Shields number, settling velocity and sqrt(s g d) of every cell. A fixed-bed cell
// picks up only from its deposit above the initial bed, in the share that lets bedload out of it.
void QSUCAL(const Setting& in, const Flow& f, const Bed& bed, Sediment& s);
// Near-bed concentration cb from c_old.
void CBCAL(const Setting& in, const Flow& f, Sediment& s);
// c from c_old by the exchange with the bed (qsu, cb).
void CSOURCE(const Setting& in, const Flow& f, Sediment& s);
// Equilibrium concentration in the inflow row (cells (1, j) and the ghost cells (0, j)) and, with a side
// tributary, along its inflow edge (the cell inside and the ghost cell beyond), from the inside cell.
void CINFLOW(const Setting& in, const Flow& f, Sediment& s);
// Transport of suspended sediment across the flow by the secondary flow of curved streamlines, strength k:
// c += -k (F(j+1) - F(j-1)) dt with F = c up hs curv (along i instead in the cells of a side tributary).
void CSECOND(const Setting& in, const Flow& f, double k, Sediment& s);

}  // namespace rivora::sediment

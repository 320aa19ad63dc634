// Sediment properties of a grain size: critical friction velocity, critical Shields number, settling velocity.
// u*c^2 = k (s g)^a nu^b d^c by the range of R = sqrt(s g) d^1.5 / nu (Iwagaki); Rubey's settling velocity.
// Keys (through the callers): "diam", "diam_t", "diam_flag", "spec", "msmk"; I is the reference-flow slope.
#include "sediment/properties.hpp"

#include <cmath>

#include "core/constants.hpp"

namespace rivora::sediment {

namespace {

// Iwagaki's law, single-precision coefficients as the model holds them; 671 and the exponents 25/32, 7/16,
// 11/32 are exact, 25/22, 3/11, 31/22 single-precision values.
constexpr double r_viscous = 2.14_f32;       // upper R of the first range (u*c^2 = 0.14 s g d)
constexpr double r_transition = 54.2_f32;    // upper R of the second range
constexpr double r_middle = 162.7_f32;       // upper R of the third range (u*c^2 = 0.034 s g d)
constexpr double r_rough = 671.0;            // upper R of the fourth range; above it u*c^2 = 0.05 s g d
constexpr double k_viscous = 0.14_f32;       // tsc of the first range
constexpr double k_transition = 0.1235_f32;  // (0.1235 s g)^(25/32) nu^(7/16) d^(11/32)
constexpr double k_middle = 0.034_f32;       // tsc of the third range
constexpr double k_rough_transition = 0.01505_f32;  // (0.01505 s g)^(25/22) nu^(-3/11) d^(31/22)
constexpr double k_rough = 0.05_f32;         // tsc of the fifth range
constexpr double e_sg_transition = 0.78125, e_nu_transition = 0.4375, e_d_transition = 0.34375;
constexpr double e_sg_rough = 1.1363636_f32, e_nu_rough = 0.27272728_f32, e_d_rough = 1.4090909_f32;

// Rubey's law.
constexpr double rubey_d_limit = 0.001_f32;   // m: the coarse form applies above this diameter
constexpr double rubey_coarse = 32.8_f32;     // cm/s per sqrt(cm) of the coarse form
constexpr double cm_to_m = 0.01_f32;          // cm/s to m/s in the coarse form
constexpr double two_thirds = 0.6666667_f32;  // factor of s g d in the viscous form

constexpr double mix_slope_base = 0.7_f32;    // denominator of the graded-bed slope factor

}  // namespace

double grain_reynolds(double d, double s, double nu, double g) {
    return std::sqrt(s * g) * std::pow(d, 1.5) / nu;
}

double USCCAL(double d, double s, double nu, double g) {
    const double r = grain_reynolds(d, s, nu, g);
    double usc2;
    if (r <= r_viscous)
        usc2 = k_viscous * s * g * d;
    else if (r <= r_transition)
        usc2 = std::pow(k_transition * s * g, e_sg_transition) * std::pow(nu, e_nu_transition) *
               std::pow(d, e_d_transition);
    else if (r <= r_middle)
        usc2 = k_middle * s * g * d;
    else if (r <= r_rough)
        usc2 = std::pow(k_rough_transition * s * g, e_sg_rough) * std::pow(nu, -e_nu_rough) *
               std::pow(d, e_d_rough);
    else
        usc2 = k_rough * s * g * d;
    return std::sqrt(usc2);
}

double WFCAL(double s, double d, double nu, double g) {
    if (d > rubey_d_limit) return std::sqrt(100.0 * d) * rubey_coarse * cm_to_m;
    const double a = 6.0 * nu / d;
    return std::sqrt(two_thirds * s * g * d + a * a) - a;
}

MaterialSet material_set(double d, double s, double msmk, double slope) {
    const double g = constants::g, nu = constants::nu;
    const double usc = USCCAL(d, s, nu, g);
    const double tsc = usc * usc / (s * g * d);
    const double cos_t = std::cos(std::atan(slope));
    return {d, tsc, std::sqrt(tsc * cos_t / msmk), std::sqrt(s * g * d), WFCAL(s, d, nu, g)};
}

double slope_factor_mix(double slope) {
    return std::sqrt(std::cos(std::atan(slope)) / mix_slope_base);
}

}  // namespace rivora::sediment

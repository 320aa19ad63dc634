// Physical and numerical constants of the model, each with its unit.
// Constants the model holds as single-precision literals are widened visibly with _f32,
// so that every formula sees exactly the widened value (9.8_f32 is 9.800000190734863).
#pragma once

namespace rivora {

consteval double operator""_f32(long double x) { return static_cast<double>(static_cast<float>(x)); }

namespace constants {
constexpr double g = 9.8_f32;            // gravity, m/s^2 (9.800000190734863)
constexpr double nu = 1e-6_f32;          // kinematic viscosity of water, m^2/s
constexpr double cmu = 0.09_f32;         // k-epsilon: eddy-viscosity constant
constexpr double sigma_k = 1.0_f32;      // k-epsilon: Prandtl number of k
constexpr double sigma_e = 1.3_f32;      // k-epsilon: Prandtl number of epsilon
constexpr double c1e = 1.44_f32;         // k-epsilon: production constant of epsilon
constexpr double c2e = 1.92_f32;         // k-epsilon: dissipation constant of epsilon
constexpr double conc_diffusion = 1.0;   // diffusion factor of the suspended concentration
constexpr double fixed_down_level = -999.0;  // "no fixed downstream level": below -100 the table level is used
constexpr double wall_friction = 0.0;    // side-wall friction coefficient passed to the momentum diffusion
constexpr double collapse_tol = 1e-4_f32;    // tolerance of the slope-collapse sweeps
constexpr int initial_profile_method = 2;    // method of the initial water surface
constexpr double manning_strickler = 6.8_f32;  // n = d^(1/6) / 6.8 / sqrt(g) (6.800000190734863)
constexpr double pkv_factor = 3.6_f32;   // factor of the epsilon production coefficient (3.5999999046325684)
constexpr double snu_start_factor = 0.06666667_f32;  // starting eddy viscosity u*0 hs0 / 15
constexpr double q_small = 1e-6_f32;              // discharge below which no inflow or level is computed, m3/s
constexpr double uniform_depth_exponent = 0.6_f32;  // uniform-flow depth (Q n / (B sqrt(I)))^0.6
constexpr double section_rel_tol = 0.001_f32;      // relative discharge tolerance of an initial section level
constexpr double friction_depth_exponent = 1.33333_f32;  // face friction g n^2 / h^1.33333 (1.3333300352096558)
constexpr double cf_depth_exponent = 0.33333334_f32;  // cell friction g n^2 / h^(1/3) (0.3333333432674408)
constexpr double von_karman = 0.4_f32;             // von Karman constant of the wall values
constexpr double ik_bstar = 0.143_f32;           // B* of the Itakura-Kishi pick-up law (0.14300000667572021)
constexpr double cover_floor = 0.001_f32;        // a fixed bed or levee covered by less than this many grains lets no bedload out
constexpr double search_tol = 1e-4_f32;           // levee-end search: the window ends where the range is within this of the distance, m
constexpr double origin_limit = 1.0e6;   // the internal origin is at most this far from zero, m
constexpr double flood_wet_depth = 0.01;  // flood maps: a cell deeper than this is wet (arrival, duration), m
}  // namespace constants

}  // namespace rivora

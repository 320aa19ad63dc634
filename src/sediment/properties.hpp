// Sediment properties of a grain size: critical friction velocity, critical Shields number, settling velocity.
// Iwagaki's five-range law of u*c^2 in the grain Reynolds number; Rubey's settling law; slope terms from atan(I).
// Keys (through the callers): "diam", "diam_t", "diam_flag", "spec", "msmk"; I is the reference-flow slope.
#pragma once

#include "core/state/sediment.hpp"

namespace rivora::sediment {

// Grain Reynolds number of Iwagaki's law: sqrt(s g) d^1.5 / nu (d in m, s submerged specific gravity).
double grain_reynolds(double d, double s, double nu, double g);

// Critical friction velocity u*c (m/s) of diameter d (m) by Iwagaki's law.
double USCCAL(double d, double s, double nu, double g);

// Settling velocity (m/s) of diameter d (m) by Rubey's law: the viscous form up to 1 mm, 32.8 sqrt(d in cm)
// cm/s above; the two forms do not join at 1 mm.
double WFCAL(double s, double d, double nu, double g);

// The material set of diameter d (m) on a channel of slope I: d, tsc = u*c^2 / (s g d),
// gam = sqrt(tsc cos(atan I) / msmk), sgd = sqrt(s g d) and the settling velocity.
MaterialSet material_set(double d, double s, double msmk, double slope);

// sqrt(cos(atan I) / 0.7): the slope factor of the graded-bed bedload.
double slope_factor_mix(double slope);

}  // namespace rivora::sediment

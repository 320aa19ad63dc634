// Bedload of a graded bed per grain class: Ashida-Michiue rate on the class share of the exchange layer, the
// critical Shields number of each class from the mean one by the modified Egiazaroff hiding relation, the
// direction from the near-bed flow (secondary flow "snst") with a downslope term scaled by the class's
// sqrt(tsc/ts) and C0 = sqrt(cos(theta) / 0.7). Keys: "snst", "spec", "tantc", "j_bank", "bheight", "jrep".
#pragma once

#include <cmath>

#include "core/constants.hpp"
#include "core/model.hpp"

namespace rivora::mixsize {

inline constexpr double still_speed = 1e-8_f32;  // m/s: a slower cell moves no bedload (9.99999993922529e-9)
inline constexpr double no_speed = 1e-5_f32;     // m/s: a face slower than this has no direction cosine
inline constexpr double log10_23 = 1.36172783601759_f32;  // log10(23) of the hiding relation (1.3617278337478638)

// Critical Shields number of a class of diameter dk in a mixture of mean diameter dm whose critical Shields
// number is tscm: tscm (log10 23 / log10(21 dk / dm + 2))^2.
inline double hiding_tsc(double tscm, double dk, double dm) {
    const double r = log10_23 / std::log10(21.0 * dk / dm + 2.0);
    return tscm * (r * r);
}

// Class fluxes qbk_up, qbk_vp (contravariant) with the dry, absent-class, end-column and obstacle rules.
void QBMIX(Model& m);

}  // namespace rivora::mixsize

// Levee breach: the trigger at the designated cell, the lateral sediment flux out of every levee end and
// the bed evolution that removes levee cells once their bed reaches the non-erodible level.
// Keys: "kekkai_wl", "tsTerget", "tsRate_j", "tsRate_k", "alphaSta", "betaSta", "spec", "slambda", "dt", "j_conf".
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace rivora::breach {

// Where KEKKAI appends its levee-end search records (null: not written).
struct EndLog {
    std::FILE* upstream = nullptr;    // "tsCheck_j.d"
    std::FILE* downstream = nullptr;  // "tsCheck_k.d"
};

// Levee-end transport rate: "alphaSta" E^"betaSta" sqrt(s g d^3) for a Shields-number excess E > 0.
inline double levee_end_rate(double alpha, double beta, double excess, double spec, double g, double d) {
    return alpha * std::pow(excess, beta) * std::sqrt(spec * g * (d * d * d));
}

// Face factor of the levee-end flux: |m_a r_b| + |m_b r_a| with m the face-averaged metric components and r the
// velocity ratios (sum of the two cells' velocity component over the sum of their speeds).
inline double end_face_factor(double metric_a, double ratio_b, double metric_b, double ratio_a) {
    return std::abs(metric_a * ratio_b) + std::abs(metric_b * ratio_a);
}

// One record of the levee-end search log: time, i, j, gap length, range, last search distance, extra cells
// (F10.3, 2I5, 3F13.8, I5: 64 columns).
std::string end_record(double time, int i, int j, double gap, double range, double distance, int iplus);

// Before each breach step while the trigger has not fired: a bed at or above the trigger level at the
// designated cell stops the run with "kekkai_wl is failure!" and the cell and the two levels.
void check_trigger(const Grid& grid, const Attributes& attr, const Bed& bed, const Conditions& cond);

// Zeroes the levee-end fluxes, fires the trigger when the water level at the designated cell reaches
// "kekkai_wl" (opening the initial breach) and, once fired, computes the flux at every levee end in
// i-outer, j-inner order; the search records go to `log` at output steps.
void KEKKAI(Model& m, bool output_step, const EndLog& log);

// The cells of i = 1..nx-1, j = 1..ny that KEKKAI's serial pass visits, in its order (i, then j): the levee ends
// and every cell that checks or clips a face an end may write; the other cells would find their faces 0 and
// change nothing. Fills and returns `visits`.
const std::vector<Cell>& levee_end_visits(const Grid& grid, const Attributes& attr, std::vector<Cell>& visits);

// Bed evolution of a breach run: levee limiter on the bedload, continuity with bedload plus levee-end
// fluxes, end rows, bed and depth of every open cell, levee refresh and material assignment.
void KEKKAI2(Model& m);

}  // namespace rivora::breach

// Boundary-flow state: the channel slopes of the reference flow and of the inflow velocities,
// the tributary section discharges, and the work arrays of the inflow distribution and initial surface.
// Keys: "j_upv_slope", "upv_slope", "upv_slope_t" (through the slopes); written only by flowbc/ at set-up and each step.
#pragma once

#include <algorithm>
#include <vector>

namespace rivora {

struct FlowBC {
    double slope = 0;     // I: main-channel slope of the uniform-flow estimates
    double slope_t = 0;   // I_t: tributary slope of the initial surface
    double slope_v = 0;   // I_v: slope of the main-channel inflow velocities
    double slope_vt = 0;  // I_vt: slope of the tributary inflow velocities

    // Tributary discharge, m3/s: per section i (branching layout) or per cell row j (lateral layout),
    // measured in the tributary's flow direction.
    std::vector<double> qc_t;
    // Lateral tributary: discharge through each inflow v-face along i, m3/s, in the flow direction.
    std::vector<double> qface_t;

    // Work arrays: inflow depth, Manning speed and discharge weight per inflow cell (along j or i),
    // and the section levels of the initial surface (main channel by i, tributary by i or j).
    std::vector<double> y_in, v_in, w_in;
    std::vector<double> level, level_t;

    void allocate(int nx, int ny) {
        const auto n = static_cast<std::size_t>(std::max(nx, ny)) + 2;
        for (auto* v : {&qc_t, &y_in, &v_in, &w_in, &level_t}) v->assign(n, 0.0);
        qface_t.assign(static_cast<std::size_t>(nx) + 2, 0.0);
        level.assign(static_cast<std::size_t>(nx) + 2, 0.0);
    }
};

}  // namespace rivora

// Pressure-friction stage of a time step: momentum without advection and diffusion, solved with
// the continuity equation by a relaxed fixed-point iteration on the water level (HCAL); and the
// level shift that steers a periodic channel to its target discharge (HCAL_V).
#pragma once

#include "core/model.hpp"

namespace rivora::hydro {

struct HcalStats {
    int n_iter = 0;       // iterations used; "lmax" + 1 when the tolerance was never met
    double error = 0;     // error of the last iteration
    double qm = 0;        // mean section discharge, m3/s
    double hm = 0;        // mean depth over all cells, m
    // discharge monitors, computed when `monitors` is set on the call:
    double q_i = 0;       // through u-face line "i_hanran" over cells with "DryCond" = 0
    double q_j = 0;       // through v-face line "j_hanran"
};

// One call per step. With `monitors`, also forms the monitor discharges of the step.
void HCAL(Model& m, HcalStats& out, bool monitors);
void HCAL_V(Model& m, double q_target, double qm, double hm);

}  // namespace rivora::hydro

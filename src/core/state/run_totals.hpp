// What a run adds up from its start and reports at its end: the water and bedload budgets, the steps whose
// depth iteration ran out, the largest Courant number, the breach trigger and discharge peak, and the side of
// the levee band the land lies on. Kept with the model state so that a run resumed from a hot-start file goes
// on from the totals of the run it continues. Written by the run summary; reads no keys.
#pragma once

#include <cstdint>

#include "core/field2d.hpp"

namespace rivora {

struct RunTotals {
    int32_t started = 0;  // 1 once the time loop has begun or a hot-start file has restored the totals
    double water0 = 0;    // water held by the continuity cells at the start of the run, m3
    double water_in = 0, water_out = 0;  // water through their boundary faces since the start, m3
    int32_t unconverged = 0;             // steps whose depth iteration ended at "lmax"
    double first_unconverged = -1;       // start time of the first of them, s
    // largest residue of such a step: the level change of its last iteration per cell over the mean depth, and
    // the start time of its step, s
    double residue = 0, residue_time = 0;
    double courant = 0, courant_time = 0;  // largest Courant number so far and the start time of its step, s
    int32_t courant_i = 0, courant_j = 0, courant_u_face = 1;  // its face: (i, j)-(i+1, j), else (i, j)-(i, j+1)
    double courant_warned = 0;             // the largest Courant number warned of
    int32_t bed_moved = 0;                 // 1 once a step has run the bed model
    double sed_in = 0, sed_out = 0;        // bedload into cells 2..nx-1 and out of them since the start, m3
    double trigger_time = -1;              // start time of the step that fired the breach trigger, s
    double peak_breach_q = 0, peak_breach_time = 0;  // largest breach discharge to the land side, m3/s, and when
    int32_t land_dir = 0;  // land beyond the levee band: +1 at higher j, -1 at lower j, 0 not yet known
    double land_volume0 = 0;  // water on the land side at the start of the run, m3
    double breach_in = 0;     // breach discharge to the land side summed over the steps, m3
    // what the bank shifts added to the bed gain over the present cell areas without moving sediment: at each
    // shift, every cell's bed change since the start times the change of its area, solid m3 ("j_bank" = 1)
    double bank_shift_gain = 0;
    Field2D<double> eta_start;  // cell bed at the start of the run, m: the reference of the bed gain

    void allocate(int nx, int ny) {
        *this = RunTotals{};
        eta_start.allocate(nx, ny);
    }
};

}  // namespace rivora

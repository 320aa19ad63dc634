// The run's clock: number of steps, output interval and the model time of a step.
// The run ends after the step that starts past the hydrograph's last time.
// Reads: "dt", "tuk".
#pragma once

namespace rivora::driver {

// Integer part of (t_last / dt + 0.5).
inline int end_step(double t_last, double dt) { return static_cast<int>(t_last / dt + 0.5); }

// The end test after step `step` has run: the run ends with the step that started past step n_end,
// so a hydrograph of n_end steps runs n_end + 2 steps.
inline bool run_ends_after(int step, int n_end) { return step - 1 > n_end; }

// An output interval below half a step would round to 0 steps.
inline bool interval_below_half_step(double tuk, double dt) { return !(tuk / dt + 0.5 >= 1.0); }

// Integer part of (tuk / dt + 0.5); an interval below half a step gives 0, which is taken as 1.
inline int output_interval(double tuk, double dt) {
    if (interval_below_half_step(tuk, dt)) return 1;
    const double n = tuk / dt + 0.5;
    return n >= 2147483647.0 ? 2147483647 : static_cast<int>(n);
}

// Step 1 and every step whose number minus 1 is a multiple of n_out.
inline bool is_output_step(int step, int n_out) { return step == 1 || (step - 1) % n_out == 0; }

// Start time of the step after `step`, the step number taken in double precision: below 2^24 steps the
// same as a single-precision count, beyond it the time keeps advancing by one step at every step.
inline double step_time(int step, double dt) { return static_cast<double>(step) * dt; }

}  // namespace rivora::driver

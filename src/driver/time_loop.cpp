// The time loop: one fixed step after another until the step that starts past the end of the
// hydrograph has run. The order of the calls inside a step is the model's order of a time step.
// Reads: "dt".
#include "core/fatal.hpp"
#include "driver/clock.hpp"
#include "driver/run.hpp"

namespace rivora::driver {

namespace {

// One step at clk.time: boundary values, output, flow, breach, sediment, level copy, NaN check.
void time_step(Run& /*r*/) {}

}  // namespace

void time_loop(Run& r) {
    Clock& clk = r.m.clock;
    const double dt = r.m.cond.dt;
    for (;;) {
        ++clk.step;
        time_step(r);
        if (clk.step - 1 > clk.n_end) return;  // the step that started past the last hydrograph time ends the run
        clk.time = step_time(clk.step, dt);
    }
}

}  // namespace rivora::driver

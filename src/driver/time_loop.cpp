// The time loop: one fixed step after another until the step that starts past the end of the
// hydrograph has run. The order of the calls inside a step is the model's order of a time step.
// Reads: "dt", "jrep", "t_out_start", "read_flag".
#include <ctime>
#include <fmt/format.h>

#include "casefile/result_output.hpp"
#include "driver/clock.hpp"
#include "driver/console_line.hpp"
#include "driver/run.hpp"
#include "flowbc/boundary.hpp"
#include "hydro/flowvars.hpp"

namespace rivora::driver {

namespace {

std::tm wall_clock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Node fields of the state at the start of the step, one output step in the case file once
// "t_out_start" is reached, and the console line.
void output_step(Run& r) {
    Model& m = r.m;
    Clock& clk = m.clock;
    const bool first_cold = clk.out_done == 0 && m.cond.read_flag != 1;
    hydro::HSXXCAL(first_cold ? m.bed.eta0 : m.bed.eta, m.grid.eta_node, m.flow.hs, m.flow.hs_node);
    clk.out_done = 1;
    hydro::UXXYYCAL(m, m.flow.u_old, m.flow.v_old, m.flow.ux, m.flow.uy);
    hydro::VOLTEXCAL(m, m.flow.u_old, m.flow.v_old, m.flow.vort);
    if (clk.time >= m.cond.t_out_start) casefile::WRITE_CGNS(r.cf, r.output, m, clk.time, clk.q);
    fmt::print("{}\n", output_line(m, wall_clock()));
    std::fflush(stdout);
}

// One step at clk.time.
void time_step(Run& r) {
    Model& m = r.m;
    const Conditions& c = m.cond;
    Clock& clk = m.clock;

    // boundary values of the step
    flowbc::interpolate_hydrograph(m.hyd, clk.time, clk);
    if (c.jrep == 0) {
        flowbc::UPSTREAM(m, m.bc);
        flowbc::DOWNSTREAM(m);
    }

    if (is_output_step(clk.step, clk.n_out)) output_step(r);
}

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

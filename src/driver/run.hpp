// The whole run: start-up, set-up and the time loop of the solver.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "casefile/cf.hpp"
#include "casefile/grid_input.hpp"
#include "casefile/result_output.hpp"
#include "core/model.hpp"
#include "driver/monitor_files.hpp"
#include "driver/phase_timers.hpp"
#include "driver/run_summary.hpp"
#include "driver/working_copy.hpp"

namespace rivora::driver {

// Everything a run holds besides the model state.
struct Run {
    std::string file_name;
    std::string open_path;  // the file opened: the working copy of the case file, or file_name when empty
    WorkingCopy work;
    casefile::CfLayer cf;
    casefile::GridInput input;  // case-file values, kept until the roughness fields are built
    MonitorFiles monitors;
    casefile::OutputBuffers output;  // output arrays, kept between output steps
    Model m;
    PhaseTimers phases;  // off unless RIVORA_PHASES asks for them
    RunSummary summary;
    int failed_outputs = 0;  // output steps the case file did not take
};

// Program entry: returns the exit status: 0 for a run that reached its end with every output written, 1 for a
// fatal stop, 2 for a run that reached its end with output steps missing from the case file.
int run_main(int argc, char** argv);

// One list item as a list-directed read takes it: up to the first blank or comma, or quoted.
std::string read_list_item(std::istream& in);

// Start-up steps 5-7: open the case file, clear old results, read grid, attributes and conditions.
void open_and_read(Run& r);
// Set-up of the model from the input: storage, grid, attributes, conversions, tables, roughness, clock.
void setup_input(Run& r);
// Set-up of the state: geometry, reference flow, boundary levels and the initial flow.
void setup_state(Run& r);
// The opening of a run on r.file_name (or r.open_path): open_and_read, setup_input, setup_state, then the run
// summary's start (its budgets and the clock of the progress lines start here). Used by the solver, the tests
// and the benchmarks alike.
void open_run(Run& r);
// A NaN water level (start-of-step level of the next step) stops the run naming the first such
// cell in row order.
void check_levels(const Model& m);
// One time step of number clock.step starting at clock.time: advance_flow, advance_bed, then the
// new start-of-step levels and the NaN check.
void time_step(Run& r);
// The flow part of a step: boundary values, an output step where one is due, flow, momentum diffusion
// and advection, dry cells, new start-of-step velocities, turbulence.
void advance_flow(Run& r);
// The bed part of a step: the breach trigger and levee ends, bedload, bed update and slope collapse.
void advance_bed(Run& r);
// One step as the time loop takes it: the step counter, time_step, then the start time of the next step.
void step(Run& r);
// The time loop until the end test succeeds, then the run summary.
void time_loop(Run& r);

}  // namespace rivora::driver

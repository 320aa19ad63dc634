// The whole run: start-up, set-up and the time loop of the solver.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "casefile/cf.hpp"
#include "casefile/grid_input.hpp"
#include "core/model.hpp"
#include "driver/monitor_files.hpp"

namespace rivora::driver {

// Everything a run holds besides the model state.
struct Run {
    std::string file_name;
    casefile::CfLayer cf;
    casefile::GridInput input;  // case-file values, kept until the roughness fields are built
    MonitorFiles monitors;
    Model m;
};

// Program entry: returns the exit status (0 only for a run that reached its end).
int run_main(int argc, char** argv);

// One list item as a list-directed read takes it: up to the first blank or comma, or quoted.
std::string read_list_item(std::istream& in);

// Start-up steps 5-7: open the case file, clear old results, read grid, attributes and conditions.
void open_and_read(Run& r);
// The set-up sequence up to the initial state.
void setup(Run& r);
// The time loop until the end test succeeds.
void time_loop(Run& r);

}  // namespace rivora::driver

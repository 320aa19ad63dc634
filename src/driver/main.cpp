// Program entry of the solver: rivora_breach CASEFILE (or the file name at the prompt).
#include <cstdio>
#include <cstring>

#include "driver/run.hpp"

namespace {

// Answers a lone help option with this text and otherwise hands the command line to run_main,
// whose return value becomes the exit status. The text repeats the console columns built by
// output_line, so a change there has to be carried over here by hand.
constexpr const char* usage =
    "Usage: rivora_breach CASE.cgn\n"
    "Runs the case file to the end of its hydrograph and appends the results to it (without an argument it asks\n"
    "for the file name). Exit status: 0 the run reached its end, 1 it stopped (reason printed), 2 it reached its\n"
    "end but some outputs could not be written to the case file.\n"
    "\n"
    "Console: one line per output step, columns\n"
    "  time (s)  inflow discharge (m3/s)  [tributary discharge (m3/s)]  downstream water level of the hydrograph (m)\n"
    "then, once outputs are written to the case file (from \"t_out_start\"), \"out\" and, without a tributary, the\n"
    "date and wall-clock time. Example:    200.000   60.0000    0.0000out  2026/12/18   1:10:27\n"
    "At the end a run summary: times, the depth iteration, water and sediment budgets, Courant number, breach.\n"
    "Files written in the current folder: tsCheck_j.d, tsCheck_k.d (levee-end search), with the breach model\n"
    "breach_record.csv and, when asked for, i_qcal.d, j_qcal.d. User guide: docs/user-guide.md.\n";

}  // namespace

int main(int argc, char** argv) {
    // Help counts only as the sole argument: "-h CASE.cgn" makes argc 3 and goes to run_main.
    // Testing argc first keeps strcmp off the null argv[1] of a call without arguments.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        // fputs adds no newline, so the text ends with its own.
        std::fputs(usage, stdout);
        return 0;
    }
    return rivora::driver::run_main(argc, argv);
}

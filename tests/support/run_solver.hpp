// Test support: runs the solver binary on a case file and reads back what it appended.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "casefile/layout.hpp"

namespace rivora::testing {

struct SolverRun {
    int status = -1;     // exit status
    std::string out;     // standard output
};

// Runs `command` in `folder` with standard input from `input` (a file name or /dev/null).
inline SolverRun run_command(const std::string& command, const std::string& folder,
                             const std::string& input = "/dev/null") {
    const std::string full = "cd '" + folder + "' && " + command + " < " + input + " 2>&1";
    SolverRun r;
    FILE* p = popen(full.c_str(), "r");
    if (!p) throw std::runtime_error("cannot start " + command);
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The solver on `case_file`, run in `folder` (monitor files go there), with one thread unless told
// otherwise: ctest already runs two tests at a time, and more threads than cores make every
// parallel loop wait for a busy core.
inline SolverRun run_solver(const std::string& case_file, const std::string& folder, const std::string& threads = "1") {
    return run_command("OMP_NUM_THREADS=" + threads + " " RIVORA_BREACH_EXE " '" + case_file + "'", folder);
}

// Output times and "DischValues" of a case file (empty when it holds no outputs).
struct Outputs {
    std::vector<double> times, discharges;
    int solutions = 0;
};

inline Outputs read_outputs(const std::string& file) {
    const casefile::OutputFile f(file);
    Outputs o;
    o.times = f.series(std::string(casefile::time_series));
    o.discharges = f.series("DischValues");
    if (o.discharges.size() != o.times.size()) o.discharges.assign(o.times.size(), 0.0);
    o.solutions = f.outputs();
    return o;
}

// One real output field of output k (1-based), case-file node order.
inline std::vector<double> read_field(const std::string& file, int k, const std::string& field) {
    auto data = casefile::OutputFile(file).field(k, field);
    if (data.empty()) throw std::runtime_error("field " + field + " not readable");
    return data;
}

// Node coordinates written with output k (1-based), case-file node order.
using NodeCoordinates = casefile::OutputFile::Coordinates;

inline NodeCoordinates read_output_grid(const std::string& file, int k) {
    auto c = casefile::OutputFile(file).output_grid(k);
    if (c.x.empty() || c.y.empty())
        throw std::runtime_error("grid " + casefile::solution_grid_node(k) + " not readable");
    return c;
}

}  // namespace rivora::testing

// Test support: runs the solver binary on a case file and reads back what it appended.
#pragma once

#include <cgnslib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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
    Outputs o;
    int fn = 0;
    if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) throw std::runtime_error(cg_get_error());
    int steps = 0;
    char name[33];
    if (cg_biter_read(fn, 1, name, &steps) == CG_OK && steps > 0) {
        o.times.resize(steps);
        o.discharges.resize(steps);
        cg_goto(fn, 1, "BaseIterativeData_t", 1, "end");
        cg_array_read_as(1, CGNS_ENUMV(RealDouble), o.times.data());
        int narrays = 0;
        cg_narrays(&narrays);
        for (int a = 1; a <= narrays; ++a) {
            CGNS_ENUMT(DataType_t) type;
            int dim = 0;
            cgsize_t len[3];
            cg_array_info(a, name, &type, &dim, len);
            if (std::string(name) == "DischValues") cg_array_read_as(a, CGNS_ENUMV(RealDouble), o.discharges.data());
        }
    }
    cg_nsols(fn, 1, 1, &o.solutions);
    cg_close(fn);
    return o;
}

// One real output field of output k (1-based), case-file node order.
inline std::vector<double> read_field(const std::string& file, int k, const std::string& field) {
    int fn = 0;
    if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) throw std::runtime_error(cg_get_error());
    char zname[33];
    cgsize_t size[9];
    cg_zone_read(fn, 1, 1, zname, size);
    std::vector<double> data(static_cast<std::size_t>(size[0] * size[1]));
    cgsize_t lo[2] = {1, 1}, hi[2] = {size[0], size[1]};
    const int status =
        cg_field_read(fn, 1, 1, k, field.c_str(), CGNS_ENUMV(RealDouble), lo, hi, data.data());
    cg_close(fn);
    if (status != CG_OK) throw std::runtime_error("field " + field + " not readable");
    return data;
}

// Node coordinates written with output k (1-based), case-file node order.
struct NodeCoordinates {
    std::vector<double> x, y;
};

inline NodeCoordinates read_output_grid(const std::string& file, int k) {
    int fn = 0;
    if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) throw std::runtime_error(cg_get_error());
    char name[33];
    cgsize_t size[9];
    cg_zone_read(fn, 1, 1, name, size);
    NodeCoordinates c;
    c.x.resize(static_cast<std::size_t>(size[0] * size[1]));
    c.y.resize(c.x.size());
    const std::string wanted = "GridCoordinatesForSolution" + std::to_string(k);
    int grids = 0, found = 0;
    cg_ngrids(fn, 1, 1, &grids);
    for (int g = 1; g <= grids && !found; ++g)
        if (cg_grid_read(fn, 1, 1, g, name) == CG_OK && wanted == name) found = g;
    int arrays = 0;
    if (found && cg_goto(fn, 1, "Zone_t", 1, "GridCoordinates_t", found, "end") == CG_OK) cg_narrays(&arrays);
    int read = 0;
    for (int a = 1; a <= arrays; ++a) {
        CGNS_ENUMT(DataType_t) type;
        int dim = 0;
        cgsize_t len[3];
        cg_array_info(a, name, &type, &dim, len);
        if (std::string(name) == "CoordinateX") read += cg_array_read_as(a, CGNS_ENUMV(RealDouble), c.x.data()) == CG_OK;
        if (std::string(name) == "CoordinateY") read += cg_array_read_as(a, CGNS_ENUMV(RealDouble), c.y.data()) == CG_OK;
    }
    cg_close(fn);
    if (read != 2) throw std::runtime_error("grid " + wanted + " not readable");
    return c;
}

}  // namespace rivora::testing

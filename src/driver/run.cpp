// Program entry and start-up: floating-point mode, worker threads, banner, case-file name,
// opening the case file and reading grid, attributes and conditions; then set-up and time loop.
// A fatal stop closes the case file (results written so far stay readable) and exits with 1.
#include "driver/run.hpp"

#include <cgnslib.h>
#include <fmt/format.h>
#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <iostream>
#include <new>

#include "casefile/case_reading.hpp"
#include "casefile/condition_reader.hpp"
#include "casefile/switches.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "core/isolated.hpp"

namespace rivora::driver {

namespace {

// Flush-to-zero and denormals-are-zero on every thread of the pool.
void set_floating_point_mode() {
#pragma omp parallel
    {
        _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
        _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    }
}

std::string case_file_name(int argc, char** argv) {
    if (argc == 2) return std::string(argv[1]).substr(0, 250);
    fmt::print("{}\n", fmtf::ld("input filename: ?"));
    std::fflush(stdout);
    return read_list_item(std::cin).substr(0, 250);
}

// Reads the whole case file once in a child process, read-only and silently. A damaged file can crash the CGNS or
// HDF5 library itself while it parses the file; the child then ends by a signal, and the run stops with a
// message before it has opened the file for writing. Otherwise (read, or stopped on a check that the run itself
// repeats with its message) the run goes on. Returns the signal, or 0.
int read_in_child(const std::string& file) {
    return run_isolated(
               [&file] {
                   int fn = -1;
                   if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) return 0;
                   try {
                       casefile::read_whole_case(fn, file);
                   } catch (const FatalStop&) {
                   }
                   cg_close(fn);
                   return 0;
               },
               true)
        .signal;
}

}  // namespace

std::string read_list_item(std::istream& in) {
    char ch = 0;
    while (in.get(ch) && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')) {}
    if (!in) return {};
    std::string item;
    if (ch == '\'' || ch == '"') {
        const char quote = ch;
        while (in.get(ch)) {
            if (ch != quote) {
                item += ch;
            } else if (in.peek() == quote) {  // a doubled quote stands for one
                in.get(ch);
                item += ch;
            } else {
                break;
            }
        }
        return item;
    }
    do {
        if (ch == ' ' || ch == ',' || ch == '\t' || ch == '\n' || ch == '\r') break;
        item += ch;
    } while (in.get(ch));
    return item;
}

void open_and_read(Run& r) {
    if (const int signal = read_in_child(r.file_name))
        fatal({fmtf::ld(fmt::format("Case file {} is damaged: the CGNS library fails while reading it ({}); the file "
                                    "has not been changed",
                                    r.file_name, signal_text(signal)))});
    int fn = -1;
    const std::string& path = r.open_path.empty() ? r.file_name : r.open_path;
    if (cg_open(path.c_str(), CG_MODE_MODIFY, &fn) != CG_OK) {
        cg_error_print();
        fatal({fmtf::ld(fmt::format("Case file {} cannot be opened", r.file_name))});
    }
    r.cf.fn = fn;
    // status 1: the layout is not there; any other status is the library's, with its own message
    if (const int st = casefile::cf_init_modify(r.cf, fn); st == 1) {
        fatal({fmtf::ld(fmt::format("Case file {} has no base \"Ovra\" with zone \"OvraZone\"", r.file_name))});
    } else if (st != 0) {
        cg_error_print();
        fatal({fmtf::ld(fmt::format("Case file {}: its bases and zones cannot be listed, or its old results cannot be "
                                    "removed",
                                    r.file_name))});
    }
    r.input = casefile::read_grid_input(r.cf, r.file_name);
    if (casefile::cf_init_read(r.cf, fn) != 0)
        fatal({fmtf::ld(fmt::format("Case file {} has no base \"Ovra\"", r.file_name))});
    r.m.cond = casefile::read_conditions(r.cf, r.file_name, r.input.isize - 1, r.input.jsize - 1);
    r.m.on = casefile::decode_switches(r.m.cond, r.input.isize - 1, r.file_name);
}

void open_run(Run& r) {
    open_and_read(r);
    setup_input(r);
    setup_state(r);
    r.summary.begin(r.m, r.monitors.levee_drawn);
}

int run_main(int argc, char** argv) {
    set_floating_point_mode();
    fmt::print("{}\n{}\n", fmtf::ld("Last updated 2015/3/31"), fmtf::ld("rivora_Breach_v1.0.exe"));
    Run r;
    int status = 0;
    try {
        r.file_name = case_file_name(argc, argv);
        r.open_path = r.work.begin(r.file_name);
        if (phase_timers_requested()) r.phases.start();
        open_run(r);
        r.phases.lap(Phase::setup);
        time_loop(r);
        if (r.failed_outputs > 0) {
            fmt::print("{}\n", fmtf::ld(fmt::format("{} output steps are missing from {}: the case file could not "
                                                    "take them",
                                                    r.failed_outputs, r.file_name)));
            status = 2;
        }
    } catch (const FatalStop&) {
        status = 1;
    } catch (const std::bad_alloc&) {
        fmt::print("{}\n", fmtf::ld(fmt::format("Not enough memory for the run of {}", r.file_name)));
        status = 1;
    }
    std::fflush(stdout);
    if (r.cf.fn < 0) {
        r.work.abandon();
    } else {
        if (cg_close(r.cf.fn) != CG_OK) {
            cg_error_print();
            status = 1;
        }
        if (const std::string error = r.work.finish(); !error.empty()) {
            fmt::print("{}\n", fmtf::ld(fmt::format("The case file {} could not be replaced by its working copy; {}",
                                                    r.file_name, error)));
            if (status == 0) status = 2;
        }
    }
    r.phases.lap(Phase::output);
    if (r.phases.on()) fmt::print(stderr, "{}", r.phases.summary(r.m.clock.step, omp_get_max_threads()));
    return status;
}

}  // namespace rivora::driver

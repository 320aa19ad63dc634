// Test support: case files written by the case builder, and a solver set-up
// run on them in-process (open, read, set up) with the stop lines of a fatal stop.
#pragma once

#include <cgnslib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "case/casebuild.hpp"
#include "core/fatal.hpp"
#include "driver/run.hpp"
#include "support/run_solver.hpp"
#include "support/temp_dir.hpp"

namespace rivora::testing {

// A solver run opened on a case file; the case file is closed at destruction.
struct OpenRun {
    std::unique_ptr<driver::Run> run = std::make_unique<driver::Run>();
    ~OpenRun() {
        if (run->cf.fn >= 0) cg_close(run->cf.fn);
    }
    Model& m() { return run->m; }
};

// Writes the case and runs start-up and the input set-up on it (with `with_state` the solver's whole opening,
// driver::open_run), in `dir` (monitor files go there too). Throws FatalStop as the solver would stop.
inline std::unique_ptr<OpenRun> set_up(const casebuild::CaseSpec& c, const TempDir& dir, bool with_state = false) {
    const auto cwd = std::filesystem::current_path();
    auto r = std::make_unique<OpenRun>();
    r->run->file_name = dir.file("case.cgn");
    casebuild::write_case(c, r->run->file_name);
    std::filesystem::current_path(dir.path());
    try {
        if (with_state) {
            driver::open_run(*r->run);
        } else {
            driver::open_and_read(*r->run);
            driver::setup_input(*r->run);
        }
    } catch (...) {
        std::filesystem::current_path(cwd);
        throw;
    }
    std::filesystem::current_path(cwd);
    return r;
}

// The console lines of the fatal stop that set-up ends with; empty when set-up succeeds.
inline std::vector<std::string> stop_lines(const casebuild::CaseSpec& c, bool with_state = false) {
    TempDir dir;
    ::testing::internal::CaptureStdout();
    try {
        set_up(c, dir, with_state);
    } catch (const FatalStop& stop) {
        ::testing::internal::GetCapturedStdout();
        return stop.lines;
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    ::testing::internal::GetCapturedStdout();
    return {};
}

// A preset with its hydrograph squeezed into `duration` seconds and an output every `tuk` seconds.
inline casebuild::CaseSpec short_case(const std::string& preset, double duration, double tuk) {
    auto c = casebuild::preset(preset);
    const double scale = duration / c.time.back();
    for (auto& t : c.time) t *= scale;
    if (c.tributary) c.tributary->param = c.time;
    c.set("tuk", tuk);
    return c;
}

// A straight channel in uniform flow: the preset with its discharge, roughness and slope named, so
// that a test can compare with Manning's normal depth.
struct UniformChannel {
    double q = 20.0, n = 0.03, width = 20.0, slope = 0.002, length = 150.0, z_down = 0.0;
    int nx = 30, ny = 6;
    double normal_depth() const { return std::pow(q * n / (width * std::sqrt(slope)), 0.6); }
    casebuild::CaseSpec spec(double duration, double tuk) const {
        auto c = casebuild::preset("channel", casebuild::Options()
                                                  .set("nx", double(nx))
                                                  .set("ny", double(ny))
                                                  .set("length", length)
                                                  .set("width", width)
                                                  .set("slope", slope)
                                                  .set("z_down", z_down)
                                                  .set("manning", n)
                                                  .set("discharge", q)
                                                  .set("duration", duration));
        c.set("tuk", tuk);
        c.set("j_qbs", 0);  // a fixed bed: flow only
        return c;
    }
};

// The sand channel of the sediment runs: 1.8 m3/s in a channel 8 m wide and 40 m long on a slope of 0.002 with
// n = 0.02, about 0.25 m deep at 0.9 m/s (a friction velocity of 0.07 m/s); cells of 40 / nx x 8 / ny m.
inline UniformChannel sand_channel(int nx = 40, int ny = 8) {
    UniformChannel ch;
    ch.q = 1.8;
    ch.n = 0.02;
    ch.width = 8.0;
    ch.slope = 0.002;
    ch.length = 40.0;
    ch.nx = nx;
    ch.ny = ny;
    return ch;
}

// A 90-degree bend turning left (towards j = ny, so the node row j = 0 is the outer bank) of radius 16 m and
// width 8 m, on the slope and roughness of the sand channel with its discharge: 8 cells in, 24 along the bend,
// 8 out, 8 across.
struct SandBend {
    int nx_in = 8, nx_bend = 24, nx_out = 8, ny = 8;
    int isize() const { return nx_in + nx_bend + nx_out + 1; }
    casebuild::CaseSpec spec(double duration, double tuk) const {
        auto c = casebuild::preset("bend", casebuild::Options()
                                               .set("nx_in", double(nx_in))
                                               .set("nx_bend", double(nx_bend))
                                               .set("nx_out", double(nx_out))
                                               .set("ny", double(ny))
                                               .set("length_in", 8.0)
                                               .set("length_out", 8.0)
                                               .set("radius", 16.0)
                                               .set("angle", 90.0)
                                               .set("width", 8.0)
                                               .set("slope", 0.002)
                                               .set("manning", 0.02)
                                               .set("discharge", 1.8)
                                               .set("duration", duration));
        c.set("tuk", tuk);
        return c;
    }
};

// Sediment transport in mode "j_qbqs" (1 bedload, 2 with suspended load) of a sand of diam_mm, bedload by the
// Meyer-Peter-Mueller form, the bed moving from "ster" on without slope collapse, time step dt.
inline casebuild::CaseSpec with_sediment(casebuild::CaseSpec c, int j_qbqs, double diam_mm, double ster, double dt) {
    c.set("j_qbs", 1);
    c.set("j_qbqs", j_qbqs);
    c.set("radozuv_erosion", 0);
    c.set("j_bedload", 0);
    c.set("diam", diam_mm);
    c.set("ster", ster);
    c.set("j_collaps", 0);
    c.set("dt", dt);
    return c;
}

// The case written twice into `dir` ("one.cgn", "two.cgn") and run to its end by the solver on one thread
// and on two; the paths of the two case files.
struct ThreadRuns {
    std::string one, two;
};

inline ThreadRuns run_on_one_and_two_threads(const casebuild::CaseSpec& c, const TempDir& dir) {
    ThreadRuns r{dir.file("one.cgn"), dir.file("two.cgn")};
    casebuild::write_case(c, r.one);
    casebuild::write_case(c, r.two);
    const auto one = run_solver(r.one, dir.path().string(), "1");
    EXPECT_EQ(one.status, 0) << one.out;
    const auto two = run_solver(r.two, dir.path().string(), "2");
    EXPECT_EQ(two.status, 0) << two.out;
    return r;
}

// A small levee-breach reach (channel, levee, floodplain) whose flood reaches the trigger after about 35 s;
// its levee erodes fast ("alphaSta" = 80) so that the breach widens within the minute of the hydrograph.
struct SmallBreach {
    static constexpr int nx = 30, channel_ny = 6, levee_ny = 3, floodplain_ny = 6;
    // `more` adds options of the preset (or replaces these).
    static casebuild::CaseSpec spec(double trigger_height = 0.1, double duration = 60.0, casebuild::Options more = {}) {
        casebuild::Options o = casebuild::Options()
                                   .set("nx", double(nx))
                                   .set("length", 150.0)
                                   .set("channel_ny", double(channel_ny))
                                   .set("channel_width", 12.0)
                                   .set("levee_ny", double(levee_ny))
                                   .set("levee_width", 6.0)
                                   .set("floodplain_ny", double(floodplain_ny))
                                   .set("floodplain_width", 12.0)
                                   .set("discharge", 5.0)
                                   .set("peak_discharge", 40.0)
                                   .set("trigger_height", trigger_height)
                                   .set("rise_time", 10.0)
                                   .set("duration", duration);
        for (auto& [name, value] : more.values) o.values[name] = value;
        auto c = casebuild::preset("breach", o);
        c.set("tuk", 10.0);
        c.set("dt", 0.1);
        c.set("ster", 0.0);
        c.set("alphaSta", 80.0);
        return c;
    }
};

// A small straight channel of nx x ny cells.
inline casebuild::CaseSpec small_channel(int nx = 8, int ny = 8) {
    return casebuild::preset("channel", casebuild::Options().set("nx", double(nx)).set("ny", double(ny)));
}

}  // namespace rivora::testing

// Whole runs with eroding banks ("j_bank" = 1) on the straight sand channel: the banks retreat, the grid widens
// with them (bank node rows outward, the other nodes evenly between, metrics of the moved grid), every output
// carries the grid of its time, water is conserved while the grid moves, margins that leave no eroding column
// keep the grid, and the results do not depend on the thread count.
// Keys: "j_bank", "bheight", "i_erosion_start", "i_erosion_end", "j_smooth", "i_smooth" as set here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "driver/clock.hpp"
#include "driver/run.hpp"
#include "driver/water_budget.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/boundary.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/sediment_budget.hpp"

using namespace rivora;
using rivora::testing::cell_area;
using rivora::testing::read_outputs;
using rivora::testing::TempDir;

namespace {

// 1 mm sand in the sand channel of 40 x 8 cells of 1 m (Shields number near 0.3, bedload about 1.4e-4 m2/s) with
// banks 0.3 m high that erode at sections 6..34 (margins of 5 columns).
constexpr int nx = 40, ny = 8, margin = 5;

casebuild::CaseSpec eroding_channel(double duration, double tuk) {
    auto c = rivora::testing::sand_channel(nx, ny).spec(duration, tuk);
    c = rivora::testing::with_sediment(c, 1, 1.0, 0.0, 0.1);
    c.set("snst", 0.0);
    c.set("j_bank", 1);
    c.set("bheight", 0.3);
    c.set("i_erosion_start", margin);
    c.set("i_erosion_end", margin);
    return c;
}

// Node (i, j) of an output grid (case-file order: i fastest).
std::size_t node(int i, int j) { return static_cast<std::size_t>(j) * (nx + 1) + i; }

}  // namespace

// The run of 300 s as a user sees it: the output grid of every output. Node lines 5..35 lie between eroding cell
// columns (or beside one) and move; the others stay. Cross-sections stay straight lines along y (the bank nodes
// move along their last cell edge, which runs along y), with the nodes evenly spaced between the banks.
TEST(BankErosion, BanksRetreatAndEveryOutputCarriesTheWiderGrid) {
    TempDir dir;
    const std::string file = dir.file("bank.cgn");
    casebuild::write_case(eroding_channel(300.0, 60.0), file);
    const auto run = rivora::testing::run_solver(file, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto o = read_outputs(file);
    ASSERT_EQ(o.solutions, 6);
    std::vector<rivora::testing::NodeCoordinates> grids;
    for (int k = 1; k <= o.solutions; ++k) grids.push_back(rivora::testing::read_output_grid(file, k));
    const auto& first = grids.front();
    const auto& last = grids.back();
    std::printf("bank erosion, section 20: width %.5f m at %.0f s", first.y[node(20, ny)] - first.y[node(20, 0)],
                o.times[0]);
    for (std::size_t k = 1; k < grids.size(); ++k)
        std::printf(", %.5f m at %.0f s", grids[k].y[node(20, ny)] - grids[k].y[node(20, 0)], o.times[k]);
    std::printf("\n");

    for (int i = 0; i <= nx; ++i) {
        const bool moves = i >= margin && i <= nx - margin;
        for (std::size_t k = 1; k < grids.size(); ++k) {
            const auto &g = grids[k], &before = grids[k - 1];
            if (!moves) {
                for (int j = 0; j <= ny; ++j) {
                    EXPECT_EQ(g.x[node(i, j)], first.x[node(i, j)]) << i << "," << j;
                    EXPECT_EQ(g.y[node(i, j)], first.y[node(i, j)]) << i << "," << j;
                }
                continue;
            }
            if (i > margin && i < nx - margin) {  // between two eroding columns: both banks retreat at every output
                EXPECT_LT(g.y[node(i, 0)], before.y[node(i, 0)]) << "node line " << i << ", output " << k + 1;
                EXPECT_GT(g.y[node(i, ny)], before.y[node(i, ny)]) << "node line " << i << ", output " << k + 1;
            }
            const double y0 = g.y[node(i, 0)], w = g.y[node(i, ny)] - y0;
            for (int j = 0; j <= ny; ++j) {
                EXPECT_EQ(g.x[node(i, j)], first.x[node(i, j)]) << i << "," << j;
                EXPECT_NEAR(g.y[node(i, j)], y0 + w * j / ny, 1e-12) << i << "," << j;
            }
        }
    }
    // uniform flow along a straight channel erodes both banks alike
    const double left = first.y[node(20, 0)] - last.y[node(20, 0)];
    const double right = last.y[node(20, ny)] - first.y[node(20, ny)];
    EXPECT_GT(left, 1e-3);
    EXPECT_NEAR(right, left, 0.01 * left);
}

// Step by step in the solver's own loop: after every step the metrics are those of the grid as it now stands, and
// the water of the reach changes by what flows through its ends (to round-off) and by what the bed updates displace, while the grid move itself keeps every cell's water.
TEST(BankErosion, WaterIsConservedWhileTheGridWidens) {
    TempDir dir;
    auto open = rivora::testing::set_up(eroding_channel(200.0, 1e6), dir, true);
    driver::Run& r = *open->run;
    Model& m = r.m;
    ::testing::internal::CaptureStdout();
    double inflow = 0, flow_gap = 0, move_gap = 0, widening = 0, largest_metric = 0, least_depth = 1e9;
    const double width0 = m.grid.y(20, ny) - m.grid.y(20, 0);
    for (;;) {
        ++m.clock.step;
        const double water_before = driver::stored_water(m);
        driver::advance_flow(r);
        const double water_flowed = driver::stored_water(m), carried_in = driver::net_inflow(m) * m.cond.dt;
        for (int j = 1; j <= ny; ++j) inflow += m.flow.qu(0, j) * m.grid.det * m.cond.dt;
        flow_gap += water_flowed - water_before - carried_in;
        // the bed update holds the level: on the grid of the step the water changes by minus the bed change
        // (no deposit comes within hmin of the surface here, which would lift the level)
        const Field2D<double> hs_flowed = m.flow.hs, sj_flowed = m.met.sj;
        driver::advance_bed(r);
        hydro::HSHIFT(m, m.flow);
        double bed_water = 0.0, grown = 0.0;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx - 1; ++i) {
                const double a_old = m.grid.dxi * m.grid.det / sj_flowed(i, j);
                bed_water -= m.sed.dzb(i, j) * a_old;
                grown += hs_flowed(i, j) * (cell_area(m, i, j) - a_old);
                least_depth = std::min(least_depth, hs_flowed(i, j) - m.sed.dzb(i, j));
            }
        // what the grid move changed beyond the bed update: nothing, if every cell keeps its water
        move_gap += driver::stored_water(m) - water_flowed - bed_water;
        widening += grown;
        Model fresh = m;
        geometry::GCOEFS(fresh);
        for (int j = 0; j <= ny + 1; ++j)
            for (int i = 0; i <= nx + 1; ++i)
                largest_metric = std::max(largest_metric, std::abs(fresh.met.sj(i, j) - m.met.sj(i, j)));
        if (driver::run_ends_after(m.clock.step, m.clock.n_end)) break;
        m.clock.time = driver::step_time(m.clock.step, m.cond.dt);
    }
    ::testing::internal::GetCapturedStdout();
    const double width = m.grid.y(20, ny) - m.grid.y(20, 0);
    std::printf("widening channel: section 20 from %.4f to %.4f m; inflow %.2f m3, flow-step imbalance %.5f m3 "
                "(%.4f %%), grid moves %.3e m3 (the moved cells at their old depths would hold %.4f m3 more)\n",
                width0, width, inflow, flow_gap, 100 * flow_gap / inflow, move_gap, widening);
    ASSERT_GT(least_depth, 2 * m.ref.hmin);
    EXPECT_GT(width, width0 + 1e-3);
    EXPECT_EQ(largest_metric, 0.0);
    EXPECT_LT(std::abs(flow_gap), 1e-9 * inflow);
    EXPECT_LT(std::abs(move_gap), 1e-9 * inflow);
}


// Margins whose sum reaches nx - 1 leave no cell column whose banks erode: every output carries the input grid.
TEST(BankErosion, MarginsWithoutAnErodingColumnNeverMoveTheGrid) {
    for (auto [start, end] : {std::pair{20, 19}, std::pair{0, 39}, std::pair{40, 40}}) {
        SCOPED_TRACE(::testing::Message() << start << " " << end);
        TempDir dir;
        const std::string file = dir.file("bank.cgn");
        auto c = eroding_channel(60.0, 20.0);
        c.set("i_erosion_start", start);
        c.set("i_erosion_end", end);
        casebuild::write_case(c, file);
        const auto run = rivora::testing::run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(read_outputs(file).solutions, 4);
        const auto first = rivora::testing::read_output_grid(file, 1);
        for (int k = 2; k <= 4; ++k) {
            const auto g = rivora::testing::read_output_grid(file, k);
            EXPECT_EQ(g.x, first.x) << "output " << k;
            EXPECT_EQ(g.y, first.y) << "output " << k;
        }
    }
}

// Bank shifting, with smoothing, gives the same grid and fields on one thread and on two.
TEST(BankErosion, ResultsDoNotDependOnTheThreadCount) {
    auto c = eroding_channel(60.0, 20.0);
    c.set("j_smooth", 1);
    c.set("i_smooth", 2);
    TempDir dir;
    const auto runs = rivora::testing::run_on_one_and_two_threads(c, dir);
    ASSERT_FALSE(HasFailure());
    const auto o = read_outputs(runs.one);
    ASSERT_EQ(o.solutions, 4);
    for (int k = 1; k <= o.solutions; ++k) {
        const auto one = rivora::testing::read_output_grid(runs.one, k);
        const auto two = rivora::testing::read_output_grid(runs.two, k);
        EXPECT_EQ(one.x, two.x) << "output " << k;
        EXPECT_EQ(one.y, two.y) << "output " << k;
        for (const char* field : {"Depth(m)", "VelocityY", "ElevationChange(m)"})
            EXPECT_EQ(rivora::testing::read_field(runs.one, k, field), rivora::testing::read_field(runs.two, k, field))
                << field << ", output " << k;
    }
    const auto last = rivora::testing::read_output_grid(runs.one, o.solutions);
    EXPECT_GT(last.y[node(20, ny)] - last.y[node(20, 0)], ny * 1.0);  // the channel did widen
}

// ParaView reads each output with its own grid: the y extent of the data set grows from time step to time step.
TEST(BankErosion, ResultsOpenAsAMovingGridInParaView) {
    if (!std::filesystem::exists("/usr/bin/pvpython")) GTEST_SKIP() << "ParaView (pvpython) is not installed";
    TempDir dir;
    casebuild::write_case(eroding_channel(120.0, 60.0), dir.file("case.cgn"));
    ASSERT_EQ(rivora::testing::run_solver(dir.file("case.cgn"), dir.path().string()).status, 0);
    std::ofstream(dir.file("check.py")) << R"(import sys
from paraview.simple import CGNSSeriesReader
r = CGNSSeriesReader(FileNames=[sys.argv[1]])
r.UpdatePipelineInformation()
for t in r.TimestepValues:
    r.UpdatePipeline(t)
    b = r.GetDataInformation().GetBounds()
    print('extent %g %.6f' % (t, b[3] - b[2]))
)";
    const auto pv = rivora::testing::run_command("/usr/bin/pvpython check.py case.cgn", dir.path().string());
    ASSERT_EQ(pv.status, 0) << pv.out;
    std::vector<double> extent;
    const std::regex line(R"(extent (\S+) (\S+))");
    for (std::sregex_iterator it(pv.out.begin(), pv.out.end(), line), end; it != end; ++it)
        extent.push_back(std::stod((*it)[2]));
    ASSERT_EQ(extent.size(), 3u) << pv.out;
    EXPECT_NEAR(extent[0], ny * 1.0, 1e-9) << pv.out;
    EXPECT_GT(extent[1], extent[0] + 1e-3) << pv.out;
    EXPECT_GT(extent[2], extent[1] + 1e-3) << pv.out;
}

// The run summary counts the bank material that enters through the bank faces, and the sediment budget closes to
// round-off without a warning both with eroding banks that stay ("j_bank" = 2) and with shifting banks, whose
// grid changes its cell areas every step (the line then says how its bed gain is measured).
TEST(BankErosion, RunSummaryCountsTheBankMaterial) {
    for (int j_bank : {2, 1}) {
        SCOPED_TRACE(j_bank);
        TempDir dir;
        auto c = eroding_channel(60.0, 30.0);
        c.set("j_bank", j_bank);
        casebuild::write_case(c, dir.file("case.cgn"));
        const auto run = rivora::testing::run_solver(dir.file("case.cgn"), dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        const auto at = run.out.find("   sediment budget");
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        std::printf("%s\n", line.c_str());
        const double in = std::stod(line.substr(line.find("bedload in ") + 11));
        const double imbalance = std::stod(line.substr(line.find("(", line.find("imbalance")) + 1));
        EXPECT_GT(in, 0.2);  // through the inflow line alone about 0.1 m3
        EXPECT_LT(std::abs(imbalance), 1e-6) << line;
        EXPECT_EQ(run.out.find("Warning: the sediment budget"), std::string::npos) << run.out;
        EXPECT_EQ(line.find("the banks shift") != std::string::npos, j_bank == 1) << line;
    }
}

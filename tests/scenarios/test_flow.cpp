// Whole runs that check the flow itself from the results in the case file: uniform flow at
// Manning's normal depth, conservation of water volume, and results independent of the
// number of threads.
#include <gtest/gtest.h>

#include <cmath>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

using Channel = rivora::testing::UniformChannel;

// Water volume of the cells of a uniform rectangular grid from the node depths of output k:
// a node depth is the plain mean of its k_n cells, so sum_n k_n * depth_n * (cell area / 4) is
// exactly the sum of the cell depths times the cell area.
double stored_volume(const std::string& file, int k, int isize, int jsize, double cell_area) {
    const auto depth = read_field(file, k, "Depth(m)");
    double volume = 0.0;
    for (int j = 0; j < jsize; ++j)
        for (int i = 0; i < isize; ++i) {
            const int cells = (i == 0 || i == isize - 1 ? 1 : 2) * (j == 0 || j == jsize - 1 ? 1 : 2);
            volume += cells * depth[static_cast<std::size_t>(j) * isize + i] * cell_area / 4.0;
        }
    return volume;
}

}  // namespace

TEST(Flow, UniformFlowKeepsManningNormalDepth) {
    const Channel ch;
    for (int j_cip : {0, 1}) {  // cubic-profile and upwind advection
        TempDir dir;
        // about four flow-through times (the mean velocity is about 1.3 m/s)
        auto c = ch.spec(480.0, 240.0);
        c.set("j_cip", j_cip);
        const auto file = dir.file("channel.cgn");
        casebuild::write_case(c, file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        const auto o = read_outputs(file);
        ASSERT_EQ(o.solutions, 3);
        EXPECT_EQ(o.discharges.back(), ch.q);
        const auto depth = read_field(file, 3, "Depth(m)");
        const int isize = ch.nx + 1, jmid = ch.ny / 2;
        const double normal = ch.normal_depth();
        for (int i : {ch.nx / 4, ch.nx / 2, 3 * ch.nx / 4}) {
            const double d = depth[static_cast<std::size_t>(jmid) * isize + i];
            std::printf("j_cip %d, node %d: depth %.5f m, normal depth %.5f m, error %.3f %%\n", j_cip, i, d, normal,
                        100.0 * (d - normal) / normal);
            EXPECT_NEAR(d, normal, 0.01 * normal) << "node column " << i << ", j_cip " << j_cip;
        }
    }
}

// Each step ends with the levels its face fluxes give, so the reach stores what flowed in to round-off
// (the output depths are written in double precision).
TEST(Flow, ClosedReachStoresWhatFlowsIn) {
    const Channel ch;
    for (int j_cip : {0, 1}) {  // cubic-profile and upwind advection
        auto c = ch.spec(60.0, 20.0);
        c.set("j_cip", j_cip);
        for (int j = 1; j <= ch.ny; ++j) {
            c.obstacle[c.cell(ch.nx, j)] = 1;  // a wall across the downstream end
            c.dist_type[c.cell(ch.nx, j)] = 0;
        }
        TempDir dir;
        const auto file = dir.file("closed.cgn");
        casebuild::write_case(c, file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        const auto o = read_outputs(file);
        ASSERT_EQ(o.solutions, 4);
        const double cell_area = (ch.length / ch.nx) * (ch.width / ch.ny);
        const double v0 = stored_volume(file, 1, ch.nx + 1, ch.ny + 1, cell_area);
        for (int k = 2; k <= 4; ++k) {
            const double inflow = ch.q * (o.times[k - 1] - o.times[0]);
            const double stored = stored_volume(file, k, ch.nx + 1, ch.ny + 1, cell_area) - v0;
            std::printf("j_cip %d, t = %.0f s: inflow %.3f m3, stored %.3f m3, error %.4f %%\n", j_cip, o.times[k - 1],
                        inflow, stored, 100.0 * (stored - inflow) / inflow);
            EXPECT_NEAR(stored, inflow, 1e-9 * inflow) << "output " << k << ", j_cip " << j_cip;
        }
    }
}

TEST(Flow, ResultsDoNotDependOnTheThreadCount) {
    const auto c = rivora::testing::short_case("breach", 20.0, 5.0);
    TempDir dir;
    const auto runs = rivora::testing::run_on_one_and_two_threads(c, dir);
    ASSERT_FALSE(HasFailure());
    const auto o = read_outputs(runs.one);
    ASSERT_EQ(o.solutions, 5);
    EXPECT_EQ(o.discharges, read_outputs(runs.two).discharges);
    for (const char* field : {"VelocityX", "VelocityY", "Depth(m)", "Elevation(m)", "WaterSurfaceElevation(m)",
                              "ElevationChange(m)", "Vorticity(s-1)", "MeanDiameter(mm)",
                              "SuspendedSedimentConcentration", "Sheilds Number"})
        for (int k = 1; k <= o.solutions; ++k)
            ASSERT_EQ(read_field(runs.one, k, field), read_field(runs.two, k, field))
                << field << " at output " << k;
}

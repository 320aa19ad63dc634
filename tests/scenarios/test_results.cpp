// What the case file holds after a run, checked against the input and against the model itself:
// elevations and grid in the case file's own datum and frame, the water surface as depth plus
// elevation, the model's node velocities, and the output times, in ADF and HDF5 case files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/threads.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

// A uniform channel whose bed lies about 100 m up and whose nodes lie hundreds of kilometres from
// the origin, so that a datum or origin left out (or added twice) cannot cancel out. A written node
// elevation is the mean of the bed of the cells that share the node, which on this plane bed is the
// input elevation itself except on the two end columns (half a cell of slope away). Once the flow is
// uniform (the last output, about two flow-through times in) the velocity at an inner node is Q / (B h)
// with the node's own depth h. The start state is not uniform: its last section starts at the
// downstream level and is filled by the free outflow in the first step, so the last inner face starts
// with twice the velocity.
TEST(Results, WrittenFieldsAreTheModelsInTheCaseFilesFrameAndDatum) {
    rivora::testing::UniformChannel ch;
    ch.z_down = 100.0;
    const double q = ch.q, width = ch.width, x0 = 512345.0, y0 = 4123456.0;
    const int nx = ch.nx, ny = ch.ny;
    auto base = ch.spec(240.0, 80.0);
    for (auto& x : base.x) x += x0;
    for (auto& y : base.y) y += y0;
    const int isize = nx + 1;
    // bed of node (i, j), i = 0..nx, from the cell beds the solver forms from the input
    const auto node_bed = [&](int i, int j) {
        double sum = 0.0;
        int cells = 0;
        for (int ci : {i, i + 1})
            for (int cj : {j, j + 1})
                if (ci >= 1 && ci <= nx && cj >= 1 && cj <= ny) sum += base.cell_bed(ci, cj), ++cells;
        return sum / cells;
    };

    for (auto format : {casebuild::FileFormat::adf, casebuild::FileFormat::hdf5}) {
        SCOPED_TRACE(format == casebuild::FileFormat::adf ? "ADF" : "HDF5");
        auto c = base;
        c.format = format;
        TempDir dir;
        const auto file = dir.file("solver.cgn");
        casebuild::write_case(c, file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;

        // the same case in-process, into its own case file ("case.cgn"): its last output is the program's
        rivora::testing::ThreadCount one(1);
        ::testing::internal::CaptureStdout();
        auto open = rivora::testing::set_up(c, dir, true);
        driver::time_loop(*open->run);
        ::testing::internal::GetCapturedStdout();
        open.reset();  // closes its case file
        const auto in_process = dir.file("case.cgn");

        const auto o = read_outputs(file);
        ASSERT_EQ(o.solutions, 4);
        EXPECT_EQ(o.times, (std::vector<double>{0, 80, 160, 240}));
        EXPECT_EQ(o.discharges, (std::vector<double>(4, q)));
        double worst = 0.0;  // largest relative departure from Q / (B h) at the last output
        for (int k = 1; k <= o.solutions; ++k) {
            SCOPED_TRACE(k);
            const auto elevation = read_field(file, k, "Elevation(m)");
            const auto depth = read_field(file, k, "Depth(m)");
            const auto level = read_field(file, k, "WaterSurfaceElevation(m)");
            const auto vx = read_field(file, k, "VelocityX");
            const auto vy = read_field(file, k, "VelocityY");
            const auto grid = rivora::testing::read_output_grid(file, k);
            const bool last = k == o.solutions;
            const auto vx_in = last ? read_field(in_process, k, "VelocityX") : vx;
            const auto vy_in = last ? read_field(in_process, k, "VelocityY") : vy;
            const auto depth_in = last ? read_field(in_process, k, "Depth(m)") : depth;
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    const std::size_t p = static_cast<std::size_t>(j) * isize + i;
                    ASSERT_NEAR(elevation[p], node_bed(i, j), 1e-9) << "node " << i << "," << j;
                    if (i > 0 && i < nx) {
                        ASSERT_NEAR(elevation[p], c.elevation[p], 1e-9) << "node " << i << "," << j;
                    }
                    ASSERT_DOUBLE_EQ(level[p], depth[p] + elevation[p]) << "node " << i << "," << j;
                    ASSERT_NEAR(grid.x[p], c.x[p], 1e-8) << "node " << i << "," << j;
                    ASSERT_NEAR(grid.y[p], c.y[p], 1e-8) << "node " << i << "," << j;
                    ASSERT_GT(depth[p], 0.1) << "node " << i << "," << j;
                    if (k == o.solutions && i > 0 && i < nx) {
                        const double uniform = q / (width * depth[p]);
                        worst = std::max(worst, std::abs(vx[p] - uniform) / uniform);
                        ASSERT_NEAR(vx[p], uniform, 0.01 * uniform) << "node " << i << "," << j;
                        ASSERT_NEAR(vy[p], 0.0, 1e-3 * uniform) << "node " << i << "," << j;
                    }
                    ASSERT_NEAR(vx[p], vx_in[p], 1e-12) << "node " << i << "," << j;
                    ASSERT_NEAR(vy[p], vy_in[p], 1e-12) << "node " << i << "," << j;
                    ASSERT_NEAR(depth[p], depth_in[p], 1e-12) << "node " << i << "," << j;
                }
        }
        std::printf("written velocity at the inner nodes after %.0f s: largest departure from Q/(B h) %.3f %%\n",
                    o.times.back(), 100.0 * worst);
    }
}

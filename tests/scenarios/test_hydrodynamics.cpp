// Whole runs with the complete hydrodynamics: every eddy-viscosity model with both advection
// schemes in a bend, the superelevation of the bend's water surface, and a periodic channel
// that the level shift steers to its target discharge.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

std::size_t at(int i, int j, int isize) { return static_cast<std::size_t>(j) * isize + i; }

}  // namespace

// In a bend the surface stands higher at the outer bank: across the section the centrifugal
// acceleration U^2 / r of the flow is balanced by the cross slope, dh/dr = U^2 / (g r). Integrating
// that balance across mid-bend with the run's own node speeds gives the rise that the curvature terms
// of the momentum equations must produce. The rise is taken between the first and the last inner node
// rows: a written node level is the mean of the cells around the node, so the edge rows show the level
// of the outermost cell centres, half a cell inside the banks. Without the curvature terms the rise is
// 0; with them halved or doubled, half or twice the balance.
TEST(Hydrodynamics, BendRunsWithEveryModelAndBanksUpAtTheOuterBank) {
    const double q = 10.0, width = 10.0, radius = 30.0, length_in = 30.0, n = 0.03, slope = 0.002;
    const int nx_in = 15, nx_bend = 24, ny = 10;
    auto base = casebuild::preset("bend", casebuild::Options()
                                              .set("discharge", q)
                                              .set("width", width)
                                              .set("radius", radius)
                                              .set("manning", n)
                                              .set("slope", slope)
                                              .set("duration", 120.0));
    base.set("tuk", 60.0);
    const int isize = base.isize, mid = nx_in + nx_bend / 2;
    // the bend turns towards j = ny about the centre (length_in, radius): the outer bank is node row j = 0
    const auto r_of = [&](int j) {
        const std::size_t p = at(mid, j, isize);
        return std::hypot(base.x[p] - length_in, base.y[p] - radius);
    };

    struct Case { int j_snu, j_cip; };
    for (const Case k : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}, Case{2, 0}, Case{2, 1}}) {
        auto c = base;
        c.set("j_snu", k.j_snu);
        c.set("j_cip", k.j_cip);
        TempDir dir;
        casebuild::write_case(c, dir.file("bend.cgn"));
        const auto run = run_solver(dir.file("bend.cgn"), dir.path().string());
        ASSERT_EQ(run.status, 0) << "j_snu " << k.j_snu << " j_cip " << k.j_cip << "\n" << run.out;
        ASSERT_EQ(read_outputs(dir.file("bend.cgn")).solutions, 3);
        const auto level = read_field(dir.file("bend.cgn"), 3, "WaterSurfaceElevation(m)");
        const auto vx = read_field(dir.file("bend.cgn"), 3, "VelocityX");
        const auto vy = read_field(dir.file("bend.cgn"), 3, "VelocityY");
        for (double v : level) ASSERT_TRUE(std::isfinite(v));
        // trapezoidal integral of U^2 / (g r) from node row ny - 1 (inner) to node row 1 (outer)
        const auto balance = [&](int j) {
            const std::size_t p = at(mid, j, isize);
            return (vx[p] * vx[p] + vy[p] * vy[p]) / (constants::g * r_of(j));
        };
        double expected = 0.0;
        for (int j = 1; j < ny - 1; ++j) expected += 0.5 * (balance(j) + balance(j + 1)) * (r_of(j) - r_of(j + 1));
        const double rise = level[at(mid, 1, isize)] - level[at(mid, ny - 1, isize)];
        std::printf("j_snu %d j_cip %d: level of node row 1 - row ny-1 %.4f m, integrated balance %.4f m, ratio %.3f\n",
                    k.j_snu, k.j_cip, rise, expected, rise / expected);
        EXPECT_NEAR(rise, expected, 0.05 * expected) << "j_snu " << k.j_snu << " j_cip " << k.j_cip;
    }
}

TEST(Hydrodynamics, PeriodicChannelSettlesAtTheTargetDischarge) {
    const rivora::testing::UniformChannel ch;
    const double q0 = 10.0, q = 20.0, width = ch.width;
    const int nx = ch.nx, ny = ch.ny;
    auto c = ch.spec(300.0, 100.0);
    c.time = {0.0, 20.0, 300.0};
    c.discharge = {q0, q, q};
    c.set("jrep", 1);
    TempDir dir;
    casebuild::write_case(c, dir.file("periodic.cgn"));
    const auto run = run_solver(dir.file("periodic.cgn"), dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto o = read_outputs(dir.file("periodic.cgn"));
    ASSERT_EQ(o.solutions, 4);
    // discharge through the node column at mid-reach from the node depth and velocity of output k
    const auto discharge = [&](int k) {
        const auto depth = read_field(dir.file("periodic.cgn"), k, "Depth(m)");
        const auto vx = read_field(dir.file("periodic.cgn"), k, "VelocityX");
        const int isize = nx + 1, i = nx / 2;
        double flow = 0.0;
        for (int j = 0; j <= ny; ++j)
            flow += (j == 0 || j == ny ? 0.5 : 1.0) * (width / ny) * depth[at(i, j, isize)] * vx[at(i, j, isize)];
        return flow;
    };
    std::printf("periodic channel: discharge %.4f m3/s at the start, %.4f m3/s at the end, target %.4f m3/s\n",
                discharge(1), discharge(4), q);
    EXPECT_NEAR(discharge(1), q0, 0.02 * q0);
    EXPECT_NEAR(discharge(4), q, 0.02 * q);
}

// Whole runs with the complete hydrodynamics: every eddy-viscosity model with both advection
// schemes in a bend, the superelevation of the bend's water surface, and a periodic channel
// that the level shift steers to its target discharge.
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

std::size_t at(int i, int j, int isize) { return static_cast<std::size_t>(j) * isize + i; }

}  // namespace

// Free-vortex estimate of the cross slope in a bend: the surface at the outer bank stands higher
// than at the inner bank by about U^2 B / (g R).
TEST(Hydrodynamics, BendRunsWithEveryModelAndBanksUpAtTheOuterBank) {
    const double q = 10.0, width = 10.0, radius = 30.0, n = 0.03, slope = 0.002;
    const int nx_in = 15, nx_bend = 24, ny = 10;
    auto base = casebuild::preset("bend", casebuild::Options()
                                              .set("discharge", q)
                                              .set("width", width)
                                              .set("radius", radius)
                                              .set("manning", n)
                                              .set("slope", slope)
                                              .set("duration", 120.0));
    base.set("tuk", 60.0);
    const double depth = std::pow(q * n / (width * std::sqrt(slope)), 0.6);
    const double speed = q / (width * depth);
    const double expected = speed * speed * width / (9.8 * radius);
    const int isize = base.isize, mid = nx_in + nx_bend / 2;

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
        for (double v : level) ASSERT_TRUE(std::isfinite(v));
        // the bend turns towards j = ny: the outer bank is the node row j = 0
        const double rise = level[at(mid, 0, isize)] - level[at(mid, ny, isize)];
        std::printf("j_snu %d j_cip %d: outer - inner bank level %.4f m, free-vortex estimate %.4f m\n", k.j_snu,
                    k.j_cip, rise, expected);
        EXPECT_GT(rise, 0.5 * expected);
        EXPECT_LT(rise, 2.0 * expected);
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

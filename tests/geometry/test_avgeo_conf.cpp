// Section statistics with a tributary confluence: lateral tributaries from either bank (sections are
// cell rows counted from the mouth) and the branching layout (side-by-side channels that join).
// Keys: "j_conf", "j_m1", "j_m2", "j_t1", "j_t2", "i_t1", "i_t2" (model values, 0-based node lines).
#include <gtest/gtest.h>

#include <cmath>

#include "support/fixtures.hpp"
#include "geometry/avgeo.hpp"
#include "casefile/switches.hpp"

namespace rivora {
namespace {

using geometry::AVGEO_CONF;
using test::rectangular;
using test::set_bed;

void set_confluence(Model& m, int j_conf, Confluence c) {
    m.cond.j_conf = j_conf;
    m.cond.conf = c;
    m.on = casefile::switches_of(m.cond);
}

// Main channel falling downstream with slope S; the tributary bed rising with slope T away from the
// mouth line j1. Left bank: main cells j = 1..10, tributary rows 11..15; right bank: main cells 6..16,
// tributary rows 5 down to 1. Tributary cells i = 21..30 in both.
TEST(AvgeoConf, LateralTributaryRowsFromMouthOutward) {
    struct Case {
        int j_conf;
        Confluence c;
        int step;  // +1 from the left bank, -1 from the right bank
    };
    const int nx = 40, ny = 16;
    const double dx = 2.0, dy = 0.5, S = 0.002, T = 0.05;
    for (const Case k : {Case{2, {0, 10, 10, 15, 20, 30}, +1}, Case{3, {5, 16, 5, 0, 20, 30}, -1}}) {
        SCOPED_TRACE(k.j_conf);
        Model m;
        rectangular(m, nx, ny, dx, dy);
        const Confluence& c = k.c;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                m.grid.eta_node(i, j) = 20.0 - S * m.grid.x(i, j) + T * std::max(0, (j - c.j1) * k.step) * dy;
        set_confluence(m, k.j_conf, c);
        AVGEO_CONF(m);
        const Sections& s = m.sec;

        EXPECT_NEAR(s.slope_bed, S, 1e-12);
        for (int i = 0; i <= nx; ++i) {
            EXPECT_DOUBLE_EQ(s.bsec[i], (c.m2 - c.m1) * dy);
            EXPECT_DOUBLE_EQ(s.s_node[i], i * dx);
        }
        for (int i = 1; i <= nx; ++i) EXPECT_NEAR(s.zbave[i], 20.0 - S * (i - 0.5) * dx, 1e-12);
        EXPECT_DOUBLE_EQ(s.width_mean, (c.m2 - c.m1) * dy);

        EXPECT_NEAR(s.slope_trib, T, 1e-12);
        for (int r = 1; r <= 5; ++r) {  // r-th tributary row from the mouth
            const int j = k.step > 0 ? c.j1 + r : c.j1 + 1 - r;
            SCOPED_TRACE(j);
            const double rise = T * (r - 0.5) * dy;
            EXPECT_NEAR(s.zbave_trib[j], 20.0 - S * 25.0 * dx + rise, 1e-12);
            EXPECT_NEAR(s.zbmin_trib[j], 20.0 - S * 29.5 * dx + rise, 1e-12);
            EXPECT_NEAR(s.zbmax_trib[j], 20.0 - S * 20.5 * dx + rise, 1e-12);
            EXPECT_DOUBLE_EQ(s.s_trib_cell[j], (r - 0.5) * dy);
        }
        for (int r = 0; r <= 5; ++r) {  // node lines from the mouth to the inflow edge
            const int j = c.j1 + r * k.step;
            EXPECT_DOUBLE_EQ(s.s_trib_node[j], r * dy);
            EXPECT_DOUBLE_EQ(s.bsec_trib[j], (c.i2 - c.i1) * dx);
        }
        EXPECT_DOUBLE_EQ(s.width_mean_trib, (c.i2 - c.i1) * dx);
    }
}

// Branching layout on a fanned grid (node rows of different lengths, slanted node columns) with a bed
// rising across the width: upstream of the junction the main channel is cells j = 1..5 and the
// tributary j = 6..10; from section i1 = 8 on the main channel is the whole width.
TEST(AvgeoConf, BranchingChannelsUseTheirOwnCellsAndLines) {
    const int nx = 20, ny = 10, i1 = 8, i2 = 12;
    const double dx = 2.0, dy = 1.0, fan = 0.05, c = 0.1;
    Model m;
    rectangular(m, nx, ny, dx, dy);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = i * dx * (1.0 + fan * j);
    set_bed(m, [&](double, double y) { return c * y / dy; });
    set_confluence(m, 1, {0, 5, 5, 10, i1, i2});
    AVGEO_CONF(m);
    const Sections& s = m.sec;
    const auto column = [&](int i) { return std::hypot(i * dx * fan, dy); };  // one slanted segment

    double s_main = 0.0, width_sum = 0.0;
    for (int i = 0; i <= nx; ++i) {
        SCOPED_TRACE(i);
        const bool joined = i >= i1;
        if (i > 0) {
            s_main += dx * (1.0 + fan * (joined ? 5 : 2));  // centre rows (ny+1)/2 and (0+5)/2
            EXPECT_NEAR(s.zbmin[i], 0.5 * c, 1e-12);
            EXPECT_NEAR(s.zbmax[i], joined ? 9.5 * c : 4.5 * c, 1e-12);
            EXPECT_NEAR(s.zbave[i], joined ? 5.0 * c : 2.5 * c, 1e-12);
        }
        EXPECT_NEAR(s.s_node[i], s_main, 1e-12);
        EXPECT_NEAR(s.bsec[i], (joined ? 10 : 5) * column(i), 1e-12);
        width_sum += s.bsec[i];
        EXPECT_NEAR(s.s_trib_node[i], i * dx * (1.0 + fan * 7), 1e-12);  // row (5+10)/2
        EXPECT_NEAR(s.bsec_trib[i], i <= i1 ? 5 * column(i) : 0.0, 1e-12);
        if (i >= 1 && i <= i2) {
            EXPECT_NEAR(s.zbmin_trib[i], 5.5 * c, 1e-12);
            EXPECT_NEAR(s.zbmax_trib[i], 9.5 * c, 1e-12);
            EXPECT_NEAR(s.zbave_trib[i], 7.5 * c, 1e-12);
        } else if (i > i2) {
            EXPECT_EQ(s.zbave_trib[i], 0.0);
        }
    }
    EXPECT_NEAR(s.width_mean, width_sum / (nx + 1), 1e-12);
    EXPECT_NEAR(s.slope_trib, 0.0, 1e-12);
}

TEST(AvgeoConf, BranchingSlopesOfUniformSlopeBed) {
    for (double S : {0.001, -0.003}) {
        Model m;
        rectangular(m, 24, 8, 3.0, 1.0);
        set_bed(m, [&](double x, double) { return 7.0 - S * x; });
        set_confluence(m, 1, {0, 4, 4, 8, 10, 14});
        AVGEO_CONF(m);
        EXPECT_NEAR(m.sec.slope_bed, S, 1e-12);
        EXPECT_NEAR(m.sec.slope_trib, S, 1e-12);
    }
}

// Lines past the grid are held to its edge: the result is that of lines on the edge.
TEST(AvgeoConf, LinesPastTheGridAreHeldToIt) {
    const int nx = 12, ny = 6;
    auto run = [&](Confluence c) {
        Model m;
        rectangular(m, nx, ny, 1.5, 1.0);
        set_bed(m, [](double x, double y) { return 3.0 - 0.01 * x + 0.02 * y; });
        set_confluence(m, 2, c);
        AVGEO_CONF(m);
        return m.sec;
    };
    const Sections a = run({-2, 3, 3, ny + 4, 5, nx + 7});
    const Sections b = run({0, 3, 3, ny, 5, nx});
    EXPECT_EQ(a.zbave, b.zbave);
    EXPECT_EQ(a.bsec, b.bsec);
    EXPECT_EQ(a.zbave_trib, b.zbave_trib);
    EXPECT_EQ(a.bsec_trib, b.bsec_trib);
    EXPECT_EQ(a.s_trib_cell, b.s_trib_cell);
    EXPECT_EQ(a.slope_trib, b.slope_trib);
    EXPECT_GT(a.slope_trib, 0.0);
}

}  // namespace
}  // namespace rivora

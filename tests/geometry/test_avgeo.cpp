// Section statistics of a single channel: cell bed from node elevations, bank tops and the fixed level,
// least-squares mean slope, all-obstacle sections, unblocked widths, distances along a bend, the
// mixed-size base plane. Keys: "bheight", "eta_kiban", "j_mix", "e_thick".
#include <gtest/gtest.h>

#include <cmath>

#include "support/fixtures.hpp"
#include "geometry/avgeo.hpp"
#include "casefile/switches.hpp"

namespace rivora {
namespace {

using geometry::AVGEO;
using geometry::no_elevation;
using test::rectangular;
using test::set_bed;

TEST(Avgeo, CellBedAveragesCornersWithElevation) {
    Model m;
    rectangular(m, 4, 2, 1.0, 1.0);
    set_bed(m, [](double x, double y) { return 10.0 + x + 2.0 * y; });
    m.grid.eta_node(0, 0) = no_elevation;  // cell (1, 1): three valid corners
    m.grid.eta_node(4, 0) = 12000.0;       // above 9999 counts as missing too
    for (int j = 1; j <= 2; ++j)           // cell (4, 2): no corner has elevation
        for (int i = 3; i <= 4; ++i) m.grid.eta_node(i, j) = no_elevation;
    AVGEO(m);
    const auto& eta = m.bed.eta;
    EXPECT_DOUBLE_EQ(eta(1, 1), (11.0 + 12.0 + 13.0) / 3.0);  // corners (1,0), (0,1), (1,1)
    EXPECT_DOUBLE_EQ(eta(2, 1), 10.0 + 1.5 + 1.0);            // all four: the centre value
    EXPECT_DOUBLE_EQ(eta(3, 1), (12.0 + 13.0 + 14.0) / 3.0);  // corner (3, 1) is missing
    EXPECT_DOUBLE_EQ(eta(4, 1), 13.0);                        // only corner (3, 0) is left
    EXPECT_EQ(eta(4, 2), no_elevation);
    EXPECT_EQ(m.bed.eta0, m.bed.eta);
}

// A trough-shaped cross-section: lowest in the middle cell, the two bank cells equally high.
TEST(Avgeo, BankTopsFixedLevelAndSectionExtremes) {
    Model m;
    rectangular(m, 4, 3, 2.0, 1.0);
    set_bed(m, [](double x, double y) { return 5.0 - 0.01 * x + 0.5 * (y - 1.5) * (y - 1.5); });
    m.cond.bheight = 0.75;
    m.cond.eta_kiban = -2.5;
    AVGEO(m);
    const Sections& s = m.sec;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(s.bank_top[i][0], m.bed.eta(i, 1) + 0.75);
        EXPECT_DOUBLE_EQ(s.bank_top[i][1], m.bed.eta(i, 3) + 0.75);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m.bed.eta_fix(i, j), -2.5);
        EXPECT_DOUBLE_EQ(s.zbmin[i], m.bed.eta(i, 2));
        EXPECT_DOUBLE_EQ(s.zbmax[i], m.bed.eta(i, 1));
        EXPECT_DOUBLE_EQ(s.zbave[i], m.bed.eta(i, 2) + (0.625 - 0.125) * 2.0 / 3.0);
    }
}

// A bed z = z0 - S x on a straight channel with uneven cross-section spacing: the fitted slope is S,
// the section statistics are the bed at the section centre, and obstacles in some cells change nothing.
TEST(Avgeo, LeastSquaresSlopeOfUniformSlopeChannel) {
    struct Case {
        double slope;
        bool obstacles;
    };
    for (const Case c : {Case{0.001, false}, Case{0.02, true}, Case{-0.004, false}, Case{0.0, true}}) {
        SCOPED_TRACE(c.slope);
        Model m;
        const int nx = 12, ny = 4;
        rectangular(m, nx, ny, 1.0, 3.0);
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = 5.0 * i + 0.4 * i * i;  // cells grow downstream
        set_bed(m, [&](double x, double) { return 30.0 - c.slope * x; });
        if (c.obstacles)
            for (int i : {2, 5, 9}) test::obstacle(m, i, 1 + i % ny);
        AVGEO(m);
        const Sections& s = m.sec;
        EXPECT_NEAR(s.slope_bed, c.slope, 1e-12);
        if (c.slope < 0) {
            EXPECT_LT(s.slope_bed, 0.0);  // a bed rising downstream
        }
        for (int i = 1; i <= nx; ++i) {
            const double xc = 0.5 * (m.grid.x(i, 0) + m.grid.x(i - 1, 0));
            EXPECT_NEAR(s.zbave[i], 30.0 - c.slope * xc, 1e-12);
            EXPECT_NEAR(s.zbmin[i], s.zbave[i], 1e-12);
            EXPECT_NEAR(s.zbmax[i], s.zbave[i], 1e-12);
            EXPECT_NEAR(s.s_cell[i], xc, 1e-12);
        }
        EXPECT_DOUBLE_EQ(s.chan_len, s.s_cell[nx] - s.s_cell[1]);
        EXPECT_DOUBLE_EQ(s.s_node[nx], m.grid.x(nx, 0));
    }
}

// Section 4 is blocked across its whole width: its statistics are 9999, the slope fit skips it, and
// the node columns 3 and 4 on either side of it have no open width.
TEST(Avgeo, AllObstacleSectionIsSkipped) {
    Model m;
    const int nx = 8, ny = 3;
    const double dx = 4.0, dy = 2.0, slope = 0.003;
    rectangular(m, nx, ny, dx, dy);
    set_bed(m, [&](double x, double) { return 1.0 - slope * x; });
    for (int j = 1; j <= ny; ++j) test::obstacle(m, 4, j);
    test::obstacle(m, 7, 1);  // one blocked cell: its two columns lose one segment each
    AVGEO(m);
    const Sections& s = m.sec;
    EXPECT_EQ(s.zbmin[4], no_elevation);
    EXPECT_EQ(s.zbmax[4], no_elevation);
    EXPECT_EQ(s.zbave[4], no_elevation);
    EXPECT_NEAR(s.slope_bed, slope, 1e-12);
    const double w = ny * dy;
    const double expected[nx + 1] = {w, w, w, 0.0, 0.0, w, w - dy, w - dy, w};
    for (int i = 0; i <= nx; ++i) EXPECT_DOUBLE_EQ(s.bsec[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(s.width_mean, (7 * w - 2 * dy) / (nx + 1));
}

// On a bend the distance runs along the chords of the centre node row and every cross-section is as
// wide as the channel.
TEST(Avgeo, BendDistanceFollowsCentreRowAndWidthIsChannelWidth) {
    Model m;
    const int nx = 20, ny = 6;
    const double r0 = 30.0, width = 9.0, turn = 1.2;
    test::bend(m, nx, ny, r0, width, turn);
    AVGEO(m);
    const double rc = r0 + width * m.grid.jc / ny;
    const double chord = 2.0 * rc * std::sin(turn / nx / 2.0);
    for (int i = 0; i <= nx; ++i) {
        EXPECT_NEAR(m.sec.s_node[i], i * chord, 1e-12 * nx * chord);
        EXPECT_NEAR(m.sec.bsec[i], width, 1e-12 * width);
    }
    EXPECT_NEAR(m.sec.chan_len, (nx - 1) * chord, 1e-12 * nx * chord);
    EXPECT_NEAR(m.sec.width_mean, width, 1e-12 * width);
}

// Mixed-size bed: the base plane runs parallel to the fitted bed line and lies "e_thick" below the
// bed at its lowest point relative to that line (here a scour hole).
TEST(Avgeo, MixedSizeBasePlaneLiesBelowLowestBed) {
    for (int j_mix : {1, 0}) {
        SCOPED_TRACE(j_mix);
        Model m;
        const int nx = 10, ny = 4;
        const double slope = 0.01, e_thick = 0.3;
        rectangular(m, nx, ny, 2.0, 1.0);
        set_bed(m, [&](double x, double) { return 4.0 - slope * x; });
        m.grid.eta_node(6, 2) -= 0.8;  // scour hole under the four cells around node (6, 2)
        m.cond.j_mix = j_mix;
        m.cond.e_thick = e_thick;
        m.on = casefile::switches_of(m.cond);
        AVGEO(m);
        const auto& base = m.mix.eta_base;
        if (j_mix == 0) {
            EXPECT_EQ(base, Field2D<double>(nx, ny));
            EXPECT_EQ(m.mix.eta_dev, Field2D<double>(nx, ny));
            continue;
        }
        double least = 1e300, dev_min = 1e300;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                least = std::min(least, m.bed.eta(i, j) - base(i, j));
                dev_min = std::min(dev_min, m.mix.eta_dev(i, j));
                EXPECT_DOUBLE_EQ(base(i, j), base(i, 1));
                if (i > 1) {
                    EXPECT_NEAR(base(i, j) - base(i - 1, j), -m.sec.slope_bed * 2.0, 1e-12);
                }
            }
        EXPECT_NEAR(least, e_thick, 1e-12);
        EXPECT_LT(dev_min, -0.1);  // the hole lies below the fitted line
        // the deviation is measured from the fitted line, which lies dev_min above the lowest bed point
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i)
                EXPECT_NEAR(m.bed.eta(i, j) - base(i, j) - m.mix.eta_dev(i, j), e_thick - dev_min, 1e-12);
    }
}

}  // namespace
}  // namespace rivora

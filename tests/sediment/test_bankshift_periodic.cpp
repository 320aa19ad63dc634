// Bank shift on a periodic reach ("jrep" = 1): the end columns of the shift repeat their partners one period
// (nx - 3 columns) away, so the node lines 0..3 and nx-3..nx, which are the same places, move alike, by the mean
// of the shifts of the two cell columns beside them, also when the shift is smoothed along the reach. Keys: "jrep", "j_bank", "i_erosion_start", "i_erosion_end",
// "tantc", "slambda", "dt", "j_smooth", "i_smooth" as set here.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/gcoefs.hpp"
#include "sediment/bankshift.hpp"
#include "support/stepper.hpp"
#include "support/fixtures.hpp"
#include "casefile/switches.hpp"

namespace rivora::sediment {
namespace {

constexpr int nx = 16, ny = 4, period = nx - 3;
constexpr double dt = 0.5, tantc = 0.7, pf = 1.0 / 0.6, bank = 1.0, depth = 0.5;

// Periodic inputs of cell column i: bank material entering through each bank face (m2/s, physical) and the bed
// change of each bank cell: one sine period over the nx - 3 columns of the period, so column i and i + nx - 3 alike.
double feed(int i, int side) { return 1e-3 * (1.0 + 0.5 * std::sin(2 * std::numbers::pi * (i - 2) / period + side)); }
double rise(int i, int side) { return 2e-3 * std::cos(2 * std::numbers::pi * (i - 2) / period + 2 * side); }

// Shift of cell column i, positive outwards: the bank cell's rise over the repose slope plus the entering bank
// material over the bank height (1 m above a bed at 0).
double shift(int i, int side) { return rise(i, side) / tantc + feed(i, side) * dt * pf / bank; }

// Cells of 10 m x 2 m, a flat bed at 0 under 0.5 m of water, banks 1 m high eroding everywhere, the ends
// repeating; bank-face bedload and bank-cell bed changes as the bedload step leaves them on a periodic reach.
Model periodic_reach() {
    Model m;
    test::rectangular(m, nx, ny, 10.0, 2.0);
    m.cond.jrep = 1;
    m.on = casefile::switches_of(m.cond);
    geometry::GCOEFS(m);
    m.cond.j_bank = 1;
    m.cond.dt = dt;
    m.on = casefile::switches_of(m.cond);
    m.ref.hmin = 0.005;
    m.sed.tantc_inv = 1.0 / tantc;
    m.sed.porosity_factor = pf;
    m.sed.i_erosion_start = m.sed.i_erosion_end = 0;
    for (auto& top : m.sec.bank_top) top = {bank, bank};
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) m.flow.hs(i, j) = m.flow.h(i, j) = depth;
    for (int i = 0; i <= nx + 1; ++i) {
        m.sed.qbet(i, 0) = feed(i, 0) * m.met.et_r_vp(i, 0);
        m.sed.qbet(i, ny) = -feed(i, 1) * m.met.et_r_vp(i, ny);
        m.sed.dzb(i, 1) = rise(i, 0);
        m.sed.dzb(i, ny) = rise(i, 1);
    }
    return m;
}

TEST(Bankshift, PeriodicEndsMoveLikeTheirPartnersOnePeriodAway) {
    Model m = periodic_reach();
    const Model before = m;
    BANKSHIFT(m);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const auto& db = m.sed.db[b];
        for (int i = 1; i <= nx - 1; ++i) EXPECT_NEAR(db[i], shift(i, b), 1e-15) << i;
        EXPECT_EQ(db[0], db[nx - 3]);
        EXPECT_EQ(db[1], db[nx - 2]);
        EXPECT_EQ(db[nx], db[3]);
        EXPECT_EQ(db[nx + 1], db[4]);
    }
    for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // node line k lies between cell columns k and k + 1
        EXPECT_NEAR(m.grid.y(k, 0) - before.grid.y(k, 0), -(shift(k, 0) + shift(k + 1, 0)) / 2, 1e-13);
        EXPECT_NEAR(m.grid.y(k, ny) - before.grid.y(k, ny), (shift(k, 1) + shift(k + 1, 1)) / 2, 1e-13);
    }
}

// With the shift smoothed along the reach (half-widths 1 and 2, which reach into the repeated columns) the
// node lines 0..3 still move exactly as the lines one period downstream, node by node, and at the same rate;
// their x coordinates stay.
TEST(Bankshift, PeriodicEndsMoveLikeTheirPartnersAlsoWhenSmoothed) {
    for (int half : {0, 1, 2}) {
        SCOPED_TRACE(half);
        Model m = periodic_reach();
        m.cond.j_smooth = half > 0;
        m.cond.i_smooth = half;
        m.on = casefile::switches_of(m.cond);
        const Model before = m;
        BANKSHIFT(m);
        const auto moved = [&](int i, int j) { return m.grid.y(i, j) - before.grid.y(i, j); };
        for (int k = 0; k <= 3; ++k)
            for (int j = 0; j <= ny; ++j) {
                SCOPED_TRACE(::testing::Message() << "node " << k << "," << j);
                EXPECT_NEAR(moved(k, j), moved(k + period, j), 1e-15);
                EXPECT_NEAR(m.grid.etmove(k, j), m.grid.etmove(k + period, j), 1e-15);
                EXPECT_EQ(m.grid.x(k, j), before.grid.x(k, j));
            }
    }
}

// A whole run: the periodic sand channel (24 x 6 cells of 1 m) with a bed bump that makes the bank erosion vary
// along it, banks 0.3 m high eroding everywhere, the shift smoothed over 1 column: after every step the node
// lines 0..3 have moved exactly as the lines one period downstream.
TEST(Bankshift, PeriodicRunMovesTheRepeatedNodeLinesLikeTheirPartners) {
    auto c = testing::sand_channel(24, 6).spec(1.0e6, 1.0e6);
    c.set("jrep", 1);
    c.set("j_qbs", 1);
    c.set("j_qbqs", 1);
    c.set("radozuv_erosion", 0);
    c.set("j_collaps", 0);
    c.set("diam", 1.0);
    c.set("ster", 0.0);
    c.set("dt", 0.1);
    c.set("j_bank", 1);
    c.set("bheight", 0.3);
    c.set("i_erosion_start", 0);
    c.set("i_erosion_end", 0);
    c.set("j_smooth", 1);
    c.set("i_smooth", 1);
    for (std::size_t k = 0; k < c.x.size(); ++k)
        c.elevation[k] += 0.03 * std::exp(-std::pow((c.x[k] - 12.0) / 3.0, 2));
    testing::Stepper run(c);
    Model& m = run.m();
    const int n = m.grid.nx, p = n - 3;
    const Field2D<double> y0 = m.grid.y;
    double worst = 0.0, widened = 0.0, spread = 0.0;
    for (int step = 0; step < 600; ++step) {
        run.step();
        for (int k = 0; k <= 3; ++k)
            for (int j = 0; j <= m.grid.ny; ++j)
                worst = std::max(worst, std::abs((m.grid.y(k, j) - y0(k, j)) - (m.grid.y(k + p, j) - y0(k + p, j))));
    }
    for (int i = 0; i <= n; ++i) {
        const double w = m.grid.y(i, m.grid.ny) - m.grid.y(i, 0) - (y0(i, m.grid.ny) - y0(i, 0));
        widened = std::max(widened, w);
        spread = std::max(spread, widened - w);
    }
    std::printf("periodic eroding channel after %.0f s: widest widening %.3e m, range along the reach %.3e m; "
                "largest difference between node lines one period apart %.1e m\n",
                m.clock.time, widened, spread, worst);
    EXPECT_GT(spread, 0.05 * widened);
    EXPECT_LT(worst, 1e-12);
}

}  // namespace
}  // namespace rivora::sediment

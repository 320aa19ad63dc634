// Bedload and bed evolution on a straight rectangular reach built in code: uniform flow moves no bed in the
// interior, the Exner update conserves sediment, the dry, still, obstacle and fixed-bed limits, the slope
// collapse, and thread-count independence. Keys: "j_bedload", "snst", "tantc" as set here
// (the porosity through Sediment).
#include <gtest/gtest.h>

#include <cmath>

#include "flowbc/channel.hpp"
#include "sediment/bedload.hpp"
#include "sediment/collapse.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::sediment {
namespace {

constexpr double hmin = 0.005;

// The test reach with uniform flow of depth 0.5 m at 1 m/s downstream over its sloping planar bed, and a
// sand of 1 mm: every cell moves sediment.
Model moving_reach() {
    const test::Channel ch;
    Model m = ch.build();
    m.ref.hmin = hmin;
    m.cond.dt = 0.5;
    m.cond.spec = 1.65;
    m.cond.tantc = 0.7;
    m.sed.porosity_factor = 1.0 / (1.0 - 0.4);
    for (int j = 0; j <= ch.ny + 1; ++j)
        for (int i = 0; i <= ch.nx + 1; ++i) {
            m.flow.hs(i, j) = 0.5;
            m.flow.h(i, j) = m.bed.eta(i, j) + 0.5;
            m.flow.uxc(i, j) = m.flow.vti(i, j) = 1.0;
            m.flow.tausta(i, j) = 0.2;
            m.sed.diam_cell(i, j) = 0.001;
            m.sed.tsc_cell(i, j) = 0.05;
            m.sed.gam_cell(i, j) = 0.3;
        }
    return m;
}

// Sediment volume (bed volume times 1 - porosity) of the cells i0..i1 in the metric measure of the update.
double volume(const Model& m, int i0, int i1) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = i0; i <= i1; ++i) v += m.bed.eta(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    return v / m.sed.porosity_factor;
}

// Sediment volume through the u-face line i during one step of the update.
double through(const Model& m, int i) {
    double q = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        q += m.sed.qbxi(i, j) * 2.0 / (m.met.sj(i, j) + m.met.sj(i + 1, j)) * m.grid.det;
    return q * m.cond.dt;
}

TEST(Qbcal, UniformFlowOverAPlaneBedMovesNoBedInTheInterior) {
    for (int formula : {0, 1}) {
        SCOPED_TRACE(formula);
        Model m = moving_reach();
        m.cond.j_bedload = formula;
        m.on = casefile::switches_of(m.cond);
        QBCAL(setting(m), m.flow, m.bed, m.sed);
        const int nx = m.grid.nx, ny = m.grid.ny;
        EXPECT_GT(m.sed.qbxi(5, 3), 0.0);
        for (int j = 0; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) EXPECT_EQ(m.sed.qbet(i, j), 0.0) << i << "," << j;
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) EXPECT_EQ(m.sed.qbxi(i, j), m.sed.qbxi(5, 3)) << i << "," << j;
        ETACAL(setting(m), m.sed, m.bed, m.flow);
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) EXPECT_EQ(m.sed.dzb(i, j), 0.0) << i << "," << j;
    }
}

// Eroding banks: inside the margins (3 < i < nx - 3) the bank faces carry the bank cell's rate pulled down the bank
// slope into the channel, gam / sqrt(tau) "tantc" of it (no flow across), scaled by the bank height left over
// "bheight": positive at j = 0, negative at j = ny. Outside the margins and where the bank cell has reached its bank
// top they carry nothing.
TEST(Qbcal, BankFacesCarryBankMaterialIntoTheChannelInsideTheMargins) {
    Model m = moving_reach();
    const int nx = m.grid.nx, ny = m.grid.ny;
    m.cond.j_bank = 1;
    m.cond.bheight = 1.0;
    m.on = casefile::switches_of(m.cond);
    m.sed.i_erosion_start = 3;
    m.sed.i_erosion_end = 3;
    for (int i = 1; i <= nx; ++i) m.sec.bank_top[i] = {m.bed.eta(i, 1) + 2.0, m.bed.eta(i, ny) + 2.0};
    m.sec.bank_top[8] = {m.bed.eta(8, 1) + 0.25, m.bed.eta(8, ny) + 0.25};  // a quarter of the bank height left
    m.sec.bank_top[12] = {m.bed.eta(12, 1), m.bed.eta(12, ny) - 0.1};        // reached on both sides
    QBCAL(setting(m), m.flow, m.bed, m.sed);
    for (int i = 2; i <= nx - 1; ++i) {
        double want = 0.0;
        if (i > 3 && i < nx - 3 && i != 12)
            want = m.sed.qb_cell(i, 1) * m.met.et_r_vp(i, 0) * 0.3 / std::sqrt(0.2) * 0.7 * (i == 8 ? 0.25 : 1.0);
        EXPECT_NEAR(m.sed.qbet(i, 0), want, 1e-15) << i;
        EXPECT_NEAR(m.sed.qbet(i, ny), -want, 1e-15) << i;
    }
    EXPECT_GT(m.sed.qbet(5, 0), 0.0);
}

// A bump in mid-reach: the update changes the bed only by what crosses the reach's ends, and the first
// cell row keeps its bed.
TEST(Etacal, BedVolumeChangesOnlyByWhatCrossesTheEnds) {
    Model m = moving_reach();
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 1; j <= ny; ++j)
        for (int i = 8; i <= 12; ++i) {
            m.bed.eta(i, j) += 0.05 * (1.0 + std::cos((i - 10) * 0.6)) * (1.0 + 0.2 * j);
            m.flow.hs(i, j) = m.flow.h(i, j) - m.bed.eta(i, j);
        }
    const double before = volume(m, 2, nx - 1);
    const double first = m.bed.eta(1, 2);
    QBCAL(setting(m), m.flow, m.bed, m.sed);
    EXPECT_NE(m.sed.qbet(10, 2), 0.0);
    const double net_in = through(m, 1) - through(m, nx - 1);
    ETACAL(setting(m), m.sed, m.bed, m.flow);
    EXPECT_NEAR(volume(m, 2, nx - 1) - before, net_in, 1e-12 * std::abs(before));
    EXPECT_EQ(m.bed.eta(1, 2), first);
}

// Sediment running into a still pool whose surface lies just above its bed: the deposit reaches the surface,
// lifts the level with it and keeps every grain.
TEST(Etacal, DepositReachingTheSurfaceKeepsAllItsSediment) {
    Model m = moving_reach();
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 1; j <= ny; ++j)
        for (int i = 12; i <= 14; ++i) {
            m.flow.hs(i, j) = hmin + 1e-6;
            m.flow.h(i, j) = m.bed.eta(i, j) + m.flow.hs(i, j);
            m.flow.vti(i, j) = m.flow.uxc(i, j) = 0.0;  // still: it takes sediment in and lets none out
        }
    const double before = volume(m, 2, nx - 1);
    QBCAL(setting(m), m.flow, m.bed, m.sed);
    const double net_in = through(m, 1) - through(m, nx - 1);
    const Field2D<double> eta = m.bed.eta;
    ETACAL(setting(m), m.sed, m.bed, m.flow);
    EXPECT_NEAR(volume(m, 2, nx - 1) - before, net_in, 1e-12 * std::abs(before));
    ASSERT_GT(m.sed.dzb(12, 2), 1e-6);
    for (int j = 1; j <= ny; ++j) {
        EXPECT_EQ(m.bed.eta(12, j), eta(12, j) + m.sed.dzb(12, j));
        EXPECT_EQ(m.flow.hs(12, j), hmin);
        EXPECT_EQ(m.flow.h(12, j), m.bed.eta(12, j) + hmin);
    }
}

TEST(Qbcal, DryStillObstacleAndFixedBedCellsLimitTheFluxes) {
    Model m = moving_reach();
    m.flow.hs(4, 2) = hmin;         // dry: nothing leaves it downstream
    m.flow.vti(7, 2) = 0.0;          // still: transports nothing itself
    m.attr.obst(10, 2) = 1;          // obstacle: all four faces closed
    m.attr.fix_movable(13, 2) = 1;   // fixed bed at its initial level: nothing leaves, all may enter
    m.attr.fix_movable(16, 2) = 1;   // fixed bed with half of two grains above its initial level
    m.bed.eta(16, 2) = m.bed.eta0(16, 2) + 0.001;
    QBCAL(setting(m), m.flow, m.bed, m.sed);
    const Sediment& s = m.sed;
    EXPECT_EQ(s.qbxi(4, 2), 0.0);
    EXPECT_GT(s.qbxi(3, 2), 0.0);
    EXPECT_EQ(s.qb_cell(7, 2), 0.0);
    for (double f : {s.qbxi(9, 2), s.qbxi(10, 2), s.qbet(10, 1), s.qbet(10, 2)}) EXPECT_EQ(f, 0.0);
    EXPECT_EQ(s.qbxi(13, 2), 0.0);
    EXPECT_GT(s.qbxi(12, 2), 0.0);
    EXPECT_NEAR(s.qbxi(16, 2), 0.5 * s.qbxi(15, 2), 1e-3 * s.qbxi(15, 2));
}

// A step across section 6 twice as steep as the angle of repose, under deep water.
TEST(Collapse, SlopeSteeperThanReposeReturnsToItAndKeepsTheVolume) {
    Model m = moving_reach();
    const double tan_c = m.cond.tantc;
    const double dn = m.met.dn_vp(6, 3);
    for (int j = 1; j <= m.grid.ny; ++j) {
        if (j >= 4) m.bed.eta(6, j) += 2.0 * tan_c * dn;
        m.flow.h(6, j) = m.bed.eta(6, 1) + 5.0;
        m.flow.hs(6, j) = m.flow.h(6, j) - m.bed.eta(6, j);
    }
    const double before = volume(m, 1, m.grid.nx);
    const Field2D<double> eta = m.bed.eta;
    COLLAPSE(setting(m), m.sed, m.bed, m.flow);
    EXPECT_NEAR((m.bed.eta(6, 4) - m.bed.eta(6, 3)) / dn, tan_c, 1e-12);
    EXPECT_NEAR(volume(m, 1, m.grid.nx), before, 1e-12 * std::abs(before));
    EXPECT_NEAR(m.sed.dzb(6, 3), m.bed.eta(6, 3) - eta(6, 3), 1e-12);
    EXPECT_EQ(m.bed.eta(6, 5), eta(6, 5));  // the flat top and every other pair stay as they were
    EXPECT_EQ(m.bed.eta(7, 3), eta(7, 3));
}

// Also with the rows dealt out unevenly, as after one thread was measured much slower than the other.
TEST(Bedload, ResultsDoNotDependOnTheThreadCount) {
    auto run = [](double busy0, double busy1) {
        Model m = moving_reach();
        for (RowSplit* split : m.sed.splits()) testing::skew(*split, busy0, busy1);
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= m.grid.nx; ++i) {
                m.bed.eta(i, j) += 0.3 * std::sin(0.7 * i + 1.3 * j);
                m.flow.hs(i, j) = m.flow.h(i, j) - m.bed.eta(i, j);
                m.flow.uyc(i, j) = 0.2 * std::cos(0.5 * i);
            }
        m.cond.snst = 7.0;
        QBCAL(setting(m), m.flow, m.bed, m.sed);
        ETACAL(setting(m), m.sed, m.bed, m.flow);
        COLLAPSE(setting(m), m.sed, m.bed, m.flow);
        return std::pair{m.bed.eta, m.sed.qbet};
    };
    const auto one = testing::with_threads(1, [&] { return run(1.0, 1.0); });
    for (const auto& [busy0, busy1] : {std::pair{1.0, 1.0}, {1.0, 1e-3}, {1e-3, 1.0}})
        EXPECT_EQ(one, testing::with_threads(2, [&] { return run(busy0, busy1); })) << busy0 << ", " << busy1;
}

}  // namespace
}  // namespace rivora::sediment

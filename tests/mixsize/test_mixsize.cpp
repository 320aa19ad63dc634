// Graded beds: grain classes of a hand-computed table and the checks of the table and layer keys, the initial
// layer columns, the layer update under deposition and the three layer errors; whole runs of a graded channel
// through a contraction check the column identity, the fractions and the class volumes after every bed update,
// armouring of the scour, and results that do not depend on the thread count.
// Keys: "j_mix", "mixfile", "e_d", "e_thick", "nm", "ster", "dt" as set here.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "mixsize/layers.hpp"
#include "mixsize/mixclass.hpp"
#include "mixsize/qbmix.hpp"
#include "support/case_files.hpp"
#include "support/sediment_budget.hpp"
#include "support/stepper.hpp"
#include "casefile/switches.hpp"

namespace rivora::mixsize {
namespace {

using testing::cell_area;

// the thresholds and the hiding constant are the model's single-precision values
static_assert(still_speed == 9.99999993922529e-9 && no_speed == 9.999999747378752e-6);
static_assert(log10_23 == 1.3617278337478638);

// The graded preset on the sand channel's reach (40 m x 8 m, 1.8 m3/s, n = 0.02), bed moving from the start.
casebuild::CaseSpec graded_channel(double duration, int nx = 40, int ny = 8) {
    auto c = casebuild::preset("graded", casebuild::Options()
                                             .set("nx", double(nx))
                                             .set("ny", double(ny))
                                             .set("length", 40.0)
                                             .set("width", 8.0)
                                             .set("slope", 0.002)
                                             .set("manning", 0.02)
                                             .set("discharge", 1.8)
                                             .set("duration", duration));
    c.set("ster", 0.0);
    c.set("dt", 0.02);
    c.set("tuk", duration / 2);
    return c;
}

// The channel narrowed to half its width over cells 18..22 by obstacle rows along both banks.
casebuild::CaseSpec contraction(double duration) {
    auto c = graded_channel(duration);
    for (int i = 18; i <= 22; ++i)
        for (int j : {1, 2, 7, 8}) c.obstacle[c.cell(i, j)] = 1;
    return c;
}

// Volume of class k held in the column of cell (i, j) per unit area: exchange, top and full layers.
double class_inventory(const MixSize& x, double e_d, int i, int j, int k) {
    double v = x.e_m * x.fe[k](i, j) + x.etop(i, j) * x.ftop[k](i, j);
    for (int l = 1; l <= x.nlay(i, j); ++l) v += e_d * x.layer(l, k)(i, j);
    return v;
}

std::vector<double> inventories(const Model& m, int i, int j) {
    std::vector<double> v(m.mix.nk);
    for (int k = 0; k < m.mix.nk; ++k) v[k] = class_inventory(m.mix, m.cond.e_d, i, j, k);
    return v;
}

// eta - e_m - eta_base - (nlay e_d + etop) of cell (i, j).
double column_misfit(const Model& m, int i, int j) {
    const MixSize& x = m.mix;
    return m.bed.eta(i, j) - x.e_m - x.eta_base(i, j) - (x.nlay(i, j) * m.cond.e_d + x.etop(i, j));
}

// Every fraction vector of the cell (exchange, top, full layers 1..nlay) non-negative and summing to 1.
void expect_fractions(const Model& m, int i, int j) {
    const MixSize& x = m.mix;
    auto check = [&](auto fraction, const char* what) {
        double sum = 0.0;
        for (int k = 0; k < x.nk; ++k) {
            ASSERT_GE(fraction(k), 0.0) << what << " at " << i << "," << j;
            sum += fraction(k);
        }
        ASSERT_NEAR(sum, 1.0, 1e-13) << what << " at " << i << "," << j;
    };
    check([&](int k) { return x.fe[k](i, j); }, "exchange layer");
    check([&](int k) { return x.ftop[k](i, j); }, "top layer");
    for (int l = 1; l <= x.nlay(i, j); ++l) check([&](int k) { return x.layer(l, k)(i, j); }, "full layer");
}

TEST(Mixclass, ClassesOfHandComputedTables) {
    struct Case {
        std::vector<double> d, p;
        std::vector<double> dk_mm, pk0;
        double d90_mm, dm0_mm;
    };
    const double s = std::sqrt(2.0);
    const Case cases[] = {
        // the graded preset's table; d90 in 85..100 %: 4 mm * 2^(5/15)
        {{0.25, 0.5, 1, 2, 4, 8}, {0, 10, 30, 60, 85, 100},
         {0.25 * s, 0.5 * s, s, 2 * s, 4 * s}, {0.1, 0.2, 0.3, 0.25, 0.15}, 4 * std::cbrt(2.0), 2.15667568261897},
        // a flat interval at 90 % is skipped; the later interval starting at 90 % overrides the earlier one
        {{1, 2, 4, 8, 16}, {0, 50, 90, 90, 100}, {s, 2 * s, 4 * s, 8 * s}, {0.5, 0.4, 0.0, 0.1}, 8.0,
         0.5 * s + 0.8 * s + 0.8 * s},
        // a table from 10 to 95 % describes the mixture between its bounds: the fractions sum to 1
        {{1, 2, 4}, {10, 50, 95}, {s, 2 * s}, {40.0 / 85, 45.0 / 85}, 2 * std::pow(2.0, 40.0 / 45), (40 + 90) * s / 85},
    };
    for (const auto& c : cases) {
        const GrainClasses g = MIXCLASS(c.d, c.p);
        ASSERT_EQ(g.dk.size(), c.dk_mm.size());
        for (std::size_t k = 0; k < c.dk_mm.size(); ++k) {
            EXPECT_NEAR(g.dk[k], c.dk_mm[k] / 1000, 1e-15) << k;
            EXPECT_NEAR(g.pk0[k], c.pk0[k], 1e-15) << k;
        }
        EXPECT_NEAR(g.e_m, c.d90_mm / 1000, 1e-15);
        EXPECT_NEAR(g.dm0, c.dm0_mm / 1000, 1e-15);
    }
}

TEST(Mixclass, UnusableTablesAndLayerKeysStopTheRun) {
    struct Case {
        std::vector<double> d, p;
        double e_d;
        int nm;
        const char* says;
    };
    const std::vector<double> d{0.25, 0.5, 1, 2}, p{0, 30, 80, 100};
    const Case cases[] = {
        {d, {0, 30, 60, 85}, 0.05, 20, "does not bracket 90 % finer"},
        {d, p, 0.0, 20, "\"e_d\" (thickness of one deposited layer) must be positive"},
        {d, p, 0.05, 0, "\"nm\" (maximum number of deposited layers) must be at least 1"},
        {{0.25, 0.5, 0.5, 2}, p, 0.05, 20, "row 3 does not"},
        {d, {0, 30, 20, 100}, 0.05, 20, "row 3 does not"},
        {{0, 0.5, 1, 2}, p, 0.05, 20, "row 1 does not"},
        {d, {50, 50, 50, 50}, 0.05, 20, "do not rise"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        try {
            check_mixture(c.d, c.p, c.e_d, c.nm, "case.cgn");
            ADD_FAILURE() << "no stop: " << c.says;
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 1u);
            EXPECT_NE(stop.lines[0].find(c.says), std::string::npos) << stop.lines[0];
        }
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_NO_THROW(check_mixture(d, p, 0.05, 1, "case.cgn"));
}

TEST(Layinit, ColumnsFillTheMovableBedWithTheTableFractions) {
    testing::TempDir dir;
    ::testing::internal::CaptureStdout();
    auto run = testing::set_up(contraction(10.0), dir, true);
    ::testing::internal::GetCapturedStdout();
    const Model& m = run->m();
    const MixSize& x = m.mix;
    EXPECT_EQ(x.nk, 5);
    EXPECT_EQ(m.attr.n_bed, std::pow(x.dm0, 1.0 / 6.0) / 6.8_f32 / std::sqrt(constants::g));
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) {
            EXPECT_NEAR(column_misfit(m, i, j), 0.0, 1e-12) << i << "," << j;
            EXPECT_GT(x.etop(i, j), 0.0);
            EXPECT_LE(x.etop(i, j), m.cond.e_d);
            expect_fractions(m, i, j);
            EXPECT_NEAR(x.dm_cell(i, j), x.dm0, 1e-15);
            EXPECT_EQ(x.fe[2](i, j), x.pk0[2]);
        }
    EXPECT_NEAR(m.mix.dm_node(0, 0), 1000 * x.dm0, 1e-12);
}

// The graded channel set up, with a uniform flow of depth 0.3 m at 1 m/s along the channel (crossing it at
// `cross` m/s) and a friction velocity of 0.08 m/s imposed on every cell.
struct SetUpChannel {
    testing::TempDir dir;
    std::unique_ptr<testing::OpenRun> run;
    explicit SetUpChannel(double cross = 0.0) {
        ::testing::internal::CaptureStdout();
        run = testing::set_up(graded_channel(10.0), dir, true);
        ::testing::internal::GetCapturedStdout();
        Model& m = run->m();
        for (int j = 0; j <= m.grid.ny + 1; ++j)
            for (int i = 0; i <= m.grid.nx + 1; ++i) {
                m.flow.hs(i, j) = 0.3;
                m.flow.h(i, j) = m.bed.eta(i, j) + 0.3;
                m.flow.uxc(i, j) = 1.0;
                m.flow.uyc(i, j) = cross;
                m.flow.vti(i, j) = std::hypot(1.0, cross);
                m.flow.usta(i, j) = 0.08;
                m.sed.curv(i, j) = 0.0;
            }
    }
    Model& m() { return run->m(); }
};

TEST(Qbmix, UniformFlowMovesEveryClassAlongTheChannelAndNoBedInTheInterior) {
    SetUpChannel ch;
    Model& m = ch.m();
    const MixSize& x = m.mix;
    const int nx = m.grid.nx, ny = m.grid.ny;
    QBMIX(m);
    for (int k = 0; k < x.nk; ++k) {
        ASSERT_GT(x.qbk_up[k](5, 3), 0.0) << k;
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) ASSERT_NEAR(x.qbk_up[k](i, j), x.qbk_up[k](5, 3), 1e-15 * x.qbk_up[k](5, 3));
        for (int j = 0; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) ASSERT_EQ(x.qbk_vp[k](i, j), 0.0);
    }
    // hiding and exposure: the fines' threshold rises above the mixture's, the coarsest class's falls below it,
    // so that the critical stresses of the classes lie closer together than their diameters
    EXPECT_GT(x.tsck[0](5, 3), x.tscm(5, 3));
    EXPECT_LT(x.tsck[4](5, 3), x.tscm(5, 3));
    EXPECT_GT(x.tsck[0](5, 3) * x.dk[0] / (x.tsck[4](5, 3) * x.dk[4]), x.dk[0] / x.dk[4]);
    EXPECT_GT(x.tsk[0](5, 3) / x.tsck[0](5, 3), x.tsk[4](5, 3) / x.tsck[4](5, 3));
    ZBMIX(m);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) EXPECT_NEAR(m.sed.dzb(i, j), 0.0, 1e-18) << i << "," << j;
}

// A class absent from a cell's exchange layer does not leave it, and nothing leaves a dry cell, in any row
// (the first row included) and in either direction.
TEST(Qbmix, NoClassLeavesADryCellOrACellWithoutIt) {
    for (double cross : {0.3, -0.3}) {
        SCOPED_TRACE(cross);
        SetUpChannel ch(cross);
        Model& m = ch.m();
        MixSize& x = m.mix;
        const int ny = m.grid.ny, row = cross > 0 ? 1 : ny;  // the row the flow leaves
        x.fe[0](10, 4) = 0.0;
        x.fe[1](10, 4) += x.pk0[0];
        for (int j : {row, 4}) m.flow.hs(20, j) = m.ref.hmin;  // dry at the minimum depth, moving rates
        QBMIX(m);
        for (int k = 0; k < x.nk; ++k) {
            ASSERT_GT(x.qbk[k](20, row), 0.0);
            EXPECT_EQ(x.qbk_up[k](20, row), 0.0) << k;
            EXPECT_EQ(x.qbk_up[k](20, 4), 0.0) << k;
            EXPECT_EQ(cross > 0 ? x.qbk_vp[k](20, row) : x.qbk_vp[k](20, row - 1), 0.0) << k;
            EXPECT_EQ(cross > 0 ? x.qbk_vp[k](20, 4) : x.qbk_vp[k](20, 3), 0.0) << k;
            EXPECT_GT(std::abs(x.qbk_vp[k](12, 4)), 0.0) << k;
        }
        EXPECT_EQ(x.qbk_up[0](10, 4), 0.0);
        EXPECT_EQ(cross > 0 ? x.qbk_vp[0](10, 4) : x.qbk_vp[0](10, 3), 0.0);
        EXPECT_GT(x.qbk_up[0](9, 4), 0.0);  // it still enters from the neighbour that has it
        EXPECT_GT(x.qbk_up[1](10, 4), 0.0);
    }
}

// Eroding banks on a graded bed: the ghost rows beyond the banks hold no sediment, so no class enters the channel
// through a bank face; with the flow crossing towards one bank, classes leave through that bank's face inside the
// margins (3 < i < nx - 3), in proportion to the bank height left over "bheight", and none where the bank cell has
// reached its bank top.
TEST(Qbmix, BankFacesLetClassesOutTowardsTheBankOnly) {
    for (double cross : {1.0, -1.0}) {
        SCOPED_TRACE(cross);
        SetUpChannel ch(cross);
        Model& m = ch.m();
        const MixSize& x = m.mix;
        const int nx = m.grid.nx, ny = m.grid.ny, toward = cross > 0 ? ny : 0, away = cross > 0 ? 0 : ny;
        const int bank_cell = cross > 0 ? ny : 1, side = cross > 0 ? 1 : 0;
        m.cond.j_bank = 1;
        m.cond.bheight = 1.0;
        m.on = casefile::switches_of(m.cond);
        m.sed.i_erosion_start = 3;
        m.sed.i_erosion_end = 3;
        for (int i = 1; i <= nx; ++i) m.sec.bank_top[i][side] = m.bed.eta(i, bank_cell) + 2.0;
        m.sec.bank_top[10][side] = m.bed.eta(10, bank_cell) + 0.5;
        m.sec.bank_top[12][side] = m.bed.eta(12, bank_cell);
        QBMIX(m);
        int leaving = 0;
        for (int k = 0; k < x.nk; ++k)
            for (int i = 2; i <= nx - 1; ++i) {
                EXPECT_EQ(x.qbk_vp[k](i, away), 0.0) << k << " " << i;
                const double out = cross > 0 ? x.qbk_vp[k](i, toward) : -x.qbk_vp[k](i, toward);
                EXPECT_GE(out, 0.0) << k << " " << i;
                if (i <= 3 || i >= nx - 3 || i == 12) {
                    EXPECT_EQ(out, 0.0) << k << " " << i;
                }
                if (i == 11 && out > 0.0) {
                    ++leaving;
                    EXPECT_NEAR(std::abs(x.qbk_vp[k](10, toward)), 0.5 * out, 1e-12 * out) << k;
                }
            }
        EXPECT_GT(leaving, 0);
    }
}

// One cell receives bedload through its upstream face: what passes below the exchange layer has the exchange
// layer's composition, whether the top layer only grows or fills and completes a full layer.
TEST(Zbmix, DepositsTakeTheExchangeLayerComposition) {
    struct Case {
        double t;  // top-layer thickness before; the deposit is about 2.7e-5 m
        bool completes;
    };
    for (const Case c : {Case{0.02, false}, Case{0.04999, true}}) {
        testing::TempDir dir;
        ::testing::internal::CaptureStdout();
        auto run = testing::set_up(graded_channel(10.0), dir, true);
        ::testing::internal::GetCapturedStdout();
        Model& m = run->m();
        MixSize& x = m.mix;
        const int i = 10, j = 4;
        x.etop(i, j) = c.t;  // the column below stays as it was: only the layer bookkeeping is read
        m.bed.eta(i, j) = x.eta_base(i, j) + x.e_m + x.nlay(i, j) * m.cond.e_d + x.etop(i, j);
        x.fe[0](i, j) = 0.5;  // an exchange layer richer in fines than the layers below
        for (int k = 1; k < x.nk; ++k) x.fe[k](i, j) = 0.5 * x.pk0[k] / (1.0 - x.pk0[0]);
        for (int k = 0; k < x.nk; ++k) x.qbk_up[k](i - 1, j) = 2e-5 * x.pk0[k];
        const std::vector<double> fe = [&] {
            std::vector<double> v(x.nk);
            for (int k = 0; k < x.nk; ++k) v[k] = x.fe[k](i, j);
            return v;
        }();
        const double t = x.etop(i, j);
        const int n = x.nlay(i, j);
        std::vector<double> below(x.nk);
        for (int k = 0; k < x.nk; ++k) below[k] = x.etop(i, j) * x.ftop[k](i, j);
        ZBMIX(m);
        const double dz = m.sed.dzb(i, j);
        ASSERT_GT(dz, 0.0);
        EXPECT_EQ(x.nlay(i, j), c.completes ? n + 1 : n);
        EXPECT_EQ(t + dz >= m.cond.e_d, c.completes);
        for (int k = 0; k < x.nk; ++k) {
            double gained = x.etop(i, j) * x.ftop[k](i, j) - below[k];
            if (c.completes) gained += m.cond.e_d * x.layer(n + 1, k)(i, j);
            EXPECT_NEAR(gained, fe[k] * dz, 1e-15) << k;
        }
        EXPECT_NEAR(column_misfit(m, i, j), 0.0, 1e-12);
        expect_fractions(m, i, j);
    }
}

TEST(Zbmix, LayerErrorsStopWithTheirLines) {
    const std::string second =
        " Please change the thickness of deposited layer, thickness of movable bed layer or the maximum number of "
        "deposited layer.";
    struct Case {
        int nlay;
        double etop, q;  // fluxes out of (q > 0) or into (q < 0) cell (10, 4) through its downstream face
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, 1e-4, 1e-4, {" Number of deposited layer became zero at i= 10 j= 4", second}},
        {20, 0.0499, -1e-4, {" Number of deposited layer exceeds maximum number 20 at i= 10 j= 4", second}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        ::testing::internal::CaptureStdout();
        auto run = testing::set_up(graded_channel(10.0), dir, true);
        Model& m = run->m();
        m.mix.nlay(10, 4) = c.nlay;
        m.mix.etop(10, 4) = c.etop;
        for (int k = 0; k < m.mix.nk; ++k) m.mix.qbk_up[k](10, 4) = c.q;
        try {
            ZBMIX(m);
            ADD_FAILURE() << c.lines[0];
        } catch (const FatalStop& stop) {
            EXPECT_EQ(stop.lines, c.lines);
        }
        ::testing::internal::GetCapturedStdout();
    }
    auto c = graded_channel(10.0);
    c.set("nm", 2);
    EXPECT_EQ(testing::stop_lines(c, true),
              (std::vector<std::string>{" Error !", " The number of deposited layer exceeds maximum number 2 at i= 1 j= 1",
                                        " Please change the thickness of deposited layer or the maximum number of "
                                        "deposited layer."}));
}

// A graded bed through a contraction, step by step: after every bed update every column keeps its identity and
// its fractions, every class changes each column's content by its bed change and the reach's content by what
// crosses its ends; the scour in the contraction coarsens its surface.
TEST(GradedRun, ContractionScourArmoursAndEveryBedUpdateKeepsTheColumns) {
    testing::Stepper run(contraction(30.0));
    Model& m = run.m();
    const MixSize& x = m.mix;
    const int nx = m.grid.nx, ny = m.grid.ny, nk = x.nk;
    const Field2D<double> eta_start = m.bed.eta;
    double largest_residual = 0.0, moved = 0.0;
    for (int step = 0; step < 1500; ++step) {
        std::vector<std::vector<double>> before(static_cast<std::size_t>(nx) * ny);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx - 1; ++i) before[(j - 1) * nx + i - 1] = inventories(m, i, j);
        run.step();
        if (m.clock.step < 2) continue;  // the bed moves from the second step on
        std::vector<double> reach(nk, 0.0), ends(nk, 0.0);
        for (int k = 0; k < nk; ++k)
            for (int j = 1; j <= ny; ++j) {
                for (int i : {1, nx - 1}) {
                    const double through = m.cond.dt * x.qbk_up[k](i, j) * 2.0 / (m.met.sj(i, j) + m.met.sj(i + 1, j)) *
                                           m.grid.det * m.sed.porosity_factor;
                    ends[k] += i == 1 ? through : -through;
                }
            }
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx - 1; ++i) {
                ASSERT_NEAR(column_misfit(m, i, j), 0.0, 1e-12) << "step " << m.clock.step << " cell " << i << "," << j;
                expect_fractions(m, i, j);
                if (::testing::Test::HasFatalFailure()) return;
                const auto now = inventories(m, i, j);
                for (int k = 0; k < nk; ++k) {
                    const double change = now[k] - before[(j - 1) * nx + i - 1][k];
                    largest_residual = std::max(largest_residual, std::abs(change - x.dzk[k](i, j)));
                    moved = std::max(moved, std::abs(x.dzk[k](i, j)));
                    if (i >= 2) reach[k] += x.dzk[k](i, j) * cell_area(m, i, j);
                }
            }
        for (int k = 0; k < nk; ++k)
            ASSERT_NEAR(reach[k], ends[k], 1e-12 + 1e-9 * std::abs(ends[k])) << "class " << k << " step " << m.clock.step;
    }
    std::printf("largest class change %.3e m in a step, largest residual of a column's class content %.3e m\n", moved,
                largest_residual);
    EXPECT_GT(moved, 1e-6);
    EXPECT_LT(largest_residual, 1e-14);

    // armouring: where the bed fell by more than a centimetre the exchange layer is coarser than the mixture
    double scour = 0.0, dm_scoured = 0.0;
    int scoured = 0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            const double dz = m.bed.eta(i, j) - eta_start(i, j);
            scour = std::min(scour, dz);
            if (dz < -0.01) {
                ++scoured;
                dm_scoured += x.dm_cell(i, j);
                EXPECT_GT(x.dm_cell(i, j), x.dm0) << i << "," << j << " fell " << dz;
            }
        }
    std::printf("deepest scour %.3f m; %d cells fell more than 1 cm, their mean diameter %.3f mm against %.3f mm\n", -scour,
                scoured, 1000 * dm_scoured / std::max(scoured, 1), 1000 * x.dm0);
    EXPECT_GT(scoured, 4);
}

}  // namespace
}  // namespace rivora::mixsize

// A periodic graded channel ("jrep" = 1) through a contraction, step by step: the end columns repeat their
// partners one period away (layer columns, fractions, bed change, depth, mean diameter), and the volume of every
// class over one period changes only by round-off, since what leaves its downstream end enters its upstream one.
// Keys: "jrep", "j_mix", "ster", "dt" and the graded preset's, as set here.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "support/sediment_budget.hpp"
#include "support/stepper.hpp"

namespace rivora::mixsize {
namespace {

// Class volumes per unit of bed porosity over the cells 2..nx-2 (one period): the layer contents times the area.
std::vector<double> period_content(const Model& m) {
    const MixSize& x = m.mix;
    std::vector<double> v(x.nk, 0.0);
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 2; ++i)
            for (int k = 0; k < x.nk; ++k) {
                double c = x.e_m * x.fe[k](i, j) + x.etop(i, j) * x.ftop[k](i, j);
                for (int l = 1; l <= x.nlay(i, j); ++l) c += m.cond.e_d * x.layer(l, k)(i, j);
                v[k] += c * testing::cell_area(m, i, j);
            }
    return v;
}

// Every field of the layer state, the bed change and the depth of column `to` as those of column `from`.
void expect_repeats(const Model& m, int to, int from) {
    const MixSize& x = m.mix;
    const Flow& f = m.flow;
    const Field2D<double>&eta = m.bed.eta, &eta0 = m.bed.eta0;
    for (int j = 1; j <= m.grid.ny; ++j) {
        SCOPED_TRACE(::testing::Message() << "column " << to << " from " << from << ", row " << j);
        ASSERT_EQ(x.nlay(to, j), x.nlay(from, j));
        ASSERT_EQ(x.etop(to, j), x.etop(from, j));
        ASSERT_EQ(f.hs(to, j), f.hs(from, j));
        ASSERT_NEAR(eta(to, j) - eta0(to, j), eta(from, j) - eta0(from, j), 1e-12);
        ASSERT_EQ(f.h(to, j), eta(to, j) + f.hs(to, j));
        for (int k = 0; k < x.nk; ++k) {
            ASSERT_EQ(x.fe[k](to, j), x.fe[k](from, j)) << k;
            ASSERT_EQ(x.ftop[k](to, j), x.ftop[k](from, j)) << k;
            for (int l = 1; l <= x.nlay(from, j); ++l)
                ASSERT_EQ(x.layer(l, k)(to, j), x.layer(l, k)(from, j)) << k << " " << l;
        }
    }
}

TEST(GradedRun, PeriodicEndsRepeatTheColumnsAndEveryClassStaysInThePeriod) {
    auto c = casebuild::preset("graded", casebuild::Options()
                                             .set("nx", 24.0)
                                             .set("ny", 6.0)
                                             .set("length", 24.0)
                                             .set("width", 6.0)
                                             .set("slope", 0.002)
                                             .set("manning", 0.02)
                                             .set("discharge", 1.4)
                                             .set("duration", 10.0));
    c.set("jrep", 1);
    c.set("ster", 0.0);
    c.set("dt", 0.02);
    for (int i = 11; i <= 13; ++i)
        for (int j : {1, 6}) c.obstacle[c.cell(i, j)] = 1;  // a contraction: the bed scours and fills
    testing::Stepper run(c);
    Model& m = run.m();
    const MixSize& x = m.mix;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const std::vector<double> start = period_content(m);
    const Field2D<double> eta_start = m.bed.eta;
    double drift = 0.0, moved = 0.0;
    for (int step = 0; step < 300; ++step) {
        run.step();
        if (m.clock.step < 2) continue;  // the bed moves from the second step on
        for (const auto& [to, from] : {std::pair{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}, {nx + 1, 4}}) {
            expect_repeats(m, to, from);
            if (::testing::Test::HasFatalFailure()) return;
        }
        const std::vector<double> now = period_content(m);
        for (int k = 0; k < x.nk; ++k) drift = std::max(drift, std::abs(now[k] - start[k]));
    }
    // the mean diameter of the step repeats too
    run.step();
    for (const auto& [to, from] : {std::pair{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}})
        for (int j = 1; j <= ny; ++j) {
            EXPECT_EQ(x.dm_cell(to, j), x.dm_cell(from, j)) << to << "," << j;
            EXPECT_EQ(x.tscm(to, j), x.tscm(from, j)) << to << "," << j;
        }
    for (int j = 1; j <= ny; ++j)
        for (int i = 2; i <= nx - 2; ++i) moved = std::max(moved, std::abs(m.bed.eta(i, j) - eta_start(i, j)));
    std::printf("periodic graded channel: largest bed change %.3e m, largest drift of a class volume over the period "
                "%.3e m3\n",
                moved, drift);
    EXPECT_GT(moved, 1e-4);
    EXPECT_LT(drift, 1e-12);
}

}  // namespace
}  // namespace rivora::mixsize

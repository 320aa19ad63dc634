// Erosion of a graded column: a bed change that thins the top layer, one that uses it up exactly and one that goes
// on into the uppermost full layer, which then opens and becomes the top layer. Every class keeps its volume in
// the column (its content changes by its bed change), the layer count and top thickness follow, the layers below
// keep their fractions. Keys: "e_d" and the graded preset's table, as set here.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mixsize/layers.hpp"
#include "support/case_files.hpp"

namespace rivora::mixsize {
namespace {

constexpr int ci = 10, cj = 4, layers = 3;  // the eroding cell and its full layers

// Four compositions of the graded preset's five classes, one per layer kind, all different (one class absent).
constexpr std::array<double, 5> exchange{0.3, 0.3, 0.2, 0.1, 0.1}, top{0.05, 0.15, 0.3, 0.3, 0.2},
    uppermost{0.0, 0.1, 0.2, 0.4, 0.3}, second{0.2, 0.2, 0.2, 0.2, 0.2};

// Class content of the column of cell (i, j) per unit area: exchange, top and full layers.
double content(const Model& m, int k) {
    const MixSize& x = m.mix;
    double v = x.e_m * x.fe[k](ci, cj) + x.etop(ci, cj) * x.ftop[k](ci, cj);
    for (int l = 1; l <= x.nlay(ci, cj); ++l) v += m.cond.e_d * x.layer(l, k)(ci, cj);
    return v;
}

// The graded channel set up, the column of the cell rebuilt with the four compositions and a top layer `t`, and
// every class leaving it through its downstream face in the exchange layer's proportions.
struct ErodingColumn {
    testing::TempDir dir;
    std::unique_ptr<testing::OpenRun> run;
    explicit ErodingColumn(double t) {
        auto c = casebuild::preset("graded", casebuild::Options().set("nx", 40.0).set("ny", 8.0));
        c.set("dt", 0.02);
        ::testing::internal::CaptureStdout();
        run = testing::set_up(c, dir, true);
        ::testing::internal::GetCapturedStdout();
        Model& m = run->m();
        MixSize& x = m.mix;
        x.nlay(ci, cj) = layers;
        x.etop(ci, cj) = t;
        m.bed.eta(ci, cj) = x.eta_base(ci, cj) + x.e_m + layers * m.cond.e_d + t;
        m.flow.hs(ci, cj) = m.flow.h(ci, cj) - m.bed.eta(ci, cj);
        for (int k = 0; k < x.nk; ++k) {
            x.fe[k](ci, cj) = exchange[k];
            x.ftop[k](ci, cj) = top[k];
            x.layer(layers, k)(ci, cj) = uppermost[k];
            x.layer(layers - 1, k)(ci, cj) = second[k];
            x.qbk_up[k](ci, cj) = 2e-5 * exchange[k];
        }
    }
    Model& m() { return run->m(); }
};

TEST(Zbmix, ErosionThatUsesUpTheTopLayerOpensTheFullLayerBelowAndKeepsEveryClass) {
    const double dz = [] {  // the cell's bed change: the same in every case
        ErodingColumn probe(0.02);
        ZBMIX(probe.m());
        return probe.m().sed.dzb(ci, cj);
    }();
    ASSERT_LT(dz, -1e-5);
    struct Case {
        const char* what;
        double t;
        bool opens;
    };
    for (const Case c : {Case{"the top layer thins", -2 * dz, false}, Case{"the top layer is used up exactly", -dz, true},
                         Case{"the erosion goes on into the full layer", -0.4 * dz, true}}) {
        SCOPED_TRACE(c.what);
        ErodingColumn col(c.t);
        Model& m = col.m();
        const MixSize& x = m.mix;
        const double e_d = m.cond.e_d;
        std::vector<double> before(x.nk), first(x.nk);
        for (int k = 0; k < x.nk; ++k) {
            before[k] = content(m, k);
            first[k] = x.layer(1, k)(ci, cj);
        }
        ZBMIX(m);
        ASSERT_EQ(m.sed.dzb(ci, cj), dz);
        EXPECT_EQ(x.nlay(ci, cj), c.opens ? layers - 1 : layers);
        EXPECT_NEAR(x.etop(ci, cj), c.t + dz + (c.opens ? e_d : 0.0), 1e-15);
        EXPECT_NEAR(m.bed.eta(ci, cj) - x.e_m - x.eta_base(ci, cj) - (x.nlay(ci, cj) * e_d + x.etop(ci, cj)), 0.0, 1e-12);
        double sum_fe = 0.0;
        for (int k = 0; k < x.nk; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(content(m, k) - before[k], x.dzk[k](ci, cj), 1e-16);
            EXPECT_GE(x.fe[k](ci, cj), 0.0);
            sum_fe += x.fe[k](ci, cj);
            // the opened layer's fractions become the top layer's; the layers below keep theirs
            EXPECT_NEAR(x.ftop[k](ci, cj), c.opens ? uppermost[k] : top[k], 1e-15);
            EXPECT_NEAR(x.layer(layers - 1, k)(ci, cj), second[k], 1e-15);
            if (!c.opens) {
                EXPECT_NEAR(x.layer(layers, k)(ci, cj), uppermost[k], 1e-15);
            }
            EXPECT_EQ(x.layer(1, k)(ci, cj), first[k]);
        }
        EXPECT_NEAR(sum_fe, 1.0, 1e-14);
    }
}

}  // namespace
}  // namespace rivora::mixsize

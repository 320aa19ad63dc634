// Sediment properties: the five ranges of Iwagaki's critical friction velocity, Rubey's settling velocity at
// its two forms and in the Stokes limit, and the material sets that set-up gives every cell.
// Uses the keys "diam", "diam_t", "diam_flag", "spec", "msmk" as set in each case.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.hpp"
#include "sediment/properties.hpp"
#include "support/case_files.hpp"

namespace rivora::sediment {
namespace {

constexpr double g = constants::g, nu = constants::nu, s = 1.65;

// u*c^2 of each range, written out from the law with float coefficients and exponents.
double usc2_row(int row, double d) {
    const float f25_22 = 25.0f / 22.0f, f3_11 = 3.0f / 11.0f, f31_22 = 31.0f / 22.0f;
    switch (row) {
        case 1: return 0.14f * s * g * d;
        case 2: return std::pow(0.1235f * s * g, 25.0 / 32.0) * std::pow(nu, 7.0 / 16.0) * std::pow(d, 11.0 / 32.0);
        case 3: return 0.034f * s * g * d;
        case 4: return std::pow(0.01505f * s * g, double(f25_22)) * std::pow(nu, -double(f3_11)) *
                       std::pow(d, double(f31_22));
        default: return 0.05f * s * g * d;
    }
}

TEST(Properties, EachGrainSizeTakesItsRangeOfTheCriticalShearLaw) {
    struct Case { double d_mm, reynolds; int row; };
    const Case cases[] = {
        {0.06, 1.87, 1}, {0.1, 4.02, 2}, {1.0, 127.2, 3}, {2.0, 359.7, 4}, {5.0, 1422.0, 5},
    };
    for (const auto& c : cases) {
        const double d = c.d_mm / 1000.0;
        EXPECT_NEAR(grain_reynolds(d, s, nu, g), c.reynolds, 0.005 * c.reynolds) << c.d_mm;
        const double usc = USCCAL(d, s, nu, g);
        EXPECT_NEAR(usc * usc, usc2_row(c.row, d), 1e-12 * usc * usc) << c.d_mm << " mm, row " << c.row;
    }
}

// The law is one curve: on both sides of each range limit the critical Shields number agrees within 3 %.
TEST(Properties, CriticalShieldsNumberIsNearlyContinuousAtTheRangeLimits) {
    for (double r_limit : {2.14, 54.2, 162.7, 671.0}) {
        const double d = std::pow(r_limit * nu / std::sqrt(s * g), 2.0 / 3.0);
        const auto tsc = [&](double dd) { const double u = USCCAL(dd, s, nu, g); return u * u / (s * g * dd); };
        const double below = tsc(d * (1 - 1e-6)), above = tsc(d * (1 + 1e-6));
        EXPECT_NEAR(above / below, 1.0, 0.03) << "R = " << r_limit << ": " << below << " vs " << above;
    }
}

TEST(Properties, SettlingVelocityFollowsItsTwoFormsAndTheStokesLimit) {
    // exactly 1 mm: the viscous form; just above: 32.8 sqrt(d in cm) cm/s; the forms do not join
    const double at = WFCAL(s, 0.001, nu, g), above = WFCAL(s, 0.0010001, nu, g);
    EXPECT_NEAR(at, 0.0980, 5e-4);
    EXPECT_NEAR(above, 0.328 * std::sqrt(0.10001), 1e-6);
    EXPECT_NEAR(above, 0.104, 5e-4);
    // a silt grain settles as Stokes: s g d^2 / (18 nu)
    const double d = 1e-5;
    EXPECT_NEAR(WFCAL(s, d, nu, g) / (s * g * d * d / (18 * nu)), 1.0, 0.01);
}

TEST(Properties, MaterialSetOfAGrainOnASlope) {
    const double d = 0.005, msmk = 0.7, slope = 0.01;
    const MaterialSet m = material_set(d, s, msmk, slope);
    const double cos_t = 1.0 / std::sqrt(1.0 + slope * slope);
    EXPECT_EQ(m.diam, d);
    EXPECT_NEAR(m.tsc, 0.05, 1e-7);  // coarse grains: Shields' 0.05
    EXPECT_NEAR(m.gam, std::sqrt(0.05 * cos_t / msmk), 1e-7);
    EXPECT_NEAR(m.sgd, std::sqrt(s * g * d), 1e-12);
    EXPECT_NEAR(m.wf, 0.328 * std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(slope_factor_mix(slope), std::sqrt(cos_t / 0.7), 1e-7);
}

// Set-up computes both sets and every cell carries its material: the bed set everywhere with "diam_flag" = 0,
// the levee set on levee cells with "diam_flag" = 1.
TEST(Properties, SetUpGivesEveryCellTheSetOfItsMaterial) {
    for (int diam_flag : {0, 1}) {
        auto c = casebuild::preset("breach");
        c.set("diam", 1.0), c.set("diam_t", 5.0), c.set("diam_flag", diam_flag);
        testing::TempDir dir;
        ::testing::internal::CaptureStdout();
        auto run = testing::set_up(c, dir, true);
        ::testing::internal::GetCapturedStdout();
        const Model& m = run->m();
        const Sediment& sed = m.sed;
        EXPECT_NEAR(sed.bed_material.tsc, 0.034, 1e-7);  // 1 mm: third range
        if (diam_flag) {
            EXPECT_NEAR(sed.levee_material.tsc, 0.05, 1e-7);  // 5 mm: fifth range
        }
        int levees = 0;
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= m.grid.nx; ++i) {
                const bool levee = m.attr.bank_cell(i, j) == 1;
                levees += levee;
                const MaterialSet& want = diam_flag && levee ? sed.levee_material : sed.bed_material;
                const MaterialSet got{sed.diam_cell(i, j), sed.tsc_cell(i, j), sed.gam_cell(i, j),
                                      sed.sgd_cell(i, j), sed.wf_cell(i, j)};
                ASSERT_EQ(got.diam, want.diam) << i << "," << j;
                ASSERT_EQ(got.tsc, want.tsc) << i << "," << j;
                ASSERT_EQ(got.gam, want.gam) << i << "," << j;
                ASSERT_EQ(got.sgd, want.sgd) << i << "," << j;
                ASSERT_EQ(got.wf, want.wf) << i << "," << j;
                ASSERT_GT(got.wf, 0.0);
            }
        EXPECT_GT(levees, 0);
        EXPECT_GT(sed.slope_factor_mix, 1.0);
    }
}

}  // namespace
}  // namespace rivora::sediment

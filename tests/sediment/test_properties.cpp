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

// The law as published in its dimensional form for sand (s = 1.65) in water at 20 C, u*c in cm/s and d in cm
// (Iwagaki, Y., 1956, "Hydrodynamical study on critical tractive force", Trans. JSCE 41, 1-21; the same
// five rows are tabulated in JSCE's collection of hydraulic formulae):
//   d >= 0.303 cm: 80.9 d;  0.118-0.303: 134.6 d^(31/22);  0.0565-0.118: 55.0 d;
//   0.0065-0.0565: 8.41 d^(11/32);  d <= 0.0065: 226 d.
// Its coefficients are rounded to three or four figures; the model's law meets every row within 2.5 % (the
// fourth row differs most, by 1.9 %).
TEST(Properties, CriticalFrictionVelocityMeetsThePublishedDimensionalTable) {
    struct Case { double d_mm, reynolds, coefficient, exponent; };
    const Case cases[] = {
        {0.06, 1.87, 226.0, 1.0}, {0.1, 4.02, 8.41, 11.0 / 32.0}, {1.0, 127.2, 55.0, 1.0},
        {2.0, 359.7, 134.6, 31.0 / 22.0}, {5.0, 1422.0, 80.9, 1.0},
    };
    for (const auto& c : cases) {
        const double d = c.d_mm / 1000.0, d_cm = c.d_mm / 10.0;
        EXPECT_NEAR(grain_reynolds(d, s, nu, g), c.reynolds, 0.005 * c.reynolds) << c.d_mm;
        const double usc_cm = 100.0 * USCCAL(d, s, nu, g);
        const double published = c.coefficient * std::pow(d_cm, c.exponent);
        EXPECT_NEAR(usc_cm * usc_cm / published, 1.0, 0.025) << c.d_mm << " mm";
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

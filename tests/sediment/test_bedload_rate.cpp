// The bedload rate of both formulas on a straight sand channel run by the solver: every wet cell's rate equals
// the formula written out here from the cell's depth and speed (Manning shear, Iwagaki's threshold of a 1 mm
// grain), and the sand carried through a mid-reach section equals the rate of the uniform-flow shear g h S.
// Keys: "j_bedload", "spec", "msmk", "diam", "snst", "j_qbs", "j_qbqs", "ster", "dt" as set here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/case_files.hpp"
#include "support/sediment_budget.hpp"
#include "support/stepper.hpp"

namespace rivora::sediment {
namespace {

constexpr double spec = 1.65, d = 0.001, n_manning = 0.02, g = 9.800000190734863;

// Iwagaki's threshold of a 1 mm grain with s = 1.65: R = sqrt(s g) d^1.5 / nu = 127, the range 54.2 < R <= 162.7
// whose critical friction velocity is u*c^2 = 0.034 s g d, i.e. a critical Shields number of 0.034.
constexpr double tsc = static_cast<double>(0.034f);

// Bedload per unit width (m2/s) at Shields number tau, written out from the two formulas.
double expected_rate(int formula, double tau) {
    const double scale = std::sqrt(spec * g * d * d * d);
    if (tau <= tsc) return 0.0;
    if (formula == 0) return 8.0 * std::pow(tau - tsc, 1.5) * scale;  // Meyer-Peter-Mueller form
    return 17.0 * std::pow(tau, 1.5) * (1.0 - tsc / tau) * (1.0 - std::sqrt(tsc / tau)) * scale;  // Ashida-Michiue
}

// Shields number of a cell of depth h and speed v under Manning's friction: n^2 g v^2 / h^(1/3) over s g d.
double manning_shields(double h, double v) { return n_manning * n_manning * g * v * v / std::cbrt(h) / (spec * g * d); }

// The sand channel (40 m x 8 m on a slope of 0.002, 1.8 m3/s, n = 0.02) in cells of 2 m x 1 m, its 1 mm sand moving
// from the start by `formula`, no secondary flow.
casebuild::CaseSpec sand_run(int formula) {
    auto c = testing::sand_channel(20, 8).spec(1.0e6, 1.0e6);
    c.set("j_qbs", 1);
    c.set("j_qbqs", 1);
    c.set("radozuv_erosion", 0);
    c.set("j_collaps", 0);
    c.set("j_bedload", formula);
    c.set("diam", 1000 * d);
    c.set("spec", spec);
    c.set("msmk", 0.7);
    c.set("snst", 0.0);
    c.set("ster", 0.0);
    c.set("dt", 0.1);
    return c;
}

// After the flow has settled (300 s): the rate of every cell from the depth and speed it was formed with (the
// depth before the step's bed change) within 1e-7; the sand through a mid-reach section line from the rates of its
// cells with the downslope pull of the bed slope S, a share gam S / sqrt(tau*) with gam^2 = tsc cos / "msmk";
// and that transport against the uniform flow of Manning's normal depth h_n, whose Shields number is h_n S / (s d).
// The moving-bed run settles 0.1 % (second formula 0.2 %) shallower than h_n, which the rate's power of the shear
// makes 0.3 % (0.7 %); a coefficient or exponent off by a percent moves the rates by at least as much.
TEST(BedloadRate, BothFormulasOnAUniformSandChannelGiveTheRateOfTheFlowsShear) {
    const auto ch = testing::sand_channel(20, 8);
    const double slope = ch.slope, gam = std::sqrt(tsc * std::cos(std::atan(slope)) / 0.7);
    for (int formula : {0, 1}) {
        SCOPED_TRACE(formula);
        testing::Stepper run(sand_run(formula));
        Model& m = run.m();
        const int nx = m.grid.nx, ny = m.grid.ny, mid = nx / 2;
        for (int k = 0; k < 3000; ++k) run.step();

        double worst = 0.0, local = 0.0;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                ASSERT_NEAR(m.sed.tsc_cell(i, j), tsc, 1e-15);
                const double tau = manning_shields(m.flow.hs(i, j) + m.sed.dzb(i, j), m.flow.vti(i, j));
                const double want = expected_rate(formula, tau);
                ASSERT_GT(want, 0.0);
                worst = std::max(worst, std::abs(m.sed.qb_cell(i, j) / want - 1.0));
                if (i == mid || i == mid + 1) local += 0.5 * want * (1.0 + gam * slope / std::sqrt(tau)) * ch.width / ny;
            }
        EXPECT_LT(worst, 1e-7);  // the friction's depth power 1/3 is held in single precision: 2e-8

        const double hn = ch.normal_depth(), tau_n = hn * slope / (spec * d);
        const double uniform = ch.width * expected_rate(formula, tau_n) * (1.0 + gam * slope / std::sqrt(tau_n));
        const double section = testing::bedload_through_line(m, mid) / m.cond.dt;
        std::printf("formula %d: depth %.5f m (normal %.5f m), Shields number %.5f (uniform flow %.5f); largest cell "
                    "deviation %.1e; section transport %.6e m3/s, from its cells %.6e (%+.4f %%), uniform flow %.6e "
                    "(%+.3f %%)\n",
                    formula, m.flow.hs(mid, ny / 2), hn, m.flow.tausta(mid, ny / 2), tau_n, worst, section, local,
                    100 * (section / local - 1), uniform, 100 * (section / uniform - 1));
        EXPECT_NEAR(section / local, 1.0, 1e-4);
        EXPECT_NEAR(section / uniform, 1.0, 0.015);
    }
}

}  // namespace
}  // namespace rivora::sediment

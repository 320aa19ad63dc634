// Whole runs with suspended sand: uniform flow carries the equilibrium concentration of its depth and velocity;
// clear water entering a reach of fine sand picks it up towards that equilibrium over the length the exponential
// law gives, and a reach of coarse sand that nothing lifts lets everything entering settle; sediment is conserved
// between bed, bedload and suspension; the results do not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sediment/properties.hpp"
#include "sediment/suspended.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/sediment_budget.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::Stepper;
using rivora::testing::TempDir;

namespace {

using rivora::testing::sand_channel;

// Bedload and suspended load of a sand of diameter `diam_mm`, the bed moving from "ster" on.
casebuild::CaseSpec suspended(casebuild::CaseSpec c, double diam_mm, double ster, double dt) {
    return rivora::testing::with_sediment(c, 2, diam_mm, ster, dt);
}

// The concentration at which pick-up and settling balance under a depth h and speed v, worked out here from
// its definitions: Manning friction velocity, Rubey's settling velocity, the Itakura-Kishi pick-up rate with
// its Omega from the complementary error function, and the depth-averaged exponential profile.
double expected_equilibrium(double h, double v, double n, double d, double s) {
    const double g = 9.8, nu = 1e-6, bstar = 0.143;
    const double usta = std::sqrt(g) * n * v / std::pow(h, 1.0 / 6.0);
    const double tau = usta * usta / (s * g * d);
    const double wf = std::sqrt(2.0 / 3.0 * s * g * d + 36.0 * nu * nu / (d * d)) - 6.0 * nu / d;
    const double a = bstar / tau - 2.0;
    const double omega =
        (tau / bstar) * std::exp(-a * a) / (std::sqrt(std::numbers::pi) * std::erfc(a)) + 2.0 * tau / bstar - 1.0;
    const double pickup = 0.008 * (0.14 / 2.65 * omega * s * g * d / usta - wf);
    const double beta = 15.0 * wf / usta;
    return pickup / (wf * beta / (1.0 - std::exp(-beta)));
}

std::size_t at(int i, int j, int isize) { return static_cast<std::size_t>(j) * isize + i; }

}  // namespace

// Uniform flow over fine sand: the inflow carries the equilibrium concentration and every cell keeps it, so the
// whole reach shows the value of its depth and velocity. The nodes of the middle half are compared (the outlet
// draws the surface down over its last cells), with the first-order and the cubic-profile advection, and on a
// periodic channel, where nothing is imposed at the ends and the concentration grows from clear water to it.
TEST(Suspended, UniformFlowCarriesTheEquilibriumConcentration) {
    struct Case {
        int jrep, j_cip;
    };
    const auto ch = sand_channel(20, 4);
    const double diam = 0.2e-3, s = 1.65;
    for (const Case k : {Case{0, 1}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(::testing::Message() << "jrep " << k.jrep << " j_cip " << k.j_cip);
        auto c = suspended(ch.spec(300.0, 100.0), diam * 1000.0, 0.0, 0.1);
        c.set("jrep", k.jrep);
        c.set("j_cip", k.j_cip);
        TempDir dir;
        const auto file = dir.file("suspended.cgn");
        casebuild::write_case(c, file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(read_outputs(file).solutions, 4);
        const auto conc = read_field(file, 4, "SuspendedSedimentConcentration");
        const auto depth = read_field(file, 4, "Depth(m)");
        const auto vx = read_field(file, 4, "VelocityX");
        const auto vy = read_field(file, 4, "VelocityY");
        const int isize = ch.nx + 1;
        double worst = 0.0, mean = 0.0, expected_mean = 0.0;
        int count = 0;
        for (int j = 0; j <= ch.ny; ++j)
            for (int i = ch.nx / 4; i <= 3 * ch.nx / 4; ++i) {
                const std::size_t p = at(i, j, isize);
                const double expected = expected_equilibrium(depth[p], std::hypot(vx[p], vy[p]), ch.n, diam, s);
                worst = std::max(worst, std::abs(conc[p] / expected - 1.0));
                mean += conc[p];
                expected_mean += expected;
                ++count;
            }
        std::printf("jrep %d j_cip %d: mean concentration %.5e, expected %.5e from depth and velocity; "
                    "largest relative difference %.2e\n",
                    k.jrep, k.j_cip, mean / count, expected_mean / count, worst);
        EXPECT_GT(mean, 0.0);
        EXPECT_LT(worst, 0.02);
    }
}

namespace {

// The five per-cell sediment properties of sections i0..i1 from a grain of diameter d (m).
void give_grain(Model& m, int i0, int i1, double d) {
    const MaterialSet g = sediment::material_set(d, m.cond.spec, m.cond.msmk, m.bc.slope);
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = i0; i <= i1; ++i) {
            m.sed.diam_cell(i, j) = g.diam;
            m.sed.tsc_cell(i, j) = g.tsc;
            m.sed.gam_cell(i, j) = g.gam;
            m.sed.sgd_cell(i, j) = g.sgd;
            m.sed.wf_cell(i, j) = g.wf;
        }
}

// Section means of the concentration c, and of what the flow of section i needs for the exchange.
struct SectionState {
    std::vector<double> c, equilibrium, length;  // concentration, equilibrium qsu / (wf F), U h / (wf F)
};

SectionState sections(const Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    SectionState s{std::vector<double>(nx + 1), std::vector<double>(nx + 1), std::vector<double>(nx + 1)};
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            const double wf = m.sed.wf_cell(i, j), usta = m.flow.usta(i, j);
            const double wff = wf * sediment::PROFR(sediment::profile_beta(wf, usta));
            s.c[i] += m.sed.c_old(i, j) / ny;
            s.equilibrium[i] += m.sed.qsu(i, j) / wff / ny;
            s.length[i] += m.flow.vti(i, j) * m.flow.hs(i, j) / wff / ny;
        }
    return s;
}

// Suspended sediment through u-face line i, m3/s: the discharge of each face times the concentration upstream.
double suspended_discharge(const Model& m, const Field2D<double>& c, int i) {
    double q = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j) {
        const double qf = m.flow.qu(i, j) * m.grid.det;
        q += qf * (qf >= 0.0 ? c(i, j) : c(i + 1, j));
    }
    return q;
}

// Settling less pick-up over the cells of sections i0..i1, m3/s: wf cb - qsu times the cell area.
double net_settling(const Model& m, int i0, int i1) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = i0; i <= i1; ++i) {
            const double wf = m.sed.wf_cell(i, j);
            const double cb = sediment::near_bed_concentration(m.sed.c_old(i, j), m.flow.hs(i, j), m.ref.hmin,
                                                               m.flow.usta(i, j), wf);
            v += (wf * cb - m.sed.qsu(i, j)) * rivora::testing::cell_area(m, i, j);
        }
    return v;
}

}  // namespace

// Clear water enters a reach of 0.1 mm sand: the first sections hold a 1 mm sand that the flow cannot lift, so
// the inflow concentration is 0. Over the fine sand the concentration grows as c_e (1 - exp(-x / L)), with L =
// U h / (wf F) = 12 m, the length over which settling from the depth renews it; cells of 1 m resolve it. At the
// steady state the suspended discharge leaving the fine reach is what it picked up less what settled.
TEST(Suspended, ClearWaterPicksUpSandTowardsTheEquilibrium) {
    const auto ch = sand_channel(40, 4);
    const int coarse_end = 3;
    Stepper run(suspended(ch.spec(1000.0, 1.0e6), 0.1, 1.0e6, 0.1));
    Model& m = run.m();
    give_grain(m, 1, coarse_end, 1.0e-3);
    for (int k = 0; k < 2000; ++k) run.step();
    const int nx = m.grid.nx;
    const SectionState s = sections(m);
    const double ce = s.equilibrium[nx / 2], length = s.length[nx / 2];
    // e-folding length of the deficit c_e - c over sections 6..30 by a least-squares line through its logarithm
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int i = 6; i <= 30; ++i) {
        const double x = i - 0.5, y = std::log(1.0 - s.c[i] / s.equilibrium[i]);
        sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
    }
    const double fitted = -(n * sxx - sx * sx) / (n * sxy - sx * sy);
    const double out = suspended_discharge(m, m.sed.c_old, nx - 1);
    const double in = suspended_discharge(m, m.sed.c_old, coarse_end);
    const double picked = -net_settling(m, coarse_end + 1, nx - 1);
    std::printf("clear water: c %.3e at section %d, %.3e at %d, %.3e at %d; equilibrium %.3e; deficit length %.2f m, "
                "U h / (wf F) %.2f m\n",
                s.c[coarse_end + 1], coarse_end + 1, s.c[10], 10, s.c[nx - 1], nx - 1, ce, fitted, length);
    std::printf("clear water: suspended discharge in %.4e, out %.4e m3/s; picked up less settled %.4e m3/s\n", in, out,
                picked);
    EXPECT_EQ(s.c[1], 0.0);
    for (int i = coarse_end + 1; i < nx - 1; ++i) EXPECT_GT(s.c[i + 1], s.c[i]) << i;
    EXPECT_GT(s.c[nx - 5], 0.9 * ce);
    EXPECT_LT(s.c[nx - 5], ce);
    EXPECT_NEAR(fitted, length, 0.05 * length);
    EXPECT_NEAR(out - in, picked, 0.01 * picked);
}

// The same channel the other way round: 0.1 mm sand in the first half brings its equilibrium concentration to a
// reach of 0.5 mm sand, which the flow cannot lift (its settling velocity of 0.06 m/s outweighs the lift). The
// concentration decays there within a few depths, and at the steady state everything entering settles.
TEST(Suspended, CoarseSandThatIsNotPickedUpLetsTheSuspensionSettle) {
    const auto ch = sand_channel(40, 4);
    const int fine_end = 20;
    Stepper run(suspended(ch.spec(1000.0, 1.0e6), 0.1, 1.0e6, 0.1));
    Model& m = run.m();
    give_grain(m, fine_end + 1, m.grid.nx, 0.5e-3);
    for (int k = 0; k < 2000; ++k) run.step();
    const int nx = m.grid.nx;
    const SectionState s = sections(m);
    const double in = suspended_discharge(m, m.sed.c_old, fine_end), settled = net_settling(m, fine_end + 1, nx - 1);
    std::printf("coarse reach: c %.3e at section %d, %.3e, %.3e, %.3e after it; U h / (wf F) %.3f m there\n",
                s.c[fine_end], fine_end, s.c[fine_end + 1], s.c[fine_end + 2], s.c[fine_end + 4],
                s.length[fine_end + 2]);
    std::printf("coarse reach: suspended discharge in %.4e m3/s, settled %.4e m3/s\n", in, settled);
    EXPECT_NEAR(s.c[fine_end], s.equilibrium[fine_end], 0.02 * s.equilibrium[fine_end]);
    for (int i = fine_end + 1; i <= nx; ++i) EXPECT_EQ(m.sed.qsu(i, 2), 0.0) << i;
    for (int i = fine_end; i < fine_end + 4; ++i) EXPECT_LT(s.c[i + 1], s.c[i]) << i;
    EXPECT_LT(s.c[fine_end + 4], 1e-3 * s.c[fine_end]);
    EXPECT_NEAR(settled, in, 0.01 * in);
}

// Clear water over the fine sand (0.2 mm) with the bed moving: the reach loses bed to the suspension where the
// water is still short of its equilibrium load. Over 100 s of bed evolution the sediment of the cells 2 .. nx - 1
// (bed times 1 - lambda plus suspension) changes by what bedload and suspension carry through their end lines.
// Two shares of the suspension are outside that flux form, each a fraction of the concentration: the bed update
// holds the water level, so a scouring cell deepens under its suspension, which keeps its concentration and so
// gains c dz of sediment (printed); and the concentration is advected along the cell velocity rather than as a
// flux of c h. Both stay well inside 1 % at this load of 0.14 % by volume.
TEST(Suspended, SedimentIsConservedBetweenBedBedloadAndSuspension) {
    const auto ch = sand_channel(40, 4);
    const double ster = 100.0;
    Stepper run(suspended(ch.spec(1000.0, 1.0e6), 0.2, ster, 0.1));
    Model& m = run.m();
    give_grain(m, 1, 3, 1.0e-3);
    while (!(m.clock.time > ster)) run.step();
    const int nx = m.grid.nx, ny = m.grid.ny, steps = 1000;
    const Field2D<double> start = m.bed.eta;
    const double start_suspension = rivora::testing::reach_suspension(m);
    double bed_in = 0, bed_out = 0, sus_in = 0, sus_out = 0, deepening = 0;
    Field2D<double> before = m.sed.c_old, carried = m.sed.c_old;
    for (int k = 0; k < steps; ++k) {
        before = m.sed.c_old;
        run.step();
        bed_in += rivora::testing::bedload_through_line(m, 1);
        bed_out += rivora::testing::bedload_through_line(m, nx - 1);
        // the concentration carried through the end lines during the step: the mean of before and after
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx + 1; ++i) carried(i, j) = 0.5 * (before(i, j) + m.sed.c_old(i, j));
        sus_in += m.cond.dt * suspended_discharge(m, carried, 1);
        sus_out += m.cond.dt * suspended_discharge(m, carried, nx - 1);
        for (int j = 1; j <= ny; ++j)
            for (int i = 2; i <= nx - 1; ++i)
                deepening -= m.sed.c_old(i, j) * m.sed.dzb(i, j) * rivora::testing::cell_area(m, i, j);
    }
    const double bed = rivora::testing::reach_gain(m, start);
    const double suspension = rivora::testing::reach_suspension(m) - start_suspension;
    const double through = bed_in - bed_out + sus_in - sus_out;
    double deepest = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 2; i <= nx - 1; ++i) deepest = std::min(deepest, m.bed.eta(i, j) - start(i, j));
    std::printf("sediment of the reach over %.0f s: bed %+.5e m3 (deepest scour %.4f m), suspension %+.5e m3; bedload "
                "in %.5e, out %.5e; suspension in %.5e, out %.5e m3\n",
                steps * m.cond.dt, bed, deepest, suspension, bed_in, bed_out, sus_in, sus_out);
    std::printf("sediment of the reach: imbalance %+.2e of the net inflow; deepening under the suspension %+.2e\n",
                (bed + suspension - through) / std::abs(through), deepening / std::abs(through));
    EXPECT_LT(bed, 0.0);
    EXPECT_NEAR(bed + suspension, through, 0.01 * std::abs(through));
}

namespace {

// Fine sand (0.2 mm) carried through the sand bend: "j_qbqs" = 3 keeps the bed fixed and adds the transport of
// suspended sediment by the secondary flow, of strength "snst".
casebuild::CaseSpec suspended_bend(int j_qbqs, double snst, double duration, double tuk) {
    auto c = rivora::testing::with_sediment(rivora::testing::SandBend{}.spec(duration, tuk), j_qbqs, 0.2, 0.0, 0.1);
    c.set("snst", snst);
    return c;
}

}  // namespace

// Near the bed, where most of the suspension travels, the secondary flow of a bend runs towards the inner bank,
// so the inner bank carries more suspended sand than the outer; the stronger the secondary flow, the larger the
// difference, in proportion to "snst". Measured as the mean concentration along the second half of the bend at
// the inner bank row of nodes over that at the outer. Without secondary flow the ratio (1.93) follows the
// depth-averaged flow alone: faster water and so more pick-up at the inner bank. The secondary-flow term is weak:
// its transverse flux "snst" c up hs curv uses the contravariant speed up (1/s along the whole grid's xi), so
// "snst" = 7 adds about 1 % to the ratio here.
TEST(Suspended, SecondaryFlowCarriesSuspensionTowardsTheInnerBank) {
    const rivora::testing::SandBend b;
    std::vector<double> ratio;
    for (double snst : {0.0, 3.5, 7.0}) {
        TempDir dir;
        const auto file = dir.file("bend.cgn");
        casebuild::write_case(suspended_bend(3, snst, 120.0, 120.0), file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        ASSERT_EQ(read_outputs(file).solutions, 2);
        const auto conc = read_field(file, 2, "SuspendedSedimentConcentration");
        const auto dz = read_field(file, 2, "ElevationChange(m)");
        for (double z : dz) ASSERT_EQ(z, 0.0) << "\"j_qbqs\" = 3 moves no bed";
        double inner = 0.0, outer = 0.0;
        for (int i = b.nx_in + b.nx_bend / 2; i <= b.nx_in + b.nx_bend; ++i) {
            inner += conc[at(i, b.ny, b.isize())];
            outer += conc[at(i, 0, b.isize())];
        }
        ratio.push_back(inner / outer);
        std::printf("bend, snst %.1f: mean concentration along the second half, inner bank %.4e, outer bank %.4e, "
                    "ratio %.4f\n",
                    snst, inner / (b.nx_bend / 2 + 1), outer / (b.nx_bend / 2 + 1), inner / outer);
    }
    const double first = ratio[1] - ratio[0], second = ratio[2] - ratio[1];
    EXPECT_GT(first, 0.0);
    EXPECT_NEAR(second, first, 0.1 * first) << "the secondary-flow share is not proportional to snst";
}

// The concentration stage (with the cubic-profile advection) and the bed update with the exchange give the same
// concentration and bed on one thread and on two. (The secondary-flow transport is checked on its own in the
// unit tests.)
TEST(Suspended, ResultsDoNotDependOnTheThreadCount) {
    auto c = suspended_bend(2, 7.0, 30.0, 10.0);
    c.set("j_cip", 0);
    TempDir dir;
    const auto runs = rivora::testing::run_on_one_and_two_threads(c, dir);
    ASSERT_FALSE(HasFailure());
    const auto o = read_outputs(runs.one);
    ASSERT_EQ(o.solutions, 4);
    double largest = 0.0, moved = 0.0;
    for (int out = 1; out <= o.solutions; ++out) {
        const auto conc = read_field(runs.one, out, "SuspendedSedimentConcentration");
        const auto dz = read_field(runs.one, out, "ElevationChange(m)");
        for (double v : conc) largest = std::max(largest, v);
        for (double v : dz) moved = std::max(moved, std::abs(v));
        ASSERT_EQ(conc, read_field(runs.two, out, "SuspendedSedimentConcentration")) << "output " << out;
        ASSERT_EQ(dz, read_field(runs.two, out, "ElevationChange(m)")) << "output " << out;
    }
    std::printf("thread count: largest concentration %.3e, largest |bed change| %.3e m, identical on 1 and 2 threads\n",
                largest, moved);
    EXPECT_GT(largest, 0.0);
    EXPECT_GT(moved, 0.0);
}

// Whole runs with a movable sand bed: a straight channel in uniform flow keeps a flat bed in its interior
// and moves nothing across; a small bump travels downstream and flattens while the reach's sediment volume
// changes by exactly what crosses its end faces; in a bend the secondary flow builds a point bar at the inner
// bank that grows with "snst"; the bed change does not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/sediment_budget.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::bedload_through_line;
using rivora::testing::reach_gain;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::Stepper;
using rivora::testing::TempDir;

namespace {

// Sand of 1 mm (critical Shields number 0.034) in the sand channel: a Shields number near 0.3, a bedload rate
// of about 1.4e-4 m2/s. Cells of 1 m x 1 m.
rivora::testing::UniformChannel sand_channel() { return rivora::testing::sand_channel(40, 8); }

casebuild::CaseSpec movable(casebuild::CaseSpec c, double dt) {
    return rivora::testing::with_sediment(c, 1, 1.0, 0.0, dt);
}

// Shields number and bedload rate of the middle cell.
void print_transport(const char* what, Model& m) {
    const int i = m.grid.nx / 2, j = (m.grid.ny + 1) / 2;
    std::printf("%s: depth %.4f m, speed %.4f m/s, Shields number %.4f (critical %.4f), bedload %.3e m2/s\n", what,
                m.flow.hs(i, j), m.flow.vti(i, j), m.flow.tausta(i, j), m.sed.tsc_cell(i, j), m.sed.qb_cell(i, j));
}

}  // namespace

// Uniform flow over the planar bed moves sand at the same rate through every face, so the interior cells
// (2 .. nx - 5; the first row is fixed and the last rows feel the free outflow) keep their bed. At 1.4e-4 m2/s
// the bed of a 1 m cell would change by qb T / (dx (1 - lambda)) = 7 cm in 300 s if its outflow were lost; a
// flux imbalance of 1 % between its faces would show as 0.7 mm. The run starts with the bed already moving
// ("ster" = 0) while the flow settles: the level at the free outflow first drops by 5 cm and the drawdown
// runs up the reach, which lowers the bed by a few tenths of a millimetre in the first 100 s. Once the flow
// has settled (after 150 s) the bed may change by at most 0.1 mm in 300 s, the change of a cell whose faces
// differ by 0.14 % of the rate; over the whole run, spin-up included, by at most 0.5 mm.
TEST(MovingBed, StraightChannelInUniformFlowKeepsItsBedFlat) {
    const auto ch = sand_channel();
    Stepper run(movable(ch.spec(500.0, 1.0e6), 0.1));
    Model& m = run.m();
    m.cond.snst = 0.0;
    const int nx = m.grid.nx, ny = m.grid.ny, settle = 1500, steps = 4500;
    double largest_qbet = 0.0;
    Field2D<double> settled(nx, ny);
    for (int k = 1; k <= steps; ++k) {
        run.step();
        for (int j = 0; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) largest_qbet = std::max(largest_qbet, std::abs(m.sed.qbet(i, j)));
        if (k == settle) settled = m.bed.eta;
    }
    print_transport("straight channel", m);
    ASSERT_GT(m.flow.tausta(nx / 2, ny / 2), 3.0 * m.sed.tsc_cell(nx / 2, ny / 2)) << "the sand must move";
    double whole = 0.0, after = 0.0, end = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            if (i >= 2 && i <= nx - 5) {
                whole = std::max(whole, std::abs(m.bed.eta(i, j) - m.bed.eta0(i, j)));
                after = std::max(after, std::abs(m.bed.eta(i, j) - settled(i, j)));
            } else {
                end = std::max(end, std::abs(m.bed.eta(i, j) - m.bed.eta0(i, j)));
            }
        }
    std::printf("straight channel, cells 2..%d: largest |bed change| %.3e m over %.0f s, %.3e m after %.0f s "
                "(last rows %.3e m over the run); largest |qbet| %.3e\n",
                nx - 5, whole, steps * m.cond.dt, after, settle * m.cond.dt, end, largest_qbet);
    EXPECT_LT(after, 1.0e-4);
    EXPECT_LT(whole, 5.0e-4);
    EXPECT_EQ(largest_qbet, 0.0);
}

namespace {

// Bed above the initial plane of the sand channel, as a mean over the cells of each section i.
std::vector<double> section_excess(const Model& m, const rivora::testing::UniformChannel& ch) {
    std::vector<double> e(m.grid.nx + 2, 0.0);
    const double dx = ch.length / ch.nx;
    for (int i = 1; i <= m.grid.nx; ++i) {
        const double plane = ch.z_down + ch.slope * (ch.length - (i - 0.5) * dx);
        for (int j = 1; j <= m.grid.ny; ++j) e[i] += (m.bed.eta(i, j) + m.grid.datum - plane) / m.grid.ny;
    }
    return e;
}

// Height and position (m from the upstream end; a parabola through the highest section and its neighbours).
struct Crest {
    double x = 0, height = 0;
};

Crest crest(const std::vector<double>& e, double dx) {
    const auto top = std::max_element(e.begin() + 2, e.end() - 2);
    const int i = static_cast<int>(top - e.begin());
    const double a = e[i - 1], b = e[i], c = e[i + 1];
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return {(i - 0.5 + shift) * dx, b - 0.25 * (a - c) * shift};
}

}  // namespace

// A 4 cm cosine-squared bump, 8 m long and spanning the width, centred 12 m from the inflow. Sand moves faster
// over it (shallower, faster water), so it travels downstream, and the downslope pull of gravity and the
// steepening of its front lower it. The bed update is a flux form: each step the reach gains exactly what enters
// through face line 1 and loses what leaves through face line nx - 1, as long as no bed was held under the
// surface (every depth stays above hmin) and no slope collapsed ("j_collaps" = 0).
TEST(MovingBed, BumpTravelsDownstreamFlattensAndConservesSediment) {
    const auto ch = sand_channel();
    auto c = movable(ch.spec(700.0, 1.0e6), 0.1);
    const double height = 0.04, length = 8.0, centre = 12.0;
    for (std::size_t k = 0; k < c.x.size(); ++k) {
        const double s = (c.x[k] - centre) / length;
        if (std::abs(s) < 0.5) c.elevation[k] += height * std::pow(std::cos(std::numbers::pi * s), 2);
    }
    Stepper run(c);
    Model& m = run.m();
    const int nx = m.grid.nx, ny = m.grid.ny, steps = 6000;
    const double dx = ch.length / ch.nx;
    const Crest before = crest(section_excess(m, ch), dx);
    const Field2D<double> start = m.bed.eta;
    Field2D<double> before_step = m.bed.eta;
    double in = 0.0, out = 0.0, gross = 0.0, worst_step = 0.0, least_depth = 1.0e9;
    for (int k = 0; k < steps; ++k) {
        before_step = m.bed.eta;
        run.step();
        const double step_in = bedload_through_line(m, 1), step_out = bedload_through_line(m, nx - 1);
        in += step_in;
        out += step_out;
        gross += std::abs(step_in) + std::abs(step_out);
        if (m.clock.time > m.clock.ster + m.cond.dt)
            worst_step = std::max(worst_step, std::abs(reach_gain(m, before_step) - (step_in - step_out)) /
                                                  (std::abs(step_in) + std::abs(step_out)));
        for (int j = 1; j <= ny; ++j)
            for (int i = 2; i <= nx - 1; ++i) least_depth = std::min(least_depth, m.flow.hs(i, j) - m.ref.hmin);
    }
    print_transport("bump channel", m);
    const Crest after = crest(section_excess(m, ch), dx);
    const double change = reach_gain(m, start), balance = change - (in - out);
    std::printf("bump after %.0f s: crest %.3f m -> %.3f m from the inflow, height %.5f m -> %.5f m\n", steps * m.cond.dt,
                before.x, after.x, before.height, after.height);
    std::printf("sediment of the reach: change %.6e m3, in %.6e m3, out %.6e m3, imbalance %.3e m3 "
                "(%.2e of the volume through the ends; worst single step %.2e); least depth above hmin %.4f m\n",
                change, in, out, balance, std::abs(balance) / gross, worst_step, least_depth);
    ASSERT_GT(least_depth, 0.0) << "a bed was held under the surface: the balance does not apply";
    EXPECT_GT(after.x, before.x + 2.0 * dx);
    EXPECT_LT(after.height, 0.9 * before.height);
    EXPECT_LT(std::abs(balance), 1.0e-10 * gross);
    EXPECT_LT(worst_step, 1.0e-10);
}

namespace {

// The sand bend with 1 mm sand moving from the start, secondary-flow coefficient snst.
struct SandBend : rivora::testing::SandBend {
    casebuild::CaseSpec spec(double snst, double duration, double tuk) const {
        auto c = movable(rivora::testing::SandBend::spec(duration, tuk), 0.1);
        c.set("snst", snst);
        return c;
    }
};

}  // namespace

// The secondary flow turns the near-bed flow towards the inner bank, so bedload piles up there (a point bar)
// and the outer bank scours; the stronger the secondary flow ("snst"), the larger the difference. Measured as
// the mean bed change along the second half of the bend at the inner bank row of nodes minus that at the outer.
// Without secondary flow the inner bank still gains a little: the depth-averaged flow there slows down along the
// second half of the bend as its fastest water moves out (at the inner bank from 1.01 to 0.83 m/s, at the outer
// from 0.74 to 0.85 m/s with "snst" = 0), so sediment settles inside and is picked up outside. The secondary flow adds its own
// share on top, in proportion to "snst" while the bed is still nearly flat: the two increments of 3.5 agree, and
// at 7 the added share is larger than that of the depth-averaged flow alone.
TEST(MovingBed, BendBuildsAPointBarThatGrowsWithTheSecondaryFlow) {
    const SandBend b;
    const int isize = b.nx_in + b.nx_bend + b.nx_out + 1;
    std::vector<double> rise;
    for (double snst : {0.0, 3.5, 7.0}) {
        TempDir dir;
        const auto file = dir.file("bend.cgn");
        casebuild::write_case(b.spec(snst, 300.0, 300.0), file);
        const auto run = run_solver(file, dir.path().string());
        ASSERT_EQ(run.status, 0) << run.out;
        const auto o = read_outputs(file);
        ASSERT_EQ(o.solutions, 2);
        const auto dz = read_field(file, 2, "ElevationChange(m)");
        double inner = 0.0, outer = 0.0;
        const int first = b.nx_in + b.nx_bend / 2, last = b.nx_in + b.nx_bend;
        for (int i = first; i <= last; ++i) {
            inner += dz[static_cast<std::size_t>(b.ny) * isize + i] / (last - first + 1);
            outer += dz[static_cast<std::size_t>(i)] / (last - first + 1);
        }
        rise.push_back(inner - outer);
        std::printf("bend, snst %.1f, after %.0f s: mean bed change inner bank %+.5f m, outer bank %+.5f m, "
                    "inner - outer %+.5f m\n",
                    snst, o.times.back(), inner, outer, inner - outer);
    }
    const double first = rise[1] - rise[0], second = rise[2] - rise[1];
    std::printf("bend: added by snst 0 -> 3.5 %+.5f m, by 3.5 -> 7 %+.5f m\n", first, second);
    EXPECT_GT(rise[0], 0.0);
    EXPECT_GT(first, 0.0);
    EXPECT_NEAR(second, first, 0.1 * first) << "the secondary-flow share is not proportional to snst";
    EXPECT_GT(rise[2] - rise[0], rise[0]) << "the point bar is mostly not the secondary flow's";
}

// Bedload, the bed update and slope collapse in a bend give the same bed on one thread and on two. With the
// angle of repose lowered to a slope of 0.003 the collapse sweeps act on the cross slopes of the forming bar
// (the largest bed change after 60 s is 3.4 mm instead of 4.0 mm with "tantc" = 0.7).
TEST(MovingBed, BedChangeDoesNotDependOnTheThreadCount) {
    auto c = SandBend{}.spec(7.0, 60.0, 20.0);
    c.set("j_collaps", 1);
    c.set("tantc", 0.003);  // steeper than the bed along the channel, so the bar's cross slopes collapse
    TempDir dir;
    const auto runs = rivora::testing::run_on_one_and_two_threads(c, dir);
    ASSERT_FALSE(HasFailure());
    const auto o = read_outputs(runs.one);
    ASSERT_EQ(o.solutions, 4);
    double largest = 0.0;
    for (int k = 1; k <= o.solutions; ++k) {
        const auto one = read_field(runs.one, k, "ElevationChange(m)");
        for (double v : one) largest = std::max(largest, std::abs(v));
        ASSERT_EQ(one, read_field(runs.two, k, "ElevationChange(m)")) << "output " << k;
    }
    std::printf("thread count: largest |bed change| %.3e m, identical on 1 and 2 threads\n", largest);
    EXPECT_GT(largest, 0.0) << "the bed did not move";
}

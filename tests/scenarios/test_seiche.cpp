// Gravity waves through the pressure–continuity coupling of the depth iteration: a seiche in a
// closed rectangular basin keeps the period 2 L / sqrt(g h) of its first mode, loses amplitude no
// faster than bed friction explains, and its period converges to that value as the grid is refined.
// The run starts from a still, tilted surface, which a case file cannot describe (its initial
// surface carries the first discharge), so the case is set up in-process and then overwritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/constants.hpp"
#include "driver/run.hpp"
#include "hydro/boundary.hpp"
#include "support/case_files.hpp"
#include "support/threads.hpp"

using namespace rivora;
using rivora::testing::TempDir;

namespace {

struct Basin {
    int cells = 20;         // wet cells between the end walls
    int ny = 3;             // cells across
    double length = 100.0;  // between the end walls, m
    double width = 6.0, depth = 0.5, amplitude = 0.025, manning = 0.04, dt = 0.05;
    int lmax = 10;  // depth iterations per step

    double period() const { return 2.0 * length / std::sqrt(constants::g * depth); }
};

// Surface above still water at the first cell of the centre row, after every step.
struct Record {
    std::vector<double> t, eta;
};

// The basin is a flat channel of cells + 1 columns at 100 m whose last column is a wall, closed
// all round ("DistType" = 0), started from h = depth + amplitude cos(pi x / length) at rest.
Record run(const Basin& b, double periods) {
    const double dx = b.length / b.cells;
    const int nx = b.cells + 1;
    auto c = casebuild::preset("channel", casebuild::Options()
                                              .set("nx", double(nx))
                                              .set("ny", double(b.ny))
                                              .set("length", dx * nx)
                                              .set("width", b.width)
                                              .set("slope", 0.0)
                                              .set("z_down", 100.0)
                                              .set("manning", b.manning)
                                              .set("discharge", 1.0)
                                              .set("duration", periods * b.period()));
    std::fill(c.dist_type.begin(), c.dist_type.end(), 0);
    for (int j = 1; j <= b.ny; ++j) c.obstacle[c.cell(nx, j)] = 1;
    c.set("dt", b.dt);
    c.set("tuk", 1.0e6);  // one output, at the start
    c.set("j_snu", 0);
    c.set("lmax", b.lmax);
    c.set("j_cip", 0);  // cubic-profile advection: the least numerical diffusion

    TempDir dir;
    rivora::testing::ThreadCount one(1);
    ::testing::internal::CaptureStdout();
    auto open = rivora::testing::set_up(c, dir, true);
    Model& m = open->m();
    Flow& f = m.flow;
    // no inflow: the hydrograph carries nothing, the inflow faces are closed
    std::fill(m.hyd.q.begin(), m.hyd.q.end(), 0.0);
    for (auto* field : {&f.u, &f.u_old, &f.v, &f.v_old, &f.qu, &f.qv}) field->fill(0.0);
    const double still = m.bed.eta(1, 1) + b.depth;
    for (int j = 1; j <= b.ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const double x = (i - 0.5) * dx;
            const double rise = i <= b.cells ? b.amplitude * std::cos(std::numbers::pi * x / b.length) : 0.0;
            f.hs(i, j) = b.depth + rise;
            f.h(i, j) = f.h_old(i, j) = still + rise;
        }
    hydro::BOUND_H(m, f.h_old, f.hs, m.bed.eta);
    hydro::BOUND_H(m, f.h, f.hs, m.bed.eta);

    Record rec;
    const int jmid = (b.ny + 1) / 2;
    const int steps = static_cast<int>(periods * b.period() / b.dt);
    rec.t.push_back(0.0);
    rec.eta.push_back(f.h_old(1, jmid) - still);
    for (int k = 0; k < steps; ++k) {
        driver::step(*open->run);
        rec.t.push_back(m.clock.time);
        rec.eta.push_back(f.h_old(1, jmid) - still);
    }
    ::testing::internal::GetCapturedStdout();
    return rec;
}

// Times of the sign changes (linear between steps) and the largest |eta| between successive ones.
struct Crossings {
    std::vector<double> times, peaks, peak_times;
};

Crossings crossings(const Record& r) {
    Crossings c;
    double peak = 0.0, peak_t = 0.0;
    for (std::size_t k = 1; k < r.t.size(); ++k) {
        if (std::abs(r.eta[k]) > peak) peak = std::abs(r.eta[k]), peak_t = r.t[k];
        if ((r.eta[k - 1] > 0.0) != (r.eta[k] > 0.0)) {
            const double w = r.eta[k - 1] / (r.eta[k - 1] - r.eta[k]);
            c.times.push_back(r.t[k - 1] + w * (r.t[k] - r.t[k - 1]));
            if (c.times.size() > 1) c.peaks.push_back(peak), c.peak_times.push_back(peak_t);
            peak = 0.0;
        }
    }
    return c;
}

// Period from the first to the last sign change: two changes per period.
double measured_period(const Crossings& c) {
    return 2.0 * (c.times.back() - c.times.front()) / static_cast<double>(c.times.size() - 1);
}

// Least-squares slope of ln(peak) against time: minus the amplitude decay rate.
double decay_rate(const Crossings& c) {
    const std::size_t n = c.peaks.size();
    double st = 0, sy = 0, stt = 0, sty = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = c.peak_times[k], y = std::log(c.peaks[k]);
        st += t, sy += y, stt += t * t, sty += t * y;
    }
    return -(n * sty - st * sy) / (n * stt - st * st);
}

}  // namespace

// Manning friction g n^2 |U| U / h^(4/3) on the standing wave U = U0 sin(kx) sin(wt), averaged over a
// period and over the basin, takes energy at the rate (64 / (9 pi^2)) g n^2 U0 / h^(4/3) times the
// energy, so the amplitude decays at half that rate; U0 = a sqrt(g / h) for amplitude a. The implicit
// step adds a decay of about w^2 dt / 2 (1.2e-4 1/s here, a tenth of the friction's), which the factor
// 1.5 leaves room for; a wrong sign or factor of the slope or flux terms changes the period or makes
// the wave grow.
TEST(Seiche, ClosedBasinOscillatesAtTheGravityWavePeriodAndDecaysByFrictionOnly) {
    const Basin b;
    const auto c = crossings(run(b, 4.0));
    ASSERT_GE(c.times.size(), 7u);
    const double period = measured_period(c);
    const double rate = decay_rate(c);
    double mean_peak = 0.0;
    for (double p : c.peaks) mean_peak += p / c.peaks.size();
    const double u0 = mean_peak * std::sqrt(constants::g / b.depth);
    const double friction = 0.5 * 64.0 / (9.0 * std::numbers::pi * std::numbers::pi) * constants::g * b.manning *
                            b.manning * u0 / std::pow(b.depth, 4.0 / 3.0);
    std::printf("seiche: period %.3f s, 2L/sqrt(gh) %.3f s, error %.3f %%; peaks %.5f .. %.5f m; "
                "amplitude decay %.3e 1/s, friction estimate %.3e 1/s, ratio %.3f\n",
                period, b.period(), 100.0 * (period - b.period()) / b.period(), c.peaks.front(), c.peaks.back(),
                rate, friction, rate / friction);
    EXPECT_NEAR(period, b.period(), 0.02 * b.period());
    EXPECT_GT(rate, 0.0) << "the seiche grows";
    EXPECT_LT(rate, 1.5 * friction);
}

// The error of the period on grids of 5, 10, 20 and 40 cells along the basin. A small, nearly
// frictionless wave, and 40 depth iterations a step: with the default 10 the relaxed iteration leaves
// a period error of about 5e-4 whatever the grid, which would hide the spatial error on the finer grids.
// The staggered grid's first mode has the period 2L/sqrt(gh) (pi/2N) / sin(pi/2N) for N cells: second order.
TEST(Seiche, PeriodConvergesAsTheGridIsRefined) {
    Basin b;
    b.amplitude = 0.001;
    b.manning = 0.01;
    b.dt = 0.1;
    b.lmax = 40;
    std::vector<double> errors;
    for (int cells : {5, 10, 20, 40}) {
        b.cells = cells;
        const auto c = crossings(run(b, 2.25));
        ASSERT_GE(c.times.size(), 4u) << cells;
        const double error = std::abs(measured_period(c) - b.period()) / b.period();
        errors.push_back(error);
        std::printf("seiche refinement: %2d cells, period %.4f s, 2L/sqrt(gh) %.4f s, relative error %.3e", cells,
                    measured_period(c), b.period(), error);
        if (errors.size() > 1) std::printf(", observed order %.2f", std::log2(errors[errors.size() - 2] / error));
        std::printf("\n");
    }
    for (std::size_t k = 1; k < errors.size(); ++k)
        EXPECT_GT(std::log2(errors[k - 1] / errors[k]), 1.7) << "from " << errors[k - 1] << " to " << errors[k];
}

// Micro-benchmark of the depth iteration: one HCAL call on a straight 200 x 50 channel, near-uniform flow over a wavy bed,
// with one iteration ("lmax" = 1) and with up to ten, for 1 and 2 threads; the state is restored before each call.
// Keys set here: "dt", "alh", "lmax", "DistType" (open outlet column).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "geometry/gcoefs.hpp"
#include "hydro/hcal.hpp"

namespace {

using namespace rivora;

constexpr int nx = 200, ny = 50;

// 400 m x 50 m channel, bed slope 1/1000, Manning n 0.025, depth 1 m at the Manning velocity.
Model channel(int lmax) {
    Model m;
    m.allocate(nx, ny);
    m.grid.dxi = 1.0 / nx;
    m.grid.det = 1.0 / ny;
    m.grid.jc = ny / 2;
    const double dx = 2.0, dy = 1.0, slope = 1e-3, n = 0.025, depth = 1.0;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = i * dx, m.grid.y(i, j) = j * dy;
    geometry::GCOEFS(m);
    m.ref.hmin = depth / 100;
    m.ref.tol_h = m.ref.hmin * 0.01_f32;
    m.cond.dt = 0.2;
    m.cond.alh = 0.5;
    m.cond.lmax = lmax;
    m.attr.sn_up.fill(n);
    m.attr.sn_vp.fill(n);
    const double speed = std::pow(depth, 2.0 / 3.0) * std::sqrt(slope) / n;
    Flow& f = m.flow;
    for (int j = 1; j <= ny; ++j) {
        m.attr.dist_type(nx, j) = 1;
        for (int i = 1; i <= nx; ++i) {
            m.bed.eta(i, j) = -slope * (i - 0.5) * dx + 0.05 * std::sin(0.3 * i) * std::cos(0.5 * j);
            f.hs(i, j) = depth - 0.05 * std::sin(0.3 * i) * std::cos(0.5 * j);
            f.h(i, j) = f.h_old(i, j) = m.bed.eta(i, j) + f.hs(i, j);
        }
        for (int i = 0; i <= nx; ++i) f.u(i, j) = f.u_old(i, j) = speed * m.met.xi_x(1, 1);
        f.qu(0, j) = f.hs(1, j) * f.u(0, j) / m.met.sj(1, j);
    }
    return m;
}

void run(benchmark::State& state, int lmax) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    Model m = channel(lmax);
    const Flow start = m.flow;
    hydro::HcalStats s;
    for (auto _ : state) {
        state.PauseTiming();
        m.flow = start;
        state.ResumeTiming();
        hydro::HCAL(m, s, false);
        benchmark::DoNotOptimize(s);
    }
    state.counters["iterations"] = s.n_iter;
    // cell-iterations per second
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(nx) * ny * std::min(s.n_iter, lmax) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_HcalOneIteration(benchmark::State& state) { run(state, 1); }
void BM_HcalCall(benchmark::State& state) { run(state, 10); }

BENCHMARK(BM_HcalOneIteration)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HcalCall)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

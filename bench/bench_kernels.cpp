// Micro-benchmarks of three kernels on the grids of the whole-run cases (bench/cases/), each on the state
// the solver's own time loop has reached, for 1 and 2 threads:
// - CIP_U: the cubic-profile advection of u on the bend (342 x 40 cells, k-epsilon, "j_cip" = 2) after
//   50 steps; u and its derivative fields are restored before each call;
// - QBCAL: bedload rates and face fluxes on the breach reach (400 x 120 cells) after 50 steps (5 s, the
//   breach open); it only writes its own fluxes, so calls repeat on the same state;
// - KEKKAI: the levee-end fluxes of the opened breach on the same state; it zeroes and recomputes them.
// Counter "cells/s": cells of the grid per second.
#include <benchmark/benchmark.h>
#include <omp.h>

#include "breach/kekkai.hpp"
#include "hydro/advection.hpp"
#include "prepared_run.hpp"
#include "sediment/bedload.hpp"

namespace {

using namespace rivora;

driver::Run& bend() {
    static const auto r = bench::prepared_run("bend", 50);
    return *r;
}

driver::Run& breach() {
    static const auto r = bench::prepared_run("breach", 50);
    return *r;
}

void cells_per_second(benchmark::State& state, const Model& m) {
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(m.grid.nx) * m.grid.ny * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CIP_U(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    Model& m = bend().m;
    const Field2D<double> u = m.flow.u, gux = m.adv.gux, guy = m.adv.guy;
    for (auto _ : state) {
        state.PauseTiming();
        m.flow.u = u;
        m.adv.gux = gux;
        m.adv.guy = guy;
        state.ResumeTiming();
        hydro::CIP_U(m, m.flow.u, m.adv.gux, m.adv.guy);
        benchmark::ClobberMemory();
    }
    m.flow.u = u;
    m.adv.gux = gux;
    m.adv.guy = guy;
    cells_per_second(state, m);
}

void BM_QBCAL(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    Model& m = breach().m;
    for (auto _ : state) {
        sediment::QBCAL(sediment::setting(m), m.flow, m.bed, m.sed);
        benchmark::ClobberMemory();
    }
    cells_per_second(state, m);
}

void BM_KEKKAI(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    Model& m = breach().m;
    if (m.breach.kekkai_flag != 1) {
        state.SkipWithError("the breach of bench/cases/breach.toml has not opened");
        return;
    }
    for (auto _ : state) {
        breach::KEKKAI(m, false, {});
        benchmark::ClobberMemory();
    }
    cells_per_second(state, m);
}

BENCHMARK(BM_CIP_U)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QBCAL)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KEKKAI)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Flood statistics over a run: every step counts, not only the outputs; the starting state counts; what the run
// writes to the case file is what it gathered, and never less than what its outputs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "casefile/layout.hpp"
#include "core/constants.hpp"
#include "driver/clock.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::SmallBreach;

namespace {

// The statistics kept alongside the run, from the state after every step, in double precision.
struct Kept {
    std::vector<double> depth, speed, hazard, arrival, duration, at_outputs;
    explicit Kept(std::size_t cells)
        : depth(cells, 0.0), speed(cells, 0.0), hazard(cells, 0.0), arrival(cells, -1.0), duration(cells, 0.0),
          at_outputs(cells, 0.0) {}
};

}  // namespace

// The breach sends water onto the land between outputs (one every 100 steps): the peaks there fall between them.
TEST(FloodStats, EveryStepCountsNotOnlyTheOutputs) {
    rivora::testing::Stepper s(SmallBreach::spec(0.1, 60.0));
    Model& m = s.m();
    const int nx = m.grid.nx, ny = m.grid.ny;
    Kept ref(std::size_t(nx) * ny);
    const auto record = [&](double time, double span, bool output) {
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const std::size_t k = std::size_t(j - 1) * nx + (i - 1);
                const double h = m.flow.hs(i, j);
                const double v = h > m.ref.hmin ? std::hypot(m.flow.uxc(i, j), m.flow.uyc(i, j)) : 0.0;
                ref.depth[k] = std::max(ref.depth[k], h);
                ref.speed[k] = std::max(ref.speed[k], v);
                ref.hazard[k] = std::max(ref.hazard[k], h * v);
                if (h > constants::flood_wet_depth) {
                    if (ref.arrival[k] < 0.0) ref.arrival[k] = time;
                    ref.duration[k] += span;
                }
                if (output) ref.at_outputs[k] = std::max(ref.at_outputs[k], h);
            }
    };
    record(m.clock.time, 0.0, true);  // the starting state, shown by the first output
    do {
        s.step();
        record(m.clock.time, m.cond.dt, driver::is_output_step(m.clock.step + 1, m.clock.n_out));
    } while (!driver::run_ends_after(m.clock.step, m.clock.n_end));

    int between_outputs = 0, arrived_later = 0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const std::size_t k = std::size_t(j - 1) * nx + (i - 1);
            const FloodStats& f = m.flood;
            ASSERT_EQ(f.max_depth(i, j), static_cast<float>(ref.depth[k])) << i << "," << j;
            // a single-precision speed of the same magnitude: within its rounding
            ASSERT_NEAR(f.max_speed(i, j), ref.speed[k], 1e-6 * (1.0 + ref.speed[k])) << i << "," << j;
            ASSERT_NEAR(f.max_hazard(i, j), ref.hazard[k], 1e-6 * (1.0 + ref.hazard[k])) << i << "," << j;
            ASSERT_EQ(f.arrival(i, j), static_cast<float>(ref.arrival[k])) << i << "," << j;
            ASSERT_DOUBLE_EQ(f.duration(i, j), ref.duration[k]) << i << "," << j;
            EXPECT_GE(f.max_depth(i, j), static_cast<float>(ref.at_outputs[k]));
            if (ref.depth[k] > ref.at_outputs[k] + 0.01) ++between_outputs;
            if (ref.arrival[k] > 0.0) ++arrived_later;
        }
    EXPECT_GT(between_outputs, 10);  // the test shows what it claims
    EXPECT_GT(arrived_later, 10);    // the land behind the levee got wet during the run
}

// A whole run: the case file holds every statistic over the cells, the threshold and the end time; at every output
// the node depths stay within the largest depths of the cells around each node.
TEST(FloodStats, TheCaseFileHoldsTheStatisticsOfTheWholeRun) {
    rivora::testing::TempDir dir;
    const auto file = dir.file("case.cgn");
    const auto c = SmallBreach::spec(0.1, 60.0);
    casebuild::write_case(c, file);
    const auto run = rivora::testing::run_solver(file, dir.path().string(), "2");
    ASSERT_EQ(run.status, 0) << run.out;
    // run again on the same file: the statistics of the first run are replaced, not added to
    const auto again = rivora::testing::run_solver(file, dir.path().string(), "1");
    ASSERT_EQ(again.status, 0) << again.out;

    const casefile::OutputFile f(file);
    const int isize = f.isize(), jsize = f.jsize(), nx = isize - 1;
    const std::size_t cells = std::size_t(nx) * (jsize - 1);
    const auto depth = f.flood_map(casefile::flood_max_depth);
    for (auto map : {casefile::flood_max_depth, casefile::flood_max_speed, casefile::flood_max_hazard,
                     casefile::flood_arrival, casefile::flood_duration, casefile::flood_bed_change})
        EXPECT_EQ(f.flood_map(map).size(), cells) << map;
    EXPECT_EQ(f.flood_map(casefile::flood_wet_depth), std::vector<double>{constants::flood_wet_depth});
    const auto times = f.series(std::string(casefile::time_series));
    ASSERT_EQ(f.flood_map(casefile::flood_time).size(), 1u);
    EXPECT_GT(f.flood_map(casefile::flood_time)[0], times.back());  // the run's end, after its last output

    const auto arrival = f.flood_map(casefile::flood_arrival);
    const auto duration = f.flood_map(casefile::flood_duration);
    for (std::size_t k = 0; k < cells; ++k) {
        // wet at some step exactly when it has an arrival time; never wet longer than the run
        EXPECT_EQ(arrival[k] >= 0.0, depth[k] > constants::flood_wet_depth) << k;
        EXPECT_LE(duration[k], f.flood_map(casefile::flood_time)[0] + 1e-9) << k;
    }
    for (int k = 1; k <= f.outputs(); ++k) {
        const auto hs = f.field(k, "Depth(m)");
        for (int j = 1; j <= jsize; ++j)
            for (int i = 1; i <= isize; ++i) {
                double around = 0.0;  // largest depth of the cells at this node
                for (int cj : {j - 1, j})
                    for (int ci : {i - 1, i})
                        if (ci >= 1 && ci <= nx && cj >= 1 && cj < jsize)
                            around = std::max(around, depth[std::size_t(cj - 1) * nx + (ci - 1)]);
                EXPECT_LE(hs[std::size_t(j - 1) * isize + (i - 1)], around + 1e-6) << "output " << k << " node " << i
                                                                                     << "," << j;
            }
    }
}

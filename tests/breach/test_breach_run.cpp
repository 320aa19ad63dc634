// A breach reach run step by step in the solver's own time loop: the trigger fires in the flood, the levee
// loses cells as the breach widens, the floodplain fills, and every breach bed update conserves sediment.
// Keys: the "breach" preset's, with a shortened flood.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "driver/clock.hpp"
#include "support/case_files.hpp"

namespace rivora {
namespace {

using testing::SmallBreach;
constexpr int nx = SmallBreach::nx, channel_ny = SmallBreach::channel_ny, levee_ny = SmallBreach::levee_ny;

int levee_cells(const Model& m) {
    int n = 0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) n += m.attr.bank_cell(i, j);
    return n;
}

double cell_area(const Model& m, int i, int j) { return m.grid.dxi * m.grid.det / m.met.sj(i, j); }

// Water on the land side of the levee.
double land_volume(const Model& m) {
    double v = 0;
    for (int j = channel_ny + levee_ny + 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) v += m.flow.hs(i, j) * cell_area(m, i, j);
    return v;
}

// Sediment of cells i = 2..nx-1 (the first row keeps its bed, the last copies the change before it).
double sediment_volume(const Model& m) {
    double v = 0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i) v += m.bed.eta(i, j) * cell_area(m, i, j) * (1.0 - m.cond.slambda);
    return v;
}

// Sediment volume the step's fluxes carry into cells 2..nx-1 across u-faces 1 and nx-1 and the side faces,
// with the face Jacobians of the bed update.
double inflow_over_step(const Model& m) {
    const auto& s = m.sed;
    const auto& b = m.breach;
    const auto& sj = m.met.sj;
    const int ny = m.grid.ny;
    double in = 0;
    for (int j = 1; j <= ny; ++j) {
        in += m.grid.det * (s.qbxi(1, j) + b.qbr_up(1, j)) / ((sj(1, j) + sj(2, j)) / 2);
        in -= m.grid.det * (s.qbxi(nx - 1, j) + b.qbr_up(nx - 1, j)) / ((sj(nx - 1, j) + sj(nx, j)) / 2);
    }
    for (int i = 2; i <= nx - 1; ++i) {
        in += m.grid.dxi * (s.qbet(i, 0) + b.qbr_vp(i, 0)) / ((sj(i, 0) + sj(i, 1)) / 2);
        in -= m.grid.dxi * (s.qbet(i, ny) + b.qbr_vp(i, ny)) / ((sj(i, ny) + sj(i, ny + 1)) / 2);
    }
    return in * m.cond.dt;
}

TEST(BreachRun, TriggerFiresLeveeShrinksFloodplainFillsSedimentIsConserved) {
    testing::TempDir dir;
    auto open = testing::set_up(SmallBreach::spec(), dir, true);
    driver::Run& r = *open->run;
    Model& m = r.m;
    ::testing::internal::CaptureStdout();
    const int levee_start = levee_cells(m);
    const double land_start = land_volume(m);
    double trigger_time = -1, worst = 0, moved = 0, held_by_surface = 0;
    int levee_at_trigger = 0;
    std::vector<int> counts;
    std::vector<double> land;
    for (;;) {
        ++m.clock.step;
        const int flag_before = m.breach.kekkai_flag;
        const double before = sediment_volume(m);
        const Field2D<double> eta_before = m.bed.eta;
        driver::time_step(r);
        if (flag_before == 1) {  // the initial opening lowers the bed once, outside the bed update
            const double change = sediment_volume(m) - before, carried = inflow_over_step(m);
            // the update conserves what the fluxes carry; the bed then follows its change except where a
            // deposit would rise to within hmin of the surface and stops there
            double continuity = 0, followed = 0, stopped = 0;
            for (int j = 1; j <= m.grid.ny; ++j)
                for (int i = 2; i <= nx - 1; ++i) {
                    const double a = cell_area(m, i, j) * (1.0 - m.cond.slambda);
                    continuity += m.sed.dzb(i, j) * a;
                    const double miss = (m.bed.eta(i, j) - eta_before(i, j) - m.sed.dzb(i, j)) * a;
                    if (m.flow.hs(i, j) > m.ref.hmin) followed = std::max(followed, std::abs(miss));
                    else stopped += miss;
                }
            worst = std::max({worst, std::abs(continuity - carried), followed});
            held_by_surface += stopped;
            moved += std::abs(change);
        } else if (m.breach.kekkai_flag == 1) {
            trigger_time = m.clock.time;
            levee_at_trigger = levee_cells(m);
        }
        if (driver::is_output_step(m.clock.step, m.clock.n_out)) {
            counts.push_back(levee_cells(m));
            land.push_back(land_volume(m));
        }
        if (driver::run_ends_after(m.clock.step, m.clock.n_end)) break;
        m.clock.time = driver::step_time(m.clock.step, m.cond.dt);
    }
    ::testing::internal::GetCapturedStdout();
    std::string log = fmt::format("trigger at {} s; levee cells {} at the start, {} after the opening; per output:",
                                  trigger_time, levee_start, levee_at_trigger);
    for (std::size_t k = 0; k < counts.size(); ++k) log += fmt::format(" {}/{:.2f} m3", counts[k], land[k]);
    log += fmt::format("; sediment moved {:.3e} m3, largest imbalance of a step {:.3e} m3, deposit held by the "
                      "water surface {:.3e} m3", moved, worst, held_by_surface);
    std::printf("%s\n", log.c_str());

    ASSERT_GT(trigger_time, 0.0);
    EXPECT_LT(levee_at_trigger, levee_start);
    EXPECT_LT(levee_cells(m), levee_at_trigger);  // the breach widened
    EXPECT_GT(land_volume(m), land_start + 1.0);
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(worst, 1e-12 * moved + 1e-12);
}

}  // namespace
}  // namespace rivora

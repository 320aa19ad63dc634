// A breach reach run step by step in the solver's own time loop: the trigger fires in the flood, the breach
// widens up- and downstream, the floodplain fills, every breach bed update conserves sediment, and the water
// balance of the flow steps and of the bed updates closes.
// Keys: the "breach" preset's, with a shortened flood.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "driver/clock.hpp"
#include "driver/run.hpp"
#include "hydro/boundary.hpp"
#include "driver/water_budget.hpp"
#include "support/case_files.hpp"

namespace rivora {
namespace {

using testing::SmallBreach;
constexpr int nx = SmallBreach::nx, channel_ny = SmallBreach::channel_ny, levee_ny = SmallBreach::levee_ny;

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

// Breached cells: levee cells of the start that are levee cells no more. Their extent along the river (first
// and last column) and toward the land (last row).
struct Gap {
    int cells = 0, i_first = 0, i_last = 0, j_last = 0;
};
Gap gap(const Model& m, const Field2D<int32_t>& levee_start) {
    Gap g;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i)
            if (levee_start(i, j) == 1 && m.attr.bank_cell(i, j) == 0) {
                g.i_first = g.cells == 0 ? i : std::min(g.i_first, i);
                g.i_last = std::max(g.i_last, i);
                g.j_last = std::max(g.j_last, j);
                ++g.cells;
            }
    return g;
}

TEST(BreachRun, TriggerFiresLeveeShrinksFloodplainFillsSedimentAndWaterAreConserved) {
    testing::TempDir dir;
    auto open = testing::set_up(SmallBreach::spec(0.1, 120.0), dir, true);
    driver::Run& r = *open->run;
    Model& m = r.m;
    ::testing::internal::CaptureStdout();
    const Field2D<int32_t> levee_start = m.attr.bank_cell;
    const double land_start = land_volume(m);
    double trigger_time = -1, worst = 0, moved = 0;
    // water: inflow, imbalance of the flow steps, change by the bed updates, volume under levels lifted by a
    // deposit that reached the surface
    double inflow = 0, flow_gap = 0, largest_flow_gap = 0, bed_water = 0, lifted = 0;
    Gap at_trigger;
    std::vector<Gap> gaps;
    std::vector<double> land;
    for (;;) {
        ++m.clock.step;
        const int flag_before = m.breach.kekkai_flag;
        const double before = sediment_volume(m), water_before = driver::stored_water(m);
        const Field2D<double> eta_before = m.bed.eta;
        driver::advance_flow(r);
        const double water_flowed = driver::stored_water(m), carried_in = driver::net_inflow(m) * m.cond.dt;
        inflow += std::max(carried_in, 0.0);
        flow_gap += water_flowed - water_before - carried_in;
        largest_flow_gap = std::max(largest_flow_gap, std::abs(water_flowed - water_before - carried_in));
        const Field2D<double> level_flowed = m.flow.h;
        driver::advance_bed(r);
        hydro::HSHIFT(m, m.flow);
        bed_water += driver::stored_water(m) - water_flowed;
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= nx - 1; ++i)
                if (m.flow.h(i, j) > level_flowed(i, j)) lifted += (m.flow.h(i, j) - level_flowed(i, j)) * cell_area(m, i, j);
        if (flag_before == 1) {  // the initial opening lowers the bed once, outside the bed update
            const double change = sediment_volume(m) - before, carried = inflow_over_step(m);
            double continuity = 0, followed = 0;
            for (int j = 1; j <= m.grid.ny; ++j)
                for (int i = 2; i <= nx - 1; ++i) {
                    const double a = cell_area(m, i, j) * (1.0 - m.cond.slambda);
                    continuity += m.sed.dzb(i, j) * a;
                    followed = std::max(followed, std::abs((m.bed.eta(i, j) - eta_before(i, j) - m.sed.dzb(i, j)) * a));
                }
            // the update conserves what the fluxes carry, and every bed follows its change
            worst = std::max({worst, std::abs(continuity - carried), std::abs(change - carried), followed});
            moved += std::abs(change);
        } else if (m.breach.kekkai_flag == 1) {
            trigger_time = m.clock.time;
            at_trigger = gap(m, levee_start);
        }
        if (driver::is_output_step(m.clock.step, m.clock.n_out)) {
            gaps.push_back(gap(m, levee_start));
            land.push_back(land_volume(m));
        }
        if (driver::run_ends_after(m.clock.step, m.clock.n_end)) break;
        m.clock.time = driver::step_time(m.clock.step, m.cond.dt);
    }
    ::testing::internal::GetCapturedStdout();
    std::string log = fmt::format("trigger at {} s opening {} cells; per output (breached cells, columns, last row, "
                                  "land water):", trigger_time, at_trigger.cells);
    for (std::size_t k = 0; k < gaps.size(); ++k)
        log += fmt::format(" {} i{}-{} j{} {:.1f} m3;", gaps[k].cells, gaps[k].i_first, gaps[k].i_last, gaps[k].j_last,
                           land[k]);
    log += fmt::format("\nsediment moved {:.3e} m3, largest imbalance of a step {:.3e} m3", moved, worst);
    log += fmt::format("\nwater: inflow {:.1f} m3, flow-step imbalance {:.4f} m3 ({:.3f} %, largest step {:.2e} m3), "
                       "bed updates {:.4f} m3, levels lifted by deposits {:.4f} m3",
                       inflow, flow_gap, 100.0 * flow_gap / inflow, largest_flow_gap, bed_water, lifted);
    std::printf("%s\n", log.c_str());

    ASSERT_GT(trigger_time, 0.0);
    ASSERT_GT(at_trigger.cells, 0);
    const Gap& last = gaps.back();
    EXPECT_GT(last.cells, at_trigger.cells);  // the breach widened
    EXPECT_LT(last.i_first, at_trigger.i_first);  // upstream
    EXPECT_GT(last.i_last, at_trigger.i_last);    // downstream
    for (std::size_t k = 1; k < gaps.size(); ++k) EXPECT_GE(gaps[k].cells, gaps[k - 1].cells) << "output " << k;
    EXPECT_GT(land_volume(m), land_start + 1.0);
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(worst, 1e-10);  // round-off of sums of bed levels near 10 m over 4000 m2
    // a flow step ends with the levels its fluxes give, drying cells included: water is conserved to
    // round-off; the bed updates hold the level, so they change the water only by the bed volume the reach
    // gains (the sediment it receives) and by the levels a deposit lifts
    EXPECT_LT(std::abs(flow_gap), 1e-9 * inflow);
    EXPECT_LT(largest_flow_gap, 1e-9 * inflow);
    // (0.24 % here: the levee ends drop to the floodplain bed of their own column, "eta_kiban_cell")
    EXPECT_LT(std::abs(bed_water), 0.003 * inflow);
}

}  // namespace
}  // namespace rivora

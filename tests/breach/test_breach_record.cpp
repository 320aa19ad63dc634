// Breach record: which side of the levee band is land for the layouts a case can have, the values of one
// record on a hand-made state, and on a breach run the water that the recorded discharge carries onto the
// land side against the water found there.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "breach/breach_record.hpp"
#include "driver/clock.hpp"
#include "support/stepper.hpp"

using namespace rivora;

namespace {

// nx x 8 cells of 2 m along i and 1 m across, the band given by rows per column.
Model grid_with_band(int nx, std::initializer_list<std::pair<int, int>> runs, int i_s, int j_s) {
    Model m;
    m.allocate(nx, 8);
    m.grid.dxi = 1.0 / nx;
    m.grid.det = 1.0 / 8;
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = 2.0 * i, m.grid.y(i, j) = j;
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= nx; ++i) m.met.area(i, j) = 2.0;
    for (auto [lo, hi] : runs)
        for (int i = 1; i <= nx; ++i)
            for (int j = lo; j <= hi; ++j) m.attr.bank_cell(i, j) = 1;
    m.attr.i_shitei = i_s, m.attr.j_shitei = j_s;
    return m;
}


}  // namespace

TEST(BreachRecord, LandLiesAcrossTheBandFromTheDesignatedCell) {
    struct Case {
        const char* layout;
        std::vector<std::pair<int, int>> runs;
        int j_shitei;
        double depth_low, depth_high;  // water next to the band, used only when the row cannot tell
        int land_dir, lo, hi;
    };
    const Case cases[] = {
        {"designated cell in the band's low row", {{4, 6}}, 4, 0, 0, +1, 4, 6},
        {"designated cell in the band's high row", {{4, 6}}, 6, 0, 0, -1, 4, 6},
        {"designated channel cell below the band", {{4, 6}}, 2, 0, 0, +1, 4, 6},
        {"designated channel cell above the band", {{4, 6}}, 8, 0, 0, -1, 4, 6},
        {"one-row band, river below", {{5, 5}}, 5, 1.0, 0.01, +1, 5, 5},
        {"one-row band, river above", {{5, 5}}, 5, 0.01, 1.0, -1, 5, 5},
        {"levees on both banks: the designated one", {{1, 2}, {6, 7}}, 6, 0, 0, +1, 6, 7},
        {"no levee cell", {}, 3, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Model m = grid_with_band(5, {}, 3, c.j_shitei);
        for (auto [lo, hi] : c.runs)
            for (int i = 1; i <= 5; ++i)
                for (int j = lo; j <= hi; ++j) m.attr.bank_cell(i, j) = 1;
        for (int i = 1; i <= 5; ++i) {
            m.flow.hs(i, 4) = c.depth_low;
            m.flow.hs(i, 6) = c.depth_high;
        }
        const auto band = breach::levee_band(m.grid, m.attr, m.flow, m.attr.bank_cell);
        EXPECT_EQ(band.land_dir, c.land_dir) << c.layout;
        EXPECT_EQ(band.lo[2], c.lo) << c.layout;
        EXPECT_EQ(band.hi[2], c.hi) << c.layout;
    }
}

TEST(BreachRecord, CountsCutsDischargeAndLandWaterOfOneState) {
    Model m = grid_with_band(4, {{3, 4}}, 2, 3);  // river rows 1-2, land rows 5-8
    m.ref.hmin = 0.01;
    m.clock.time = 42.0;
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 4; ++i) m.flow.hs(i, j) = j >= 5 ? 0.01 : 1.0;  // land dry at the minimum depth
    const auto band = breach::levee_band(m.grid, m.attr, m.flow, m.attr.bank_cell);
    ASSERT_EQ(band.land_dir, +1);
    m.attr.bank_cell(2, 3) = m.attr.bank_cell(2, 4) = 0;  // column 2 cut through
    m.attr.bank_cell(3, 3) = 0;                           // column 3 only on the river side
    m.flow.qv(2, 4) = 0.5;                                // 0.5 / nx = 0.125 m3/s onto the land
    m.flow.qv(3, 4) = 9.0;                                // behind a standing levee cell: not breach discharge
    m.flow.hs(2, 5) = 0.11;                               // 0.1 m above the minimum over 2 m2
    m.flow.hs(4, 6) = 0.21;
    m.attr.obst(4, 6) = 1;                                // obstacles hold no water
    m.breach.land_water = {12.5, 3.25, 0.5};              // the running totals, as the time loop left them
    const auto r = breach::breach_record(m, band);
    EXPECT_EQ(r.breached_cells, 3);
    EXPECT_DOUBLE_EQ(r.width, 2.0);          // column 2 only
    EXPECT_DOUBLE_EQ(r.opening_width, 4.0);  // columns 2 and 3
    EXPECT_DOUBLE_EQ(r.discharge, 0.125);
    EXPECT_NEAR(r.land_volume, 0.2, 1e-12);
    EXPECT_EQ(breach::breach_record_row(r), "42.000,3,2.000,0.1250,0.200,12.500,3.250,0.500,4.000");
}

TEST(BreachRecord, RecordedDischargeCarriesTheWaterFoundOnTheLandSide) {
    rivora::testing::Stepper s(rivora::testing::SmallBreach::spec(0.1, 90.0));
    Model& m = s.m();
    const auto band = breach::levee_band(m.grid, m.attr, m.flow, m.attr.bank_cell);
    ASSERT_EQ(band.land_dir, +1);
    const double start = breach::breach_record(m, band).land_volume;
    double carried = 0, width = 0;
    int cells = 0;
    for (;;) {
        s.step();
        // the record at the start of the next step holds the discharge of the step just run
        const auto r = breach::breach_record(m, band);
        carried += r.discharge * m.cond.dt;
        EXPECT_GE(r.breached_cells, cells);
        EXPECT_GE(r.width, width);
        cells = r.breached_cells, width = r.width;
        if (driver::run_ends_after(m.clock.step, m.clock.n_end)) break;
    }
    const double found = breach::breach_record(m, band).land_volume - start;
    std::printf("breached cells %d, width %.1f m, water carried onto the land %.2f m3, found there %.2f m3\n", cells,
                width, carried, found);
    ASSERT_GT(cells, 0);
    ASSERT_GT(width, 0.0);
    ASSERT_GT(carried, 10.0);
    EXPECT_NEAR(found, carried, 0.01 * carried);
}

// The land side's water balance on a breach near the downstream end, for each way the floodplain can end: closed
// (the preset's obstacles), open (a free outflow) and left at "DistType" = 0 without an obstacle, as a case file
// written by hand may leave it (the solver computes no level in the last column, so the water that runs into it
// leaves the computation). Whatever the end, the land water changes by the inflow minus the edge outflow minus
// what the bed updates took (deposits raised under the water), to the continuity step's round-off; closed,
// nothing leaves.
TEST(BreachRecord, LandWaterIsInflowLessEdgeOutflowForEachFloodplainEnd) {
    using rivora::testing::SmallBreach;
    struct Case {
        const char* end;
        bool hand_made;  // the open preset with its outflow cells set back to "DistType" = 0
        bool drains;
    };
    double closed_water = 0;
    for (const auto& c : {Case{"closed", false, false}, Case{"open", false, true}, Case{"open", true, true}}) {
        auto spec = SmallBreach::spec(0.1, 120.0, casebuild::Options().set("floodplain_end", c.end).set("breach_i", 20.0));
        if (c.hand_made)
            for (int j = SmallBreach::channel_ny + SmallBreach::levee_ny + 1; j <= spec.ny(); ++j)
                spec.dist_type[spec.cell(spec.nx(), j)] = 0;
        rivora::testing::Stepper s(spec);
        Model& m = s.m();
        const auto band = breach::levee_band(m.grid, m.attr, m.flow, m.attr.bank_cell);
        ASSERT_EQ(band.land_dir, +1);
        const double start = breach::breach_record(m, band).land_volume;
        do s.step();
        while (!driver::run_ends_after(m.clock.step, m.clock.n_end));
        const auto r = breach::breach_record(m, band);
        const LandWater& w = r.totals;
        const double change = r.land_volume - start;
        std::printf("%s%s: inflow %.2f m3, edge outflow %.2f m3, taken by the bed %.3f m3, land water %.2f -> %.2f m3\n",
                    c.end, c.hand_made ? " (hand-made, \"DistType\" = 0)" : "", w.inflow, w.edge_outflow, w.bed_taken,
                    start, r.land_volume);
        ASSERT_GT(w.inflow, 100.0) << c.end;
        EXPECT_NEAR(change, w.inflow - w.edge_outflow - w.bed_taken, 1e-9 * w.inflow) << c.end;
        EXPECT_GT(w.bed_taken, 0.0) << c.end;  // the levee material settles on the floodplain
        EXPECT_LT(w.bed_taken, 0.05 * w.inflow) << c.end;
        if (c.drains) {
            EXPECT_GT(w.edge_outflow, 0.05 * w.inflow) << c.end;
            EXPECT_LT(r.land_volume, closed_water - 0.05 * w.inflow) << c.end;
        } else {
            EXPECT_EQ(w.edge_outflow, 0.0);
            closed_water = r.land_volume;
        }
    }
}

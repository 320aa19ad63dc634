// Levee-end fluxes and the breach bed update on a straight reach built in code: nothing moves before the
// trigger and the bed evolves as without the breach model, both ends of a one-cell levee erode it and the sediment stays in the reach, a fixed-bed levee end
// loses nothing, the trigger below the bed stops the run, the search record is 64 columns.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "breach/kekkai.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "flowbc/channel.hpp"
#include "sediment/bedload.hpp"

namespace rivora::breach {
namespace {

constexpr int li = 8, lj = 3;  // the one levee cell

// Uniform flow of 0.5 m at 1 m/s, turned 45 degrees toward increasing j, over a sand of 1 mm whose Shields
// number everywhere exceeds the critical one; one levee cell with the trigger already fired.
Model levee_reach() {
    const test::Channel ch;
    Model m = ch.build();
    m.ref.hmin = 0.005;
    Conditions& c = m.cond;
    c.dt = 0.5;
    c.spec = 1.65;
    c.slambda = 0.4;
    c.alphaSta = 8.0;
    c.betaSta = 1.5;
    c.tsTerget = 1;
    c.tsRate_j = c.tsRate_k = 10;
    c.kekkai_wl = 100.0;
    for (int j = 0; j <= ch.ny + 1; ++j)
        for (int i = 0; i <= ch.nx + 1; ++i) {
            m.flow.hs(i, j) = 0.5;
            m.flow.h(i, j) = m.bed.eta(i, j) + 0.5;
            m.flow.uxc(i, j) = m.flow.uyc(i, j) = std::sqrt(0.5);
            m.flow.vti(i, j) = 1.0;
            m.flow.tausta_t(i, j) = 0.3;
            m.sed.diam_cell(i, j) = 0.001;
            m.sed.tsc_cell(i, j) = 0.05;
        }
    m.attr.bank_cell(li, lj) = 1;
    m.bed.eta(li, lj) += 1.0;
    m.flow.h(li, lj) += 1.0;  // under water too
    m.bed.eta_fix.fill(-10.0);
    m.attr.i_shitei = 2;
    m.attr.j_shitei = 1;
    m.breach.kekkai_flag = 1;
    return m;
}

// Sediment volume of cells i = 2..nx-1 (the end rows copy or keep their change): sum of eta times cell area.
double bed_volume(const Model& m) {
    double v = 0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i) v += m.bed.eta(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    return v;
}

TEST(Kekkai, NoLeveeEndFluxBeforeTheTriggerAndTheBreachOpensWhenTheLevelReachesIt) {
    struct Case { double level_above_trigger; int fired; };
    for (const Case k : {Case{-0.01, 0}, Case{0.0, 1}, Case{0.3, 1}}) {
        Model m = levee_reach();
        m.breach.kekkai_flag = 0;
        m.attr.kekkai_cell(li, lj) = 1;
        m.cond.kekkai_wl = m.flow.h(2, 1) - k.level_above_trigger;
        m.breach.qbr_up.fill(1.0);  // left from an earlier step
        m.breach.qbr_vp.fill(1.0);
        const double levee_bed = m.bed.eta(li, lj), depth = m.flow.hs(li, lj);
        KEKKAI(m, false, {});
        EXPECT_EQ(m.breach.kekkai_flag, k.fired);
        EXPECT_EQ(m.attr.bank_cell(li, lj), 1 - k.fired);
        EXPECT_EQ(m.bed.eta(li, lj), k.fired ? m.bed.eta_fix(li, lj) : levee_bed);
        // the opened cell keeps its water: the bed update finds the same depth, no water appears
        EXPECT_EQ(m.flow.h(li, lj) - m.bed.eta(li, lj), depth);
        KEKKAI2(m);
        EXPECT_NEAR(m.flow.hs(li, lj), depth, 1e-12);
        for (int j = 0; j <= m.grid.ny; ++j)
            for (int i = 0; i <= m.grid.nx; ++i) {
                ASSERT_EQ(m.breach.qbr_up(i, j), 0.0) << i << "," << j;
                ASSERT_EQ(m.breach.qbr_vp(i, j), 0.0) << i << "," << j;
            }
    }
}

// Before the trigger the breach bed update moves the bed as the ordinary one does.
TEST(Kekkai, BeforeTheTriggerTheBedMovesAsWithoutTheBreachModel) {
    Model breach = levee_reach();
    breach.breach.kekkai_flag = 0;
    breach.sed.gam_cell.fill(0.3);
    breach.flow.tausta.fill(0.2);
    breach.sed.porosity_factor = 1.0 / (1.0 - breach.cond.slambda);
    for (int i = 5; i <= 12; ++i) breach.bed.eta(i, 4) += 0.02 * i;  // an uneven bed: the bed moves
    for (int i = 5; i <= 12; ++i) breach.flow.hs(i, 4) -= 0.02 * i;
    Model plain = breach;
    sediment::QBCAL(sediment::setting(breach), breach.flow, breach.bed, breach.sed);
    KEKKAI(breach, false, {});
    KEKKAI2(breach);
    sediment::QBCAL(sediment::setting(plain), plain.flow, plain.bed, plain.sed);
    sediment::ETACAL(sediment::setting(plain), plain.sed, plain.bed, plain.flow);
    double moved = 0;
    for (int j = 1; j <= plain.grid.ny; ++j)
        for (int i = 1; i <= plain.grid.nx; ++i) {
            moved = std::max(moved, std::abs(plain.sed.dzb(i, j)));
            ASSERT_NEAR(breach.bed.eta(i, j), plain.bed.eta(i, j), 1e-13) << i << "," << j;
            ASSERT_NEAR(breach.flow.hs(i, j), plain.flow.hs(i, j), 1e-13) << i << "," << j;
        }
    EXPECT_GT(moved, 1e-6);
}

TEST(Kekkai, BothEndsOfAOneCellLeveeCarryItsMaterialOutAndTheReachKeepsIt) {
    Model m = levee_reach();
    KEKKAI(m, false, {});
    const Breach& b = m.breach;
    // upstream-side end at the levee cell, downstream-side end at the cell before it: both leave the levee
    EXPECT_GT(b.qbr_up(li, lj), 0.0);
    EXPECT_LT(b.qbr_up(li - 1, lj), 0.0);
    // the flow turns toward +j: sideways out of the levee through its lower face (upstream-side end)
    // and its upper face (downstream-side end)
    EXPECT_LT(b.qbr_vp(li, lj - 1), 0.0);
    EXPECT_GT(b.qbr_vp(li, lj), 0.0);
    int nonzero = 0;
    for (int j = 0; j <= m.grid.ny; ++j)
        for (int i = 0; i <= m.grid.nx; ++i) nonzero += (b.qbr_up(i, j) != 0.0) + (b.qbr_vp(i, j) != 0.0);
    EXPECT_EQ(nonzero, 4);

    const double before = bed_volume(m), levee_bed = m.bed.eta(li, lj);
    KEKKAI2(m);
    EXPECT_LT(m.bed.eta(li, lj), levee_bed);
    EXPECT_GT(m.bed.eta(li + 1, lj), m.bed.eta0(li + 1, lj));
    EXPECT_NEAR(bed_volume(m), before, 1e-12 * std::abs(before));  // the levee-end fluxes are internal
}

TEST(Kekkai, ALeveeEndOnAFixedBedLosesNothing) {
    for (int fixed : {0, 1}) {
        Model m = levee_reach();
        m.attr.fix_movable(li, lj) = fixed;
        KEKKAI(m, false, {});
        const Breach& b = m.breach;
        const double out = std::max(0.0, b.qbr_up(li, lj)) + std::max(0.0, -b.qbr_up(li - 1, lj)) +
                           std::max(0.0, b.qbr_vp(li, lj)) + std::max(0.0, -b.qbr_vp(li, lj - 1));
        if (fixed) {
            EXPECT_EQ(out, 0.0);
        } else {
            EXPECT_GT(out, 0.0);
        }
        const double levee_bed = m.bed.eta(li, lj);
        m.sed.qbxi(li - 1, lj) = 1e-4;  // ordinary bedload entering from upstream still deposits
        KEKKAI2(m);
        if (fixed) {
            EXPECT_GT(m.bed.eta(li, lj), levee_bed);
        }
    }
}

// The serial pass visits every levee end and every cell next to a face an end writes (upstream-side end at
// (i, j): u-face (i, j), v-faces (i, j) and (i, j-1); downstream-side end: u-face (i, j), v-faces (i+1, j) and
// (i+1, j-1)), in i-outer, j-inner order, once each, and only cells of i = 1..nx-1, j = 1..ny.
TEST(Kekkai, TheLeveeEndPassVisitsTheEndsAndTheCellsAroundTheFacesTheyWrite) {
    struct Layout { const char* what; std::vector<std::pair<int, int>> bank; };
    const Layout layouts[] = {
        {"one cell", {{li, lj}}},
        {"a band of three rows with a gap", {{5, 2}, {6, 2}, {9, 2}, {5, 3}, {6, 3}, {9, 3}, {5, 4}, {6, 4}, {9, 4}}},
        {"the first and last rows", {{4, 1}, {4, 6}, {10, 6}}},
        {"at the ends of the rows", {{1, 3}, {19, 3}, {20, 4}}},
    };
    for (const Layout& layout : layouts) {
        Model m = levee_reach();
        m.attr.bank_cell.fill(0);
        for (auto [i, j] : layout.bank) m.attr.bank_cell(i, j) = 1;
        std::vector<Cell> visits;
        levee_end_visits(m.grid, m.attr, visits);
        const int nx = m.grid.nx, ny = m.grid.ny;
        std::set<std::pair<int, int>> listed, needed;
        for (std::size_t n = 0; n < visits.size(); ++n) {
            const auto [i, j] = visits[n];
            EXPECT_TRUE(i >= 1 && i <= nx - 1 && j >= 1 && j <= ny) << layout.what << ": " << i << "," << j;
            if (n > 0) {
                const auto [pi, pj] = visits[n - 1];
                EXPECT_TRUE(pi < i || (pi == i && pj < j)) << layout.what << ": " << i << "," << j;
            }
            listed.insert({i, j});
        }
        const auto& bank = m.attr.bank_cell;
        const auto need = [&](int i, int j) {
            if (i >= 1 && i <= nx - 1 && j >= 1 && j <= ny) needed.insert({i, j});
        };
        for (int i = 1; i <= nx - 1; ++i)
            for (int j = 1; j <= ny; ++j) {
                if (bank(i, j) == bank(i + 1, j)) continue;
                const int c = bank(i, j) == 1 ? i : i + 1;
                need(i, j), need(i + 1, j);  // u-face (i, j)
                need(c, j), need(c, j + 1);  // v-face (c, j)
                need(c, j - 1), need(c, j);  // v-face (c, j - 1)
            }
        EXPECT_EQ(listed, needed) << layout.what;
    }
}

TEST(Kekkai, TriggerAtOrBelowTheBedStopsWithThreeLines) {
    struct Case { double wl_above_bed; bool stops; };
    for (const Case k : {Case{0.01, false}, Case{0.0, true}, Case{-0.5, true}}) {
        Model m = levee_reach();
        m.grid.datum = 10.0;
        m.bed.eta(2, 1) = 1.25;
        m.cond.kekkai_wl = 1.25 + 10.0 + k.wl_above_bed;
        try {
            check_trigger(m.grid, m.attr, m.bed, m.cond);
            EXPECT_FALSE(k.stops);
        } catch (const FatalStop& stop) {
            ASSERT_TRUE(k.stops);
            ASSERT_EQ(stop.lines.size(), 3u);
            EXPECT_EQ(stop.lines[0], " kekkai_wl is failure!");
            EXPECT_EQ(stop.lines[1], fmtf::ld("i=", 2, "j=", 1));
            EXPECT_EQ(stop.lines[2], fmtf::ld("kekkai_wl=", m.cond.kekkai_wl, "    eta=", 1.25));
        }
    }
}

TEST(Kekkai, SearchRecordIsSixtyFourColumns) {
    struct Case { double time; int i, j; double gap, range, distance; int iplus; const char* text; };
    const Case cases[] = {
        {150.0, 28, 11, 15.0, 1.5, 5.0, 0,
         "   150.000   28   11  15.00000000   1.50000000   5.00000000    0"},
        {0.05, 1, 300, 0.0, 0.0, 0.0, 12, "     0.050    1  300   0.00000000   0.00000000   0.00000000   12"},
    };
    for (const auto& c : cases) {
        const std::string r = end_record(c.time, c.i, c.j, c.gap, c.range, c.distance, c.iplus);
        EXPECT_EQ(r.size(), 64u);
        EXPECT_EQ(r, c.text);
    }
}

// A levee end in the first or last cell row has the wall beside it: with the flow at 45 degrees toward +j the
// side flux of the upstream-side end in row 1 (face j = 0) and of the downstream-side end in row ny (face ny)
// would leave the grid, 42 % of what the ends moved. No levee-end flux crosses a wall, and the reach keeps
// every grain the ends move.
TEST(Kekkai, ALeveeEndAtTheWallSendsNothingThroughIt) {
    for (const int row : {1, test::Channel{}.ny}) {
        Model m = levee_reach();
        const int ny = m.grid.ny;
        m.attr.bank_cell(li, lj) = 0;
        m.bed.eta(li, lj) -= 1.0;
        m.flow.h(li, lj) -= 1.0;
        m.attr.bank_cell(li, row) = 1;
        m.bed.eta(li, row) += 1.0;
        m.flow.h(li, row) += 1.0;
        KEKKAI(m, false, {});
        const Breach& b = m.breach;
        EXPECT_GT(b.qbr_up(li, row), 0.0) << row;
        EXPECT_LT(b.qbr_up(li - 1, row), 0.0) << row;
        for (int i = 0; i <= m.grid.nx; ++i) {
            EXPECT_EQ(b.qbr_vp(i, 0), 0.0) << i << " row " << row;
            EXPECT_EQ(b.qbr_vp(i, ny), 0.0) << i << " row " << row;
        }
        EXPECT_NE(b.qbr_vp(li, row == 1 ? 1 : ny - 1), 0.0) << row;  // the side flux into the grid stays
        const double before = bed_volume(m), levee_bed = m.bed.eta(li, row);
        KEKKAI2(m);
        EXPECT_LT(m.bed.eta(li, row), levee_bed) << row;
        EXPECT_NEAR(bed_volume(m), before, 1e-12 * std::abs(before)) << row;
    }
}

}  // namespace
}  // namespace rivora::breach

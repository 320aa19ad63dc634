// Levee flags and per-cell material before the first step.
#include <gtest/gtest.h>

#include "breach/levee.hpp"
#include "casefile/switches.hpp"
#include "core/model.hpp"

using namespace rivora;

TEST(Levee, RefreshKeepsOnlyLeveesAboveTheFixedLevelAndAssignsTheirMaterial) {
    Model m;
    m.allocate(3, 2);
    m.sed.bed_material = {0.001, 0.05, 1, 2, 0.1};
    m.sed.levee_material = {0.004, 0.06, 3, 4, 0.3};
    struct Cell { int i, j, flag; double eta; int after; };
    const Cell cells[] = {
        {1, 1, 1, 2.0, 1},      // well above the fixed level
        {2, 1, 1, 1.0005, 0},   // within 0.001 m of it: no longer a levee
        {3, 1, 2, 3.0, 0},      // any flag other than 1 is cleared
        {1, 2, 0, 3.0, 0},
        {2, 2, 1, 1.0011, 1},
    };
    for (const auto& c : cells) {
        m.attr.bank_cell(c.i, c.j) = c.flag;
        m.bed.eta(c.i, c.j) = c.eta;
        m.bed.eta_fix(c.i, c.j) = 1.0;
    }
    m.cond.j_qbs = m.cond.j_qbqs = 1;  // bedload: every property is read
    for (int64_t diam_flag : {0, 1}) {
        m.cond.diam_flag = diam_flag;
        m.on = casefile::switches_of(m.cond);
        breach::refresh_levees(m.grid, m.bed, m.attr);
        breach::assign_material(m.grid, m.on, m.attr, m.sed);
        for (const auto& c : cells) {
            EXPECT_EQ(m.attr.bank_cell(c.i, c.j), c.after) << c.i << "," << c.j;
            const MaterialSet& want = diam_flag && c.after ? m.sed.levee_material : m.sed.bed_material;
            EXPECT_EQ(m.sed.diam_cell(c.i, c.j), want.diam);
            EXPECT_EQ(m.sed.tsc_cell(c.i, c.j), want.tsc);
            EXPECT_EQ(m.sed.wf_cell(c.i, c.j), want.wf);
        }
    }
    EXPECT_EQ(m.sed.diam_cell(0, 1), 0.0);  // ghost cells keep 0
}

TEST(Levee, WithoutSedimentOnlyTheGrainSizeIsSet) {
    Model m;
    m.allocate(3, 2);
    m.sed.bed_material = {0.001, 0.05, 1, 2, 0.1};
    m.on = casefile::switches_of(m.cond);
    ASSERT_FALSE(m.on.sediment());
    breach::assign_material(m.grid, m.on, m.attr, m.sed);
    EXPECT_EQ(m.sed.diam_cell(2, 2), 0.001);
    EXPECT_EQ(m.sed.tsc_cell(2, 2), 0.0);  // never read without sediment: left as allocated
}

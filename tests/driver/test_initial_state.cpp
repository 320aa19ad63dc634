// The set-up of a cold start on the presets: section statistics, metrics, reference depth and
// the initial surface, through the same sequence the solver runs.
#include <gtest/gtest.h>

#include <cmath>

#include "support/case_files.hpp"
#include "support/polygon.hpp"

using namespace rivora;
using rivora::testing::set_up;
using rivora::testing::TempDir;

TEST(InitialState, ChannelStartsAtManningNormalDepthCarryingTheFirstDischarge) {
    const double q = 20.0, n = 0.03, width = 20.0, slope = 0.002;
    auto c = casebuild::preset("channel", casebuild::Options()
                                              .set("nx", 40.0)
                                              .set("ny", 8.0)
                                              .set("width", width)
                                              .set("slope", slope)
                                              .set("manning", n)
                                              .set("discharge", q));
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir, true);
    ::testing::internal::GetCapturedStdout();
    const Model& m = r->m();
    // With these inputs the bracket is 20 * 0.03 / (20 * sqrt(0.002)) = 0.671, so the depth is
    // about 0.787. Dividing by the width alone leaves wall friction out.
    const double normal = std::pow(q * n / (width * std::sqrt(slope)), 0.6);
    EXPECT_NEAR(m.ref.hs0, normal, 1e-6 * normal);
    EXPECT_NEAR(m.sec.slope_bed, slope, 1e-9);
    // Stops at nx - 1, so the last section is left out of both checks. Depth may be off by 0.1 %,
    // but the discharge must match to 1e-9 of q.
    for (int i = 1; i < m.grid.nx; ++i) {
        for (int j = 1; j <= m.grid.ny; ++j) ASSERT_NEAR(m.flow.hs(i, j), normal, 1e-3 * normal) << i << "," << j;
        ASSERT_NEAR(m.flow.qc[i], q, 1e-9 * q) << i;
    }
    // Compared exactly, without a tolerance: section 0 has to hold the configured discharge
    // itself.
    EXPECT_EQ(m.flow.qc[0], q);
}

TEST(InitialState, BendCellAreasFillTheRegionInsideItsBoundary) {
    auto c = casebuild::preset("bend");
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir, true);
    ::testing::internal::GetCapturedStdout();
    const Model& m = r->m();
    const int nx = m.grid.nx, ny = m.grid.ny;
    // The absolute value keeps the comparison independent of the sign boundary_area returns.
    const double enclosed = std::abs(rivora::testing::boundary_area(m.grid));
    double cells = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            cells += m.met.area(i, j);
            // Checked cell by cell, since the summed area alone could hide one bad cell.
            ASSERT_GT(m.met.sj(i, j), 0.0) << i << "," << j;
        }
    // The tolerance covers rounding only, so gaps or overlaps between cells would show.
    EXPECT_NEAR(cells, enclosed, 1e-10 * enclosed);
}

// The set-up of a cold start on the presets: section statistics, metrics, reference depth and
// the initial surface, through the same sequence the solver runs.
#include <gtest/gtest.h>

#include <cmath>

#include "support/case_files.hpp"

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
    const double normal = std::pow(q * n / (width * std::sqrt(slope)), 0.6);
    EXPECT_NEAR(m.ref.hs0, normal, 1e-6 * normal);
    EXPECT_NEAR(m.sec.slope_bed, slope, 1e-9);
    for (int i = 1; i < m.grid.nx; ++i) {
        for (int j = 1; j <= m.grid.ny; ++j) ASSERT_NEAR(m.flow.hs(i, j), normal, 1e-3 * normal) << i << "," << j;
        ASSERT_NEAR(m.flow.qc[i], q, 1e-9 * q) << i;
    }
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
    // shoelace over the boundary nodes, counter-clockwise: bottom row, right column, top row, left column
    std::vector<std::pair<int, int>> ring;
    for (int i = 0; i < nx; ++i) ring.push_back({i, 0});
    for (int j = 0; j < ny; ++j) ring.push_back({nx, j});
    for (int i = nx; i > 0; --i) ring.push_back({i, ny});
    for (int j = ny; j > 0; --j) ring.push_back({0, j});
    double enclosed = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto [i0, j0] = ring[k];
        const auto [i1, j1] = ring[(k + 1) % ring.size()];
        enclosed += m.grid.x(i0, j0) * m.grid.y(i1, j1) - m.grid.x(i1, j1) * m.grid.y(i0, j0);
    }
    enclosed = std::abs(enclosed) / 2.0;
    double cells = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            cells += m.met.area(i, j);
            ASSERT_GT(m.met.sj(i, j), 0.0) << i << "," << j;
        }
    EXPECT_NEAR(cells, enclosed, 1e-10 * enclosed);
}

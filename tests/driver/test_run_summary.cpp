// The run summary's Courant number and stability warning on a small channel with set depths and velocities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "driver/run_summary.hpp"
#include "support/case_files.hpp"

using namespace rivora;

// In still water the Courant number is that of the surface waves alone, sqrt(g h) dt over the shorter cell
// side; flow adds its own speed across the face.
TEST(RunSummary, CourantWarningComesFirstAboveOneThenOnlyWhenTheMaximumDoubles) {
    rivora::testing::TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = rivora::testing::set_up(rivora::testing::small_channel(8, 6), dir, true);
    ::testing::internal::GetCapturedStdout();
    Model& m = r->m();
    driver::RunSummary s;
    s.begin(m, {});
    const double h = 0.04;
    m.flow.hs.fill(h);
    m.flow.u.fill(0.0);
    m.flow.v.fill(0.0);
    const double dx = m.grid.dxi / m.met.xi_r_up(3, 2), dy = m.grid.det / m.met.et_r_vp(3, 2);
    const double wave = std::sqrt(9.8 * h) * m.cond.dt;
    EXPECT_NEAR(driver::largest_courant(m).value, wave / std::min(dx, dy), 1e-6 * wave / std::min(dx, dy));
    ASSERT_LT(wave / std::min(dx, dy), 0.5);

    const double per_courant = m.grid.dxi / m.cond.dt;  // contravariant u of a flow Courant number 1
    struct Step { double courant; bool warns; };
    const Step steps[] = {{0.5, false}, {1.2, true}, {2.0, false}, {1.9, false}, {2.5, true}, {4.0, false}, {5.1, true}};
    for (const auto& k : steps) {
        m.flow.u.fill(0.0);
        m.flow.u(3, 2) = -(k.courant - wave / dx) * per_courant;  // between cells (3, 2) and (4, 2)
        const std::string line = s.after_velocities(m);
        EXPECT_EQ(!line.empty(), k.warns) << k.courant << ": " << line;
        if (k.warns) {
            EXPECT_NE(line.find("between cells (3, 2) and (4, 2)"), std::string::npos) << line;
        }
    }
    // a dry face does not count
    m.flow.u(5, 3) = 10.0 * per_courant;
    m.flow.hs(6, 3) = m.ref.hmin;
    EXPECT_NEAR(driver::largest_courant(m).value, 5.1, 1e-9);
}

// The run summary's Courant number and stability warning on a small channel with set velocities.
#include <gtest/gtest.h>

#include "driver/run_summary.hpp"
#include "support/case_files.hpp"

using namespace rivora;

TEST(RunSummary, CourantWarningComesFirstAboveOneThenOnlyWhenTheMaximumDoubles) {
    rivora::testing::TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = rivora::testing::set_up(rivora::testing::small_channel(8, 6), dir, true);
    ::testing::internal::GetCapturedStdout();
    Model& m = r->m();
    driver::RunSummary s;
    s.begin(m, {});
    const double per_courant = m.grid.dxi / m.cond.dt;  // contravariant u of Courant number 1
    struct Step { double courant; bool warns; };
    const Step steps[] = {{0.5, false}, {1.2, true}, {2.0, false}, {1.9, false}, {2.4, true}, {4.0, false}, {5.0, true}};
    for (const auto& k : steps) {
        m.flow.u.fill(0.0);
        m.flow.u(3, 2) = -k.courant * per_courant;  // between cells (3, 2) and (4, 2)
        const std::string line = s.after_velocities(m);
        EXPECT_EQ(!line.empty(), k.warns) << k.courant << ": " << line;
        if (k.warns) {
            EXPECT_NE(line.find("between cells (3, 2) and (4, 2)"), std::string::npos) << line;
        }
    }
    // a dry face does not count
    m.flow.u(5, 3) = 10.0 * per_courant;
    m.flow.hs(6, 3) = m.ref.hmin;
    EXPECT_EQ(driver::largest_courant(m).value, 5.0);
}

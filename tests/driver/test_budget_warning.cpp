// The run summary warns, in a line after the budget, when the water or the sediment budget does not close to
// 1 %, and leaves its budget lines as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "driver/run_summary.hpp"
#include "support/case_files.hpp"

using namespace rivora;

namespace {

// The index of the line that starts with `start`, -1 without one.
int line_at(const std::vector<std::string>& lines, const std::string& start) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

}  // namespace

// A sand channel whose bed moved for a few steps: both budgets close and no warning follows them. Then water and
// bed appear from nowhere (a tenth of the inflow's volume, a bed rise of as much as the bedload brought in): each
// budget line is followed by its warning, which names the imbalance and the limit.
TEST(RunSummary, ABudgetThatDoesNotCloseIsFollowedByAWarning) {
    rivora::testing::TempDir dir;
    auto c = rivora::testing::with_sediment(rivora::testing::sand_channel(16, 6).spec(10.0, 1.0e6), 1, 1.0, 0.0, 0.1);
    ::testing::internal::CaptureStdout();
    auto open = rivora::testing::set_up(c, dir, true);
    driver::Run& r = *open->run;
    Model& m = r.m;
    for (int k = 0; k < 20; ++k) driver::step(r);
    ::testing::internal::GetCapturedStdout();
    const std::vector<std::string> closed = r.summary.lines(m);
    const int water = line_at(closed, "   water budget: inflow "), sediment = line_at(closed, "   sediment budget (solid");
    ASSERT_GE(water, 0);
    ASSERT_GE(sediment, 0);
    EXPECT_EQ(line_at(closed, "   Warning"), -1);

    // water: a tenth of the inflow so far added to the cells; sediment: a rise of every reach cell
    const double inflow = 1.8 * 2.0;
    double area = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i) area += m.grid.dxi * m.grid.det / m.met.sj(i, j);
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) {
            m.flow.hs(i, j) += 0.1 * inflow / area;
            m.bed.eta(i, j) += 1e-3;
        }
    const std::vector<std::string> open_lines = r.summary.lines(m);
    const int w = line_at(open_lines, "   water budget: inflow "), s = line_at(open_lines, "   sediment budget (solid");
    ASSERT_GE(w, 0);
    ASSERT_GE(s, 0);
    ASSERT_LT(w + 1, static_cast<int>(open_lines.size()));
    ASSERT_LT(s + 1, static_cast<int>(open_lines.size()));
    EXPECT_EQ(open_lines[w + 1].rfind("   Warning: the water budget does not close: its imbalance is -", 0), 0u)
        << open_lines[w + 1];
    EXPECT_NE(open_lines[w + 1].find("% of the inflow, more than 1 %"), std::string::npos) << open_lines[w + 1];
    EXPECT_EQ(open_lines[s + 1].rfind("   Warning: the sediment budget does not close: its imbalance is -", 0), 0u)
        << open_lines[s + 1];
    EXPECT_NE(open_lines[s + 1].find("% of the volume brought in or eroded, more than 1 %"), std::string::npos)
        << open_lines[s + 1];
    // the other lines are those of a closing run, only with other figures
    EXPECT_EQ(open_lines.size(), closed.size() + 2);
}

// The depth iteration's residue: the breach reach's rising flood with "lmax" = 10 ends its steps within the
// limit and no warning follows; with one sweep per step the last sweep still moves the levels by more than the
// limit, and the summary says so after the depth-iteration line, naming the step and what to change.
TEST(RunSummary, ADepthIterationThatDoesNotSettleIsFollowedByAWarning) {
    std::vector<std::vector<std::string>> summaries;
    for (const int lmax : {10, 1}) {
        rivora::testing::TempDir dir;
        auto c = rivora::testing::short_case("breach", 40.0, 20.0);
        c.set("lmax", lmax);
        ::testing::internal::CaptureStdout();
        auto open = rivora::testing::set_up(c, dir, true);
        driver::Run& r = *open->run;
        Model& m = r.m;
        while (m.clock.time < 40.0) driver::step(r);
        ::testing::internal::GetCapturedStdout();
        summaries.push_back(r.summary.lines(m));
    }
    const int settled = line_at(summaries[0], "   depth iteration: ");
    ASSERT_GE(settled, 0);
    EXPECT_EQ(line_at(summaries[0], "   Warning"), -1);
    const std::vector<std::string>& one = summaries[1];
    const int at = line_at(one, "   depth iteration: ");
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, static_cast<int>(one.size()));
    EXPECT_EQ(one[at + 1].rfind("   Warning: the depth iteration did not settle: its last sweep at ", 0), 0u) << one[at + 1];
    EXPECT_NE(one[at + 1].find("of the mean depth per cell, more than 0.0001; raise \"lmax\" or lower \"dt\""),
              std::string::npos)
        << one[at + 1];
}

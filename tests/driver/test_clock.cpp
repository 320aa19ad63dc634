/*
 * Checks how times in seconds become step numbers and back, which steps end a run or write output,
 * how a prompt's answer is cut to one item, and how a NaN level stops the run. Steps count from 1
 * and step_time takes the number of steps already done, so step n starts at step_time(n - 1, dt).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "driver/clock.hpp"
#include "core/fatal.hpp"
#include "driver/run.hpp"

using namespace rivora::driver;

TEST(Clock, HydrographOf7200SecondsRuns7202Steps) {
    const int n_end = end_step(7200.0, 1.0);
    EXPECT_EQ(n_end, 7200);
    // the step that starts at the last hydrograph time runs on; the step that starts past it is the last
    EXPECT_FALSE(run_ends_after(7201, n_end));
    EXPECT_TRUE(run_ends_after(7202, n_end));
    EXPECT_EQ(step_time(7200, 1.0), 7200.0);  // start of step 7201
    EXPECT_EQ(step_time(7201, 1.0), 7201.0);  // start of step 7202
}

TEST(Clock, OutputStepsFollowTheInterval) {
    // 600 s at 0.5 s is 1200 steps, and output falls on step 1 and at every 1200 steps after it:
    // step 1201 has 1200 whole steps behind it and starts at 600 s.
    const int n_out = output_interval(600.0, 0.5);
    EXPECT_EQ(n_out, 1200);
    for (int step : {1, 1201, 2401}) EXPECT_TRUE(is_output_step(step, n_out)) << step;
    for (int step : {2, 1200, 1202}) EXPECT_FALSE(is_output_step(step, n_out)) << step;
    EXPECT_EQ(step_time(1200, 0.5), 600.0);
}

TEST(Clock, IntervalBelowHalfAStepWritesEveryStep) {
    EXPECT_EQ(output_interval(0.2, 1.0), 1);
    EXPECT_TRUE(is_output_step(7, 1));
}

TEST(Clock, TimeKeepsEveryStepBeyondTwoToTheTwentyFour) {
    // below 2^24 steps the single-precision count of the model's definition gives the same times
    for (int step : {1, 3, 4097, 1 << 20, 16777215, 16777216})
        EXPECT_EQ(step_time(step, 0.1), static_cast<double>(static_cast<float>(step)) * 0.1) << step;
    EXPECT_EQ(step_time(16777217, 1.0), 16777217.0);  // a single-precision count would give 16777216
    // 16777219 has no single-precision value and would round to 16777220, giving 8388610.0 here.
    EXPECT_EQ(step_time(16777219, 0.5), 8388609.5);
    EXPECT_LT(step_time(16777216, 0.5), step_time(16777217, 0.5));
}

TEST(Prompt, ListItemEndsAtBlankOrCommaUnlessQuoted) {
    struct Case { const char* input; const char* item; };
    // Inside quotes a doubled mark of the enclosing kind stands for one, while a pair of the other
    // kind stays as it is; a slash does not end an unquoted item.
    const Case cases[] = {
        {"case.cgn\n", "case.cgn"},
        {"  case.cgn other\n", "case.cgn"},
        {"a.cgn,b\n", "a.cgn"},
        {"cases/run 1/a.cgn\n", "cases/run"},
        {"/tmp/a.cgn\n", "/tmp/a.cgn"},
        {"'my case.cgn'\n", "my case.cgn"},
        {"\"it''s\"\n", "it''s"},
        {"'it''s.cgn'\n", "it's.cgn"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        EXPECT_EQ(read_list_item(in), c.item) << c.input;
    }
}

TEST(LevelCheck, NaNLevelStopsNamingTheFirstCellInRowOrder) {
    rivora::Model m;
    m.allocate(4, 3);
    EXPECT_NO_THROW(check_levels(m));
    m.flow.h_old(2, 3) = std::nan("");
    // Set after (2, 3) but reported first, since row 2 comes before row 3.
    m.flow.h_old(4, 2) = std::nan("");
    m.flow.h_old(0, 1) = std::nan("");  // ghost cells are not checked
    ::testing::internal::CaptureStdout();
    try {
        check_levels(m);
        ADD_FAILURE() << "no stop";
    } catch (const rivora::FatalStop& stop) {
        EXPECT_EQ(stop.lines, std::vector<std::string>{" Calculation is failure! 4 2"});
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Calculation is failure! 4 2\n");
}

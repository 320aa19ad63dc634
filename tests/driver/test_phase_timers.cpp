// Phase timers: off by default (laps book nothing), the environment switch, laps booking the time since
// the previous lap, and the summary's lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "driver/phase_timers.hpp"

using namespace rivora::driver;

TEST(PhaseTimers, OffTheyBookNothing) {
    PhaseTimers t;
    EXPECT_FALSE(t.on());
    // Lets real time pass, so that a lap that did book would give a value clearly above zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    t.lap(Phase::depth);
    EXPECT_EQ(t.seconds(Phase::depth), 0.0);
    EXPECT_EQ(t.total_seconds(), 0.0);
}

TEST(PhaseTimers, TheEnvironmentSwitchesThemOn) {
    // Cleared first so that a value inherited from the shell cannot decide the first check.
    unsetenv("RIVORA_PHASES");
    EXPECT_FALSE(phase_timers_requested());
    // Set but empty counts as off, just like unset and "0".
    setenv("RIVORA_PHASES", "", 1);
    EXPECT_FALSE(phase_timers_requested());
    setenv("RIVORA_PHASES", "0", 1);
    EXPECT_FALSE(phase_timers_requested());
    setenv("RIVORA_PHASES", "1", 1);
    EXPECT_TRUE(phase_timers_requested());
    // The environment is shared by the whole process, so the switch must not stay on for later
    // tests.
    unsetenv("RIVORA_PHASES");
}

TEST(PhaseTimers, ALapBooksTheTimeSinceThePreviousOne) {
    PhaseTimers t;
    t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.lap(Phase::depth);
    // Follows the depth lap at once, so output gets almost nothing and the next depth lap counts
    // from here.
    t.lap(Phase::output);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t.lap(Phase::depth);
    // The two depth laps add up: 20 ms + 10 ms. Only a lower bound is tested, because a sleep may
    // last longer than asked.
    EXPECT_GE(t.seconds(Phase::depth), 0.030);
    EXPECT_EQ(t.seconds(Phase::turbulence), 0.0);
    EXPECT_DOUBLE_EQ(t.total_seconds(), t.seconds(Phase::depth) + t.seconds(Phase::output));
}

TEST(PhaseTimers, TheSummaryHasAHeadAndOneLinePerPhaseAndTheTotal) {
    PhaseTimers t;
    t.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The only lap booked, which is why breach must show 100.0 % below.
    t.lap(Phase::breach);
    std::istringstream in(t.summary(10, 2));
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(phases: 10 steps, 2 threads, wall [0-9]+\.[0-9]{3} s)"))) << line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^phase (\S+) +[0-9]+\.[0-9]{3} s +[0-9]+\.[0-9] %)"))) << line;
        names.push_back(m[1]);
        if (m[1] == "breach") {
            EXPECT_NE(line.find("100.0 %"), std::string::npos) << line;
        }
        // The setup and total lines carry no per-step time; "other" does.
        const bool per_step = m[1] != "setup" && m[1] != "total";
        EXPECT_EQ(line.find("ms/step") != std::string::npos, per_step) << line;
    }
    // Phases without a lap are still listed, and the order is fixed.
    EXPECT_EQ(names, (std::vector<std::string>{"setup", "depth", "diff+adv", "cell_fields", "turbulence", "sediment",
                                               "breach", "output", "other", "total"}));
}

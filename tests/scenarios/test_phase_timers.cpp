// The phase timers in a whole run: with RIVORA_PHASES=1 the solver prints its phase summary to standard
// error once, at the end, and standard output, the monitor files and the results are those of a run
// without it; without the variable (or with "0") standard error stays empty.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "casebuild/probe.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::casebuild::testing::read_text;
using rivora::testing::run_command;
using rivora::testing::TempDir;

namespace {

struct SolverOutput {
    int status;
    std::string out, err;
};

// The short breach reach (bed evolution, trigger, levee ends) in folder `sub` of `dir` with `env`.
SolverOutput run_breach(const TempDir& dir, const std::string& sub, const std::string& env) {
    const auto folder = dir / sub;
    std::filesystem::create_directories(folder);
    casebuild::write_case(rivora::testing::SmallBreach::spec(0.1, 40.0), folder / "case.cgn");
    const auto r = run_command("(" + env + " OMP_NUM_THREADS=1 " RIVORA_BREACH_EXE " case.cgn 2> err.txt)",
                               folder.string());
    // standard error without the progress lines of the output steps
    return {r.status, r.out, std::regex_replace(read_text(folder / "err.txt"), std::regex("progress: [^\n]*\n"), "")};
}

// Standard output without the wall-clock part of the output-step lines
std::string without_clock(const std::string& out) {
    const std::string lines =
        std::regex_replace(out, std::regex(R"(out  \d{4}/[ \d]\d/[ \d]\d  [ \d]\d:[ \d]\d:[ \d]\d)"), "out");
    // and without the measured times and speed of the run summary
    return std::regex_replace(lines, std::regex(R"(   time: [^\n]*\n|, [0-9.e+]+ cell-steps per second)"), "");
}

}  // namespace

TEST(PhaseTimers, TheSummaryGoesToStandardErrorAndNothingElseChanges) {
    TempDir dir;
    const SolverOutput plain = run_breach(dir, "plain", ""), off = run_breach(dir, "off", "RIVORA_PHASES=0"),
              timed = run_breach(dir, "timed", "RIVORA_PHASES=1");
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(off.status, 0) << off.out;
    ASSERT_EQ(timed.status, 0) << timed.out;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(off.err, "");
    EXPECT_EQ(without_clock(timed.out), without_clock(plain.out));
    for (const char* f : {"tsCheck_j.d", "tsCheck_k.d", "i_qcal.d", "j_qcal.d"})
        EXPECT_EQ(read_text(dir / "timed" / f), read_text(dir / "plain" / f)) << f;
    for (const char* field : {"Depth(m)", "VelocityX", "Elevation(m)"})
        EXPECT_EQ(rivora::testing::read_field((dir / "timed" / "case.cgn").string(), 5, field),
                  rivora::testing::read_field((dir / "plain" / "case.cgn").string(), 5, field))
            << field;

    // 40 s of 0.1 s steps: 402 steps; the phases add up to the total
    std::istringstream in(timed.err);
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(phases: 402 steps, 1 thread, wall [0-9.]+ s)"))) << timed.err;
    int phases = 0;
    double sum = 0, total = -1;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^phase (\S+) +([0-9.]+) s)"))) << line;
        if (m[1] == "total") {
            total = std::stod(m[2]);
            continue;
        }
        ++phases;
        sum += std::stod(m[2]);
        if (m[1] == "depth") {
            EXPECT_GT(std::stod(m[2]), 0.0) << line;
        }
    }
    EXPECT_EQ(phases, 9);
    EXPECT_NEAR(sum, total, 0.01);
}

// Whole breach runs of the solver binary: a trigger level at or below the bed stops the run with its three
// lines, and a run whose breach opens at once writes 64-column search records and gives the same results
// with one and two threads.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::SmallBreach;
using rivora::testing::TempDir;

namespace {

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(Breach, TriggerAtTheBedStopsTheRunWithThreeLines) {
    auto c = SmallBreach::spec();
    c.set("kekkai_wl", c.get_real("eta_kiban") - 0.5);  // below every levee crest, the trigger cell's too
    TempDir dir;
    casebuild::write_case(c, dir.file("case.cgn"));
    const auto run = run_solver(dir.file("case.cgn"), dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(" kekkai_wl is failure!\n i= 15 j= 7\n kekkai_wl= "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("     eta= "), std::string::npos) << run.out;
}

TEST(Breach, ImmediateBreachLogsItsEndsAndDoesNotDependOnTheThreadCount) {
    // a trigger just above the dry levee crest: the water level the dry cell keeps reaches it in the first
    // breach step, so the levee ends erode for the whole run
    const auto c = SmallBreach::spec(0.001, 20.0);
    TempDir one, two;
    casebuild::write_case(c, one.file("case.cgn"));
    casebuild::write_case(c, two.file("case.cgn"));
    ASSERT_EQ(run_solver(one.file("case.cgn"), one.path().string(), "1").status, 0);
    ASSERT_EQ(run_solver(two.file("case.cgn"), two.path().string(), "2").status, 0);

    EXPECT_EQ(lines_of(one / "breach_record.csv"), lines_of(two / "breach_record.csv"));  // the land side's sums too
    for (const char* log : {"tsCheck_j.d", "tsCheck_k.d"}) {
        const auto lines = lines_of(one / log);
        ASSERT_GT(lines.size(), 1u) << log;
        for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(lines[k].size(), 64u) << log << ": " << lines[k];
        EXPECT_EQ(lines, lines_of(two / log)) << log;
    }
    const auto o = read_outputs(one.file("case.cgn"));
    ASSERT_EQ(o.solutions, 3);
    for (const char* field : {"Depth(m)", "Elevation(m)", "VelocityX", "VelocityY", "MeanDiameter(mm)"})
        for (int k = 1; k <= o.solutions; ++k)
            ASSERT_EQ(read_field(one.file("case.cgn"), k, field), read_field(two.file("case.cgn"), k, field))
                << field << " at output " << k;
    // the open breach lowered the bed
    const auto z0 = read_field(one.file("case.cgn"), 1, "Elevation(m)");
    const auto z = read_field(one.file("case.cgn"), o.solutions, "Elevation(m)");
    double lowest_drop = 0;
    for (std::size_t k = 0; k < z.size(); ++k) lowest_drop = std::min(lowest_drop, z[k] - z0[k]);
    EXPECT_LT(lowest_drop, -0.5);
}

// The breach preset on the right bank is the left-bank case mirrored across the channel: it opens at the same time,
// and as much water comes through the breach onto the land side (within 1 %: the order of the sweeps across the
// channel differs), each side's water budget closing.
TEST(Breach, RightBankLeveeBreachesAsTheMirroredLeftBankOne) {
    const auto run = [](const char* bank) {
        const auto c = casebuild::from_toml(fmt::format(
            "preset = \"breach\"\n[grid]\nbank = \"{}\"\nduration = 150.0\n[conditions]\ntuk = 75.0\n", bank));
        TempDir dir;
        casebuild::write_case(c, dir.file("case.cgn"));
        const auto r = run_solver(dir.file("case.cgn"), dir.path().string(), "2");
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    };
    const auto number_after = [](const std::string& out, const std::string& label) {
        const auto at = out.rfind(label);
        EXPECT_NE(at, std::string::npos) << label << " in\n" << out;
        return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size()));
    };
    const std::string left = run("left"), right = run("right");
    for (const auto* out : {&left, &right}) EXPECT_NE(out->find("breach: opened at"), std::string::npos);
    EXPECT_EQ(number_after(left, "breach: opened at "), number_after(right, "breach: opened at "));
    const double in_left = number_after(left, "land side: inflow "), in_right = number_after(right, "land side: inflow ");
    EXPECT_GT(in_left, 10.0);
    EXPECT_NEAR(in_right, in_left, 0.01 * in_left);
    for (const auto* out : {&left, &right}) {
        const auto at = out->rfind("land side:");
        ASSERT_NE(at, std::string::npos);
        const std::string line = out->substr(at, out->find('\n', at) - at);
        EXPECT_NE(line.find("0.000 % of inflow)"), std::string::npos) << line;  // -0.000 as well
    }
}

// On a reach bending 90 degrees the breach opens on either bank, and sooner with the levee on the outer bank,
// where the bend raises the water against it, than on the inner bank; the land side's budget closes.
TEST(Breach, ACurvedReachBreachesSoonerOnTheOuterBank) {
    const auto opened = [](const char* bank) {
        const auto c = casebuild::from_toml(fmt::format(
            "preset = \"breach\"\n[grid]\nangle = 90.0\nbank = \"{}\"\nduration = 150.0\n[conditions]\ntuk = 75.0\n",
            bank));
        TempDir dir;
        casebuild::write_case(c, dir.file("case.cgn"));
        const auto r = run_solver(dir.file("case.cgn"), dir.path().string(), "2");
        EXPECT_EQ(r.status, 0) << r.out;
        const auto at = r.out.rfind("breach: opened at ");
        EXPECT_NE(at, std::string::npos) << r.out;
        const auto land = r.out.rfind("land side:");
        EXPECT_NE(r.out.find("0.000 % of inflow)", land), std::string::npos) << r.out.substr(land, 300);
        return at == std::string::npos ? 1e9 : std::stod(r.out.substr(at + 18));
    };
    // turning left: the left bank is the inner one
    EXPECT_LT(opened("right"), opened("left"));
}

// A breach at the upstream end of the reach (the default reach falls 0.4 m over its length, more than the floodplain
// lies below the levee crest there) opens and floods the land: each levee column's breach bottom is the floodplain
// bed beside it ("eta_kiban_cell"), not the one level of the breach for the whole levee.
TEST(Breach, ABreachInTheFirstThirdOfTheReachOpensAndFloodsTheLand) {
    for (const int breach_i : {2}) {
        const auto c = casebuild::from_toml(fmt::format(
            "preset = \"breach\"\n[grid]\nbreach_i = {}\nduration = 150.0\n[conditions]\ntuk = 75.0\n", breach_i));
        TempDir dir;
        casebuild::write_case(c, dir.file("case.cgn"));
        const auto r = run_solver(dir.file("case.cgn"), dir.path().string(), "2");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("breach: opened at"), std::string::npos) << breach_i << "\n" << r.out;
        const auto land = r.out.rfind("land side: inflow ");
        ASSERT_NE(land, std::string::npos) << r.out;
        EXPECT_GT(std::stod(r.out.substr(land + 18)), 10.0) << breach_i;
        EXPECT_NE(r.out.find("0.000 % of inflow)", land), std::string::npos) << r.out.substr(land, 300);
    }
}

// What a run prints and which files it leaves: the output-step lines in their columns, results
// only from "t_out_start" on, the monitor files, and the results as a time series in ParaView.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_outputs;
using rivora::testing::run_command;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

// Splits captured output at the newlines; getline drops them, so the patterns below match bare
// lines, and a final newline adds no empty entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

casebuild::CaseSpec short_breach(double duration, double tuk) {
    return rivora::testing::short_case("breach", duration, tuk);
}

}  // namespace

TEST(Console, ShortLinesBeforeTheOutputStartAndLongLinesFromIt) {
    TempDir dir;
    auto c = short_breach(20.0, 5.0);
    // The run steps from 0 to 20 s with outputs 5 s apart, so a start at 10 s leaves the outputs
    // at 0 and 5 s before it and those at 10, 15 and 20 s from it on.
    c.set("t_out_start", 10.0);
    casebuild::write_case(c, dir.file("case.cgn"));
    const auto run = run_solver(dir.file("case.cgn"), dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto lines = lines_of(run.out);
    // F10.3 time, F10.4 discharge, F10.4 level; then "out", I6 year, "/", I2, "/", I2, A2, I2, ":", I2, ":", I2
    const std::string fixed = R"([ \d]{5}\d\.000[ \d]{4}\d\.\d{4}[ \d-]{4}\d\.\d{4})";
    // Three fields of 10 characters each; only the level's padding admits a minus sign. The time
    // must end in .000 because every output here falls on a whole second.
    const std::regex short_line(fixed);
    const std::regex long_line(fixed + R"(out  \d{4}/[ \d]\d/[ \d]\d  [ \d]\d:[ \d]\d:[ \d]\d)");
    std::vector<std::string> steps;
    // Picks the step lines out of everything else printed: in a 10-wide field with 3 decimals the
    // point sits at index 6, as in "     5.000".
    for (const auto& l : lines)
        if (l.size() >= 30 && l[0] == ' ' && l.find(".000") == 6) steps.push_back(l);
    // Must be fatal, since the loop below indexes five entries.
    ASSERT_EQ(steps.size(), 5u) << run.out;
    for (int k = 0; k < 5; ++k) {
        // regex_match needs the whole line to fit, so a short line carrying the "out" part fails,
        // as does a long line without it.
        EXPECT_TRUE(std::regex_match(steps[k], k < 2 ? short_line : long_line)) << "[" << steps[k] << "]";
        EXPECT_EQ(steps[k].substr(0, 10), fmt::format("{:10.3f}", 5.0 * k));
    }
    // All five steps are printed, but the case file holds only the three from the output start on.
    const auto o = read_outputs(dir.file("case.cgn"));
    EXPECT_EQ(o.times, (std::vector<double>{10, 15, 20}));
}

TEST(Console, HelpNamesTheColumnsOfTheOutputLines) {
    TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        const auto r = run_command(RIVORA_BREACH_EXE " " + std::string(option), dir.path().string());
        EXPECT_EQ(r.status, 0) << option;
        for (const char* text : {"Usage: rivora_breach CASE.cgn", "inflow discharge (m3/s)", "downstream water level"})
            EXPECT_NE(r.out.find(text), std::string::npos) << option << ": " << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no monitor files, no prompt
}

TEST(Console, MonitorFilesHaveTheirColumns) {
    TempDir dir;
    auto c = short_breach(10.0, 5.0);
    c.set("i_qcal", 1), c.set("i_hanran", 20);
    c.set("j_qcal", 1), c.set("j_hanran", 5);
    casebuild::write_case(c, dir.file("case.cgn"));
    ASSERT_EQ(run_solver(dir.file("case.cgn"), dir.path().string()).status, 0);
    for (const char* name : {"i_qcal.d", "j_qcal.d"}) {
        std::ifstream in(dir.path() / name);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        // One line for each output time, 0, 5 and 10 s, with no header line.
        ASSERT_EQ(lines.size(), 3u) << name;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // Two fields of 10 characters, time then discharge; the discharge may be negative.
            EXPECT_TRUE(std::regex_match(lines[k], std::regex(R"([ \d]{5}\d\.\d{3}[ \d-]{4}\d\.\d{4})"))) << lines[k];
            EXPECT_EQ(lines[k].substr(0, 10), fmt::format("{:10.3f}", 5.0 * k)) << name;
        }
    }
    const double q0 = c.discharge.front();
    std::ifstream in(dir.path() / "i_qcal.d");
    std::string first;
    std::getline(in, first);
    // substr(10) skips the time field and stod the blanks that pad the discharge; the tolerance is
    // 1 % of the inflow.
    EXPECT_NEAR(std::stod(first.substr(10)), q0, 0.01 * q0);  // the initial state carries the inflow
    for (const char* name : {"tsCheck_j.d", "tsCheck_k.d"}) EXPECT_TRUE(std::filesystem::exists(dir.path() / name));
}

// The script the user guide gives opens a case file with every array switched on.
TEST(Console, ResultsOpenAsATimeSeriesInParaView) {
    if (!std::filesystem::exists("/usr/bin/pvpython")) GTEST_SKIP() << "ParaView (pvpython) is not installed";
    TempDir dir;
    casebuild::write_case(short_breach(10.0, 5.0), dir.file("case.cgn"));
    ASSERT_EQ(run_solver(dir.file("case.cgn"), dir.path().string()).status, 0);
    // The command runs in the temporary folder, so the bare case.cgn resolves there, while the
    // script is found through the source directory macro.
    const auto pv = run_command("/usr/bin/pvpython " RIVORA_SOURCE_DIR "/scripts/paraview_open.py case.cgn",
                                dir.path().string());
    ASSERT_EQ(pv.status, 0) << pv.out;
    // The newline in the searched text makes 10 the last time listed, so an additional step would
    // fail.
    EXPECT_NE(pv.out.find("times 0 5 10\n"), std::string::npos) << pv.out;
    // VelocityX and VelocityY, which other tests read from the case file by name, show up here as
    // the single vector Velocity.
    EXPECT_NE(pv.out.find("arrays BankCell|Depth(m)|Elevation(m)|ElevationChange(m)|MeanDiameter(mm)|Sheilds "
                          "Number|SuspendedSedimentConcentration|Velocity|Vorticity(s-1)|WaterSurfaceElevation(m)"),
              std::string::npos)
        << pv.out;
}

// In the ParaView window (scripts/view runs the same script with the case file in RIVORA_VIEW_FILE): the case is
// the active source with every array on, coloured by the depth. Needs a display; here a virtual one.
TEST(Console, ResultsOpenInTheParaViewWindow) {
    if (!std::filesystem::exists("/usr/bin/paraview") || !std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "ParaView or xvfb-run is not installed";
    TempDir dir;
    casebuild::write_case(short_breach(10.0, 5.0), dir.file("case.cgn"));
    ASSERT_EQ(run_solver(dir.file("case.cgn"), dir.path().string()).status, 0);
    // The raw string is interrupted to splice in the source directory macro. The unnamed stream
    // closes at the end of the statement, so the script is complete on disk before ParaView
    // starts. In the script, run_name='__main__' triggers any main guard, and os._exit ends the
    // window process at once; it skips Python's buffer flushing, so window.txt has to be closed by
    // its with block first.
    std::ofstream(dir.file("check.py")) << R"(import os, runpy
runpy.run_path(')" RIVORA_SOURCE_DIR R"(/scripts/paraview_open.py', run_name='__main__')
from paraview.simple import GetDisplayProperties, GetSources
source = list(GetSources().values())[0]
with open('window.txt', 'w') as out:
    out.write('arrays %s\n' % '|'.join(source.PointArrayStatus))
    out.write('colour %s\n' % '|'.join(GetDisplayProperties(source).ColorArrayName))
os._exit(0)
)";
    // xvfb-run -a picks a free display number, so parallel runs do not collide. If the window
    // never exits, timeout stops it after 300 s and returns a nonzero status, which fails the
    // check below.
    const auto pv = run_command("RIVORA_VIEW_FILE=case.cgn timeout 300 xvfb-run -a paraview --script=check.py",
                                dir.path().string());
    ASSERT_EQ(pv.status, 0) << pv.out;
    std::ifstream in(dir.file("window.txt"));
    // The default-constructed iterator marks the end of the stream; if the script wrote no file,
    // the text is empty and the comparison fails.
    const std::string seen{std::istreambuf_iterator<char>(in), {}};
    // Compares the whole file, so an array too many fails as well as one missing. ColorArrayName
    // is a pair of association and array name, joined here as POINTS|Depth(m).
    EXPECT_EQ(seen, "arrays BankCell|Depth(m)|Elevation(m)|ElevationChange(m)|MeanDiameter(mm)|Sheilds Number|"
                    "SuspendedSedimentConcentration|Velocity|Vorticity(s-1)|WaterSurfaceElevation(m)\n"
                    "colour POINTS|Depth(m)\n")
        << pv.out;
}

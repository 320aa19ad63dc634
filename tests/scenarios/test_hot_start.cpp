// Hot start on whole runs: a run that writes its state at an arbitrary step and a second run resumed from that
// file give the same outputs, monitor lines and run totals, to the last bit, for every time after the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_output_grid;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

const char* const fields[] = {"VelocityX",
                              "VelocityY",
                              "Depth(m)",
                              "Elevation(m)",
                              "WaterSurfaceElevation(m)",
                              "ElevationChange(m)",
                              "Vorticity(s-1)",
                              "MeanDiameter(mm)",
                              "SuspendedSedimentConcentration",
                              "Sheilds Number",
                              "BankCell"};

const char* const monitors[] = {"i_qcal.d", "j_qcal.d", "tsCheck_j.d", "tsCheck_k.d", "breach_record.csv"};

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Time at the head of a monitor line (blank or comma separated); a header line gives -1.
double line_time(const std::string& line) {
    std::istringstream in(line);
    double t = -1;
    if (!(in >> t)) return -1;
    return t;
}

// The run summary without its clock lines (wall time, steps and speed of this process).
std::vector<std::string> totals_of(const std::string& out) {
    std::vector<std::string> kept;
    bool in_summary = false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line == " Run summary") in_summary = true;
        if (in_summary && line.rfind("   time:", 0) != 0 && line.rfind("   steps:", 0) != 0) kept.push_back(line);
    }
    return kept;
}

// The hot-start file cut back to its defined records: a file of an older version.
void strip_addition(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string b{std::istreambuf_iterator<char>(in), {}};
    const auto tag = b.find("rivora state");
    ASSERT_NE(tag, std::string::npos);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << b.substr(0, tag - 4);
}

// Runs `c` from its start writing slot 0 at the first step after `t_write`, then resumes a fresh copy of the
// case from that file, each run in its own folder. Every output of the resumed run equals the full run's output
// of the same time; every monitor file of the resumed run holds the full run's lines of the times after the
// restart; the run summaries agree but for their clocks (unless the file is cut back to the defined records).
void expect_resume_identical(casebuild::CaseSpec c, double t_write, const std::string& name, bool old_format = false) {
    TempDir dir;
    std::filesystem::create_directory(dir / "full");
    std::filesystem::create_directory(dir / "resumed");
    c.set("write_flag", 1);
    c.set("n_tempfile", 0);
    c.set("outtime_tmp0", t_write);
    c.set("tmp_pass", dir.path().string() + "/");
    const auto full = dir.file("full.cgn");
    casebuild::write_case(c, full);
    const auto first = run_solver(full, (dir / "full").string());
    ASSERT_EQ(first.status, 0) << name << "\n" << first.out;
    ASSERT_TRUE(std::filesystem::exists(dir / "tmp0.d")) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp0.d.part")) << name;
    if (old_format) strip_addition(dir / "tmp0.d");

    c.set("write_flag", 0);
    c.set("read_flag", 1);
    c.set("tmp_readfile", dir.file("tmp0.d"));
    const auto resumed = dir.file("resumed.cgn");
    casebuild::write_case(c, resumed);
    const auto second = run_solver(resumed, (dir / "resumed").string());
    ASSERT_EQ(second.status, 0) << name << "\n" << second.out;

    const auto a = read_outputs(full), b = read_outputs(resumed);
    ASSERT_GE(b.times.size(), 3u) << name;
    EXPECT_GT(b.times.front(), t_write) << name;
    EXPECT_EQ(b.times.back(), a.times.back()) << name;
    const std::size_t offset = a.times.size() - b.times.size();
    for (std::size_t kb = 0; kb < b.times.size(); ++kb) {
        const std::size_t ka = kb + offset;
        ASSERT_EQ(a.times[ka], b.times[kb]) << name;
        EXPECT_EQ(a.discharges[ka], b.discharges[kb]) << name << " t=" << b.times[kb];
        for (const char* f : fields)
            EXPECT_EQ(read_field(full, static_cast<int>(ka) + 1, f), read_field(resumed, static_cast<int>(kb) + 1, f))
                << name << ": " << f << " at t=" << b.times[kb];
        const auto ga = read_output_grid(full, static_cast<int>(ka) + 1);
        const auto gb = read_output_grid(resumed, static_cast<int>(kb) + 1);
        EXPECT_EQ(ga.x, gb.x) << name;
        EXPECT_EQ(ga.y, gb.y) << name;
    }

    for (const char* file : monitors) {
        const auto fa = dir / "full" / file, fb = dir / "resumed" / file;
        ASSERT_EQ(std::filesystem::exists(fa), std::filesystem::exists(fb)) << name << ": " << file;
        if (!std::filesystem::exists(fa)) continue;
        std::vector<std::string> expected;  // the header, then the full run's lines after the restart
        for (const auto& line : lines_of(fa))
            if (line_time(line) < 0 || line_time(line) > t_write) expected.push_back(line);
        EXPECT_EQ(lines_of(fb), expected) << name << ": " << file;
    }
    if (!old_format) {
        EXPECT_EQ(totals_of(second.out), totals_of(first.out)) << name;
        // the flood statistics go on from those of the run continued, to the same values at the end
        const casefile::OutputFile fa(full), fb(resumed);
        for (auto map : {casefile::flood_max_depth, casefile::flood_max_speed, casefile::flood_max_hazard,
                         casefile::flood_arrival, casefile::flood_duration, casefile::flood_bed_change}) {
            const auto va = fa.flood_map(map);
            EXPECT_FALSE(va.empty()) << name << ": " << map;
            EXPECT_EQ(va, fb.flood_map(map)) << name << ": " << map;
        }
    }
}

casebuild::CaseSpec moving(casebuild::CaseSpec c) {
    c.set("ster", 0.0);
    return c;
}

// A small levee-breach reach whose flood reaches the trigger level at 17.1 s; the breach opens 3 columns of the
// 3-row levee and sends water to the floodplain by 20 s.
casebuild::CaseSpec small_breach() {
    auto c = casebuild::preset("breach", casebuild::Options()
                                             .set("nx", 30.0)
                                             .set("length", 150.0)
                                             .set("channel_ny", 6.0)
                                             .set("floodplain_ny", 6.0)
                                             .set("trigger_height", 0.1)
                                             .set("discharge", 30.0)
                                             .set("peak_discharge", 60.0)
                                             .set("rise_time", 5.0)
                                             .set("duration", 24.0));
    c.set("tuk", 2.0);
    c.set("ster", 0.0);
    c.set("alphaSta", 40.0);
    return c;
}

}  // namespace

// The restart times are step starts k dt (dt = 0.05 s) for which (k dt) / dt falls short of k: a step count taken
// as the integer part of that quotient would be one short.
TEST(HotStart, AResumedRunRepeatsTheOutputsOfTheRunItContinues) {
    struct Case {
        const char* name;
        casebuild::CaseSpec spec;
        double t_write;  // the file is written at the first step starting after it
    };
    auto flow = rivora::testing::short_case("channel", 14.0, 2.0);
    flow.set("j_qbs", 0);
    auto ke = rivora::testing::short_case("bend", 14.0, 2.0);
    ke.set("j_qbs", 0);
    ke.set("j_snu", 2);  // k-epsilon
    ke.set("j_cip", 0);  // cubic-profile advection with its derivative fields
    auto bed = moving(rivora::testing::short_case("channel", 14.0, 2.0));
    auto suspended = moving(rivora::testing::short_case("bend", 14.0, 2.0));
    suspended.set("j_snu", 2);
    suspended.set("j_cip", 0);
    suspended.set("j_qbqs", 2);  // bedload and suspended load
    auto graded = moving(rivora::testing::short_case("graded", 14.0, 2.0));
    auto banks = moving(rivora::testing::short_case("channel", 14.0, 2.0));
    banks.set("j_bank", 1);  // the grid moves with the banks
    banks.set("bheight", 0.3);
    banks.set("j_smooth", 1);
    const Case cases[] = {{"flow only", flow, 9.08},                    // step 183 at 9.1 s
                          {"bend, k-epsilon, cubic profile", ke, 8.33},  // step 168 at 8.35 s
                          {"moving bed", bed, 8.58},                     // step 173 at 8.6 s
                          {"bend, k-epsilon, suspended load", suspended, 9.08},
                          {"graded bed", graded, 8.08},                  // step 163 at 8.1 s
                          {"eroding banks, moving grid", banks, 9.08},
                          {"breach reach, before the breach opens", small_breach(), 9.08},
                          {"breach reach, after the breach opened", small_breach(), 18.93},  // step 380 at 18.95 s
                          // written at the output step of 20 s, whose breach record the resumed run writes again
                          {"breach reach, restart at an output step", small_breach(), 19.98}};
    for (const auto& k : cases) expect_resume_identical(k.spec, k.t_write, k.name);
}

TEST(HotStart, AFileWithoutTheAdditionStillResumesAFlowOnlyRun) {
    auto flow = rivora::testing::short_case("channel", 14.0, 2.0);
    flow.set("j_qbs", 0);
    expect_resume_identical(flow, 9.08, "flow only, defined records only", true);
}

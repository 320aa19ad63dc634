// Hot start on whole runs: a run that writes its state half-way and a second run resumed from that file
// give the same outputs, to the last bit, for every time after the restart.
#include <gtest/gtest.h>

#include <filesystem>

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

// Runs `c` from its start writing slot 0 after `t_write`, then resumes a fresh copy of the case from that
// file; every output of the resumed run must equal the full run's output of the same time.
void expect_resume_identical(casebuild::CaseSpec c, double t_write, const std::string& name) {
    TempDir dir;
    c.set("write_flag", 1);
    c.set("n_tempfile", 0);
    c.set("outtime_tmp0", t_write);
    c.set("tmp_pass", dir.path().string() + "/");
    const auto full = dir.file("full.cgn");
    casebuild::write_case(c, full);
    const auto first = run_solver(full, dir.path().string());
    ASSERT_EQ(first.status, 0) << name << "\n" << first.out;
    ASSERT_TRUE(std::filesystem::exists(dir / "tmp0.d")) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp0.d.part")) << name;

    c.set("write_flag", 0);
    c.set("read_flag", 1);
    c.set("tmp_readfile", dir.file("tmp0.d"));
    const auto resumed = dir.file("resumed.cgn");
    casebuild::write_case(c, resumed);
    const auto second = run_solver(resumed, dir.path().string());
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
}

casebuild::CaseSpec moving(casebuild::CaseSpec c) {
    c.set("ster", 0.0);
    return c;
}

}  // namespace

TEST(HotStart, AResumedRunRepeatsTheOutputsOfTheRunItContinues) {
    struct Case {
        const char* name;
        casebuild::CaseSpec spec;
        double t_write;
    };
    auto flow = rivora::testing::short_case("channel", 20.0, 2.0);
    flow.set("j_qbs", 0);
    auto bend = moving(rivora::testing::short_case("bend", 20.0, 2.0));
    bend.set("j_snu", 2);   // k-epsilon
    bend.set("j_cip", 0);   // cubic-profile advection with its derivative fields
    bend.set("j_qbqs", 2);  // bedload and suspended load
    auto breach = moving(rivora::testing::short_case("breach", 40.0, 4.0));
    auto graded = moving(rivora::testing::short_case("graded", 20.0, 2.0));
    auto banks = moving(rivora::testing::short_case("channel", 20.0, 2.0));
    banks.set("j_bank", 1);  // the grid moves with the banks
    banks.set("bheight", 0.3);
    banks.set("j_smooth", 1);
    const Case cases[] = {{"flow only", flow, 9.9},
                          {"bend, k-epsilon, suspended load", bend, 9.9},
                          {"breach reach, bed moving", breach, 19.9},
                          {"graded bed", graded, 9.9},
                          {"eroding banks, moving grid", banks, 9.9}};
    for (const auto& k : cases) expect_resume_identical(k.spec, k.t_write, k.name);
}

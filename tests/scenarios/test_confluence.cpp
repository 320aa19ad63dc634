// Whole runs of lateral confluences (TYPE-B) from both banks: the joint discharge below the mouth,
// tributaries whose rows lengthen away from the bank, a long run, and the notice of an abrupt jump in
// cell length, and an abrupt jump that settles. The discharge comes from the solver's own u-face monitor ("i_qcal",
// written with "radozuv_erosion" = 3; the breach model then watches a trigger level no water reaches), or from
// the section discharges of a run stepped in the test.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::run_solver;
using rivora::testing::Stepper;
using rivora::testing::TempDir;

namespace {

constexpr double q_main = 20.0, q_trib = 10.0;
constexpr int nx = 40;

// Main channel 200 m x 20 m (5 m x 2 m cells), a tributary of 5 rows over cells i = 16..21; the
// discharge is monitored on node line 33, well below the mouth.
casebuild::CaseSpec confluence(const char* bank, double trib_length, double growth, double duration) {
    auto c = casebuild::preset("confluence", casebuild::Options()
                                                 .set("nx", double(nx))
                                                 .set("length", 200.0)
                                                 .set("ny", 10.0)
                                                 .set("width", 20.0)
                                                 .set("trib_ny", 5.0)
                                                 .set("trib_length", trib_length)
                                                 .set("trib_growth", growth)
                                                 .set("trib_nx", 6.0)
                                                 .set("trib_i1", 16.0)
                                                 .set("bank", bank)
                                                 .set("slope", 0.001)
                                                 .set("trib_slope", 0.002)
                                                 .set("discharge", q_main)
                                                 .set("trib_discharge", q_trib)
                                                 .set("duration", duration));
    c.set("dt", 0.1);
    c.set("tuk", 60.0);
    c.set("radozuv_erosion", 3);
    c.shitei_cell[c.cell(1, 1)] = 1;  // the breach model watches a cell that never reaches its trigger level
    c.set("kekkai_wl", 1000.0);
    c.set("j_qbs", 0);  // a fixed bed: flow only
    c.set("i_qcal", 1);
    c.set("i_hanran", 33);
    return c;
}

// Discharge of the last line of the u-face monitor file.
double last_monitored_discharge(const TempDir& dir) {
    std::ifstream in(dir.file("i_qcal.d"));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    double t = 0.0, q = -1.0;
    std::istringstream(last) >> t >> q;
    return q;
}

struct ConfluenceRun {
    int status;
    std::string out;
    double q_below;
};

ConfluenceRun run_case(const casebuild::CaseSpec& c) {
    TempDir dir;
    casebuild::write_case(c, dir.file("case.cgn"));
    const auto r = run_solver(dir.file("case.cgn"), dir.path().string());
    return {r.status, r.out, last_monitored_discharge(dir)};
}

const char* const jump_notice = "Warning: neighbouring cells differ";

}  // namespace

// Both banks, tributary rows as long as the main channel's cells or lengthening outward to cells
// ten times as long; 600 s bring the section below the mouth to main plus tributary.
TEST(Confluence, BothBanksCarryMainPlusTributaryBelowTheMouth) {
    struct Case {
        const char* bank;
        double trib_length, growth;
    };
    const Case cases[] = {{"left", 10.0, 1.0}, {"right", 10.0, 1.0}, {"left", 50.0, 1.5}, {"right", 50.0, 1.5}};
    double q_left_uniform = 0.0;
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.bank << " bank, tributary " << k.trib_length << " m, growth " << k.growth);
        const ConfluenceRun r = run_case(confluence(k.bank, k.trib_length, k.growth, 600.0));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(std::string(k.bank) == "left" ? "Confluence TYPE-B(from left bank)"
                                                             : "Confluence TYPE-B(from right bank)"),
                  std::string::npos);
        EXPECT_EQ(r.out.find(jump_notice), std::string::npos) << r.out;
        EXPECT_NEAR(r.q_below, q_main + q_trib, 0.01 * (q_main + q_trib));
        // the two banks are mirror images: the same discharge to the monitor's four decimals
        if (k.growth == 1.0) {
            if (std::string(k.bank) == "left") q_left_uniform = r.q_below;
            else EXPECT_NEAR(r.q_below, q_left_uniform, 1e-3);
        }
    }
}

// A tributary whose cells reach ten times the main channel's length, graded so that neighbours differ
// less than twice, runs the half hour that an abrupt jump of five times does not survive.
TEST(Confluence, GradedStretchedTributaryRunsHalfAnHour) {
    const ConfluenceRun r = run_case(confluence("left", 50.0, 1.5, 1800.0));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NEAR(r.q_below, q_main + q_trib, 0.01 * (q_main + q_trib));
}

// An abrupt jump in cell length across the mouth is announced at set-up, naming the jump and the rows,
// and the run goes on.
TEST(Confluence, AbruptJumpInCellLengthIsAnnouncedAndTheRunGoesOn) {
    const ConfluenceRun r = run_case(confluence("left", 50.0, 1.0, 10.0));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" Warning: neighbouring cells differ 5.00 times in length between cell rows j = 10 and 11 "
                         "at i = 16;"),
              std::string::npos)
        << r.out;
}

// Tributary rows five times the main channel's cells across (10 m against 2 m), from both banks: the section
// discharges above the mouth (50 m and 5 m upstream of it) carry Q and those below it (20 m and 60 m downstream)
// Q + Qt, within 2 % at every output from 660 s to 900 s. With the curvature terms formed from the cells there
// (as on smooth grids) the same case swung between 27.2 and 33.7 m3/s below the mouth over those outputs and
// never settled.
TEST(Confluence, AbruptJumpInCellLengthSettlesToMainPlusTributary) {
    struct Section {
        int i;  // u-face line
        double q;
    };
    const Section sections[] = {{5, q_main}, {14, q_main}, {25, q_main + q_trib}, {33, q_main + q_trib}};
    for (const char* bank : {"left", "right"}) {
        SCOPED_TRACE(bank);
        Stepper run(confluence(bank, 50.0, 1.0, 900.0));
        Model& m = run.m();
        const int steps_per_output = 600, outputs = 15, first_checked = 11;
        for (int k = 1; k <= outputs; ++k) {
            for (int s = 0; s < steps_per_output; ++s) run.step();
            if (k < first_checked) continue;
            std::printf("%s bank, %.0f s:", bank, m.clock.time);
            for (const Section& c : sections) {
                std::printf(" Q(%d) %.3f", c.i, m.flow.qc[c.i]);
                EXPECT_NEAR(m.flow.qc[c.i], c.q, 0.02 * c.q) << "section " << c.i << " at " << m.clock.time << " s";
            }
            std::printf(" m3/s\n");
        }
    }
}

// Whole runs of the solver on small cases built from terrain and lines: a levee on the right bank, a breach in the
// first third of the reach (which cuts down to the land beside it there, not to the lowest land of the reach) and a
// curved reach each open their breach and flood the land, the land side's water budget closing.
// Keys: kekkai_wl, eta_kiban and "eta_kiban_cell" as the river preset writes them.
#include <gtest/gtest.h>

#include <fstream>

#include "case/casebuild.hpp"
#include "casebuild/river_valley.hpp"
#include "support/run_solver.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::bend_line;
using cb::testing::Valley;
using rivora::testing::run_solver;
using rivora::testing::TempDir;
namespace casefile = rivora::casefile;

namespace {

struct BreachRun {
    cb::CaseSpec c;
    std::string out, file;
};

double number_after(const std::string& out, const std::string& label) {
    const auto at = out.rfind(label);
    EXPECT_NE(at, std::string::npos) << label << " in\n" << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size()));
}

// Builds the valley's case with the breach at `breach` m, runs it and checks that the breach opened, that water
// came onto the land through it and that the land side's budget closes.
BreachRun breach_run(const TempDir& dir, const Valley& v, double breach) {
    v.write(dir.path());
    std::ofstream(dir / "case.toml") << v.toml(breach);
    BreachRun r{cb::from_toml_file(dir / "case.toml"), "", dir.file("case.cgn")};
    for (const auto& p : cb::check(r.c)) EXPECT_FALSE(p.error) << p.text;
    cb::write_case(r.c, r.file);
    const auto run = run_solver(r.file, dir.path().string());
    EXPECT_EQ(run.status, 0) << run.out;
    r.out = run.out;
    EXPECT_GT(number_after(r.out, "breach: opened at "), 0.0);
    EXPECT_GT(number_after(r.out, "(through the breach "), 1000.0);  // m3 onto the land
    const auto land = r.out.rfind("land side:");
    EXPECT_NE(r.out.find("0.000 % of inflow)", land), std::string::npos) << r.out.substr(land, 300);
    return r;
}

}  // namespace

TEST(RiverRuns, RightBankLeveeBreachesAndFloodsTheLand) {
    TempDir dir;
    Valley v(bend_line(600, 1, 0, 0, 20));
    v.bank = -1;
    breach_run(dir, v, 300);
}

TEST(RiverRuns, BreachInTheFirstThirdCutsDownToTheLandBesideIt) {
    TempDir dir;
    Valley v(bend_line(600, 1, 0, 0, 20));
    const BreachRun r = breach_run(dir, v, 150);  // cells 7..9 of 30
    // the breach's middle crest node between columns 8 and 9 ends at the land beside it there, a metre above the
    // lowest land of the reach (the single "eta_kiban")
    const auto& c = r.c;
    int crest = 0;  // the node line between the band's second and third rows
    for (int j = 1; j <= c.ny(); ++j)
        if (!crest && c.bank_cell[c.cell(8, j)]) crest = j + 2;
    ASSERT_GT(crest, 0);
    const double local = (c.eta_kiban_cell[c.cell(8, crest - 1)] + c.eta_kiban_cell[c.cell(9, crest - 1)] +
                          c.eta_kiban_cell[c.cell(8, crest)] + c.eta_kiban_cell[c.cell(9, crest)]) / 4;
    ASSERT_GT(local, c.get_real("eta_kiban") + 0.5);
    const casefile::OutputFile out(r.file);
    const auto z = out.field(out.outputs(), "Elevation(m)");
    ASSERT_FALSE(z.empty());
    const double cut = z[c.node(9, crest)];
    EXPECT_NEAR(cut, local, 0.1);
    EXPECT_LT(cut, c.elevation[c.node(9, crest)] - 1.0);  // it was the crest
}

TEST(RiverRuns, CurvedReachBreachesOnItsOuterBank) {
    // a left turn of 90 degrees on a 150 m radius with the levee on the right (outer) bank
    TempDir dir;
    Valley v(bend_line(100, 150, 90, 260, 10));
    v.bank = -1;
    breach_run(dir, v, 200);
}

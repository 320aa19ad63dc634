// The sediment switches together: the bed change of a step holds that step alone, so slope collapse and the
// bank shift of a step without a bed update do not pile up earlier steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/fatal.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::Stepper;
using rivora::testing::TempDir;

namespace {

// The sand channel of 40 x 8 cells of 1 m with 1 mm sand moving from the start, its first cell row raised by
// `raise` m above the bed beside it (the node row on the wall by twice that), slope collapse on.
casebuild::CaseSpec raised_bank_row(int j_qbqs, int radozuv_erosion, int j_bank, double raise = 0.8) {
    auto c = rivora::testing::with_sediment(rivora::testing::sand_channel(40, 8).spec(60.0, 1.0e6), j_qbqs, 1.0, 0.0,
                                            0.05);
    c.set("radozuv_erosion", radozuv_erosion);
    c.set("j_collaps", 1);
    c.set("j_bank", j_bank);
    c.set("bheight", 0.3);
    for (int i = 1; i <= c.isize; ++i) c.elevation[c.node(i, 1)] += 2.0 * raise;
    return c;
}

// The percentage in the run summary's line that starts with `line` and holds "imbalance X m3 (P %": P.
double summary_imbalance(const std::string& out, const std::string& line) {
    const auto at = out.find(line);
    if (at == std::string::npos) return NAN;
    const auto open = out.find("imbalance", at);
    return std::stod(out.substr(out.find('(', open) + 1));
}

}  // namespace

// "j_qbqs" = 1 with "radozuv_erosion" 1 computes bedload without a bed update; slope collapse still moves the
// raised row's material into the channel. The bed change of each step (read by the bank shift) is that step's
// collapse alone in every wet cell: kept from earlier steps it grew by the collapse of every step, and with
// shifting banks on a "j_qbqs" = 3 run of this channel the bank moved by the running total until the run
// failed at 1.65 s.
TEST(Combinations, BedChangeOfAStepWithoutABedUpdateIsThatStepsCollapse) {
    Stepper run(raised_bank_row(1, 1, 0));
    Model& m = run.m();
    double collapsed = 0.0;
    int steps = 0;
    while (m.clock.time < 2.0) {
        const Field2D<double> eta = m.bed.eta, hs = m.flow.hs;
        run.step();
        ++steps;
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= m.grid.nx; ++i) {
                if (!(hs(i, j) > m.ref.hmin)) continue;  // a dry cell's collapse moves its bed and level alone
                ASSERT_NEAR(m.sed.dzb(i, j), m.bed.eta(i, j) - eta(i, j), 1e-12)
                    << "step " << steps << " cell " << i << "," << j;
                collapsed += std::abs(m.sed.dzb(i, j));
            }
    }
    EXPECT_GT(collapsed, 1e-3);  // the raised row collapses into the channel
}

// The graded preset (40 x 8 cells, 60 s) whose downstream half is a fixed bed ("Fix_movable" = 1): the graded
// bedload lets out of a fixed-bed cell only what has deposited on it, as the uniform bed does, and the cell keeps
// what enters. Without the limit the bare fixed cells sent their class bedload out while their bed was held,
// and the run summary closed the sediment budget to -48.6 %.
TEST(Combinations, AGradedBedOverAFixedBedKeepsItsSediment) {
    auto c = casebuild::preset("graded", casebuild::Options().set("nx", 40.0).set("ny", 8.0).set("duration", 60.0));
    c.set("tuk", 60.0);
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 21; i <= c.nx(); ++i) c.fix_movable[c.cell(i, j)] = 1;
    TempDir dir;
    casebuild::write_case(c, dir.file("graded.cgn"));
    const auto run = rivora::testing::run_solver(dir.file("graded.cgn"), dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto at = run.out.find("   sediment budget");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::printf("%s\n", run.out.substr(at, run.out.find('\n', at) - at).c_str());
    EXPECT_LT(std::abs(summary_imbalance(run.out, "   sediment budget")), 1.0);
}

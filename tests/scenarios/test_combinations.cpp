// The sediment switches together: the bed change of a step holds that step alone, so slope collapse and the
// bank shift of a step without a bed update do not pile up earlier steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/fatal.hpp"
#include "support/case_files.hpp"
#include "support/stepper.hpp"

using namespace rivora;
using rivora::testing::Stepper;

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

// The switches' one check and decoding: which bed update a step runs for each transport mode, and the stop for
// an eddy-viscosity value outside its three models.
#include <gtest/gtest.h>

#include "casefile/switches.hpp"
#include "core/fatal.hpp"

namespace rivora::casefile {
namespace {

// Only the four switches vary between calls. The other inputs stay at 1.0, so a different decoding
// can come only from the switches.
Conditions sediment_case(int j_qbs, int j_qbqs, int j_mix, int radozuv) {
    Conditions c;
    c.j_qbs = j_qbs, c.j_qbqs = j_qbqs, c.j_mix = j_mix, c.radozuv_erosion = radozuv;
    c.diam = c.spec = c.msmk = c.tantc = 1.0;
    return c;
}

TEST(Switches, EachTransportModeRunsItsOwnBedUpdate) {
    struct Case {
        int j_qbs, j_qbqs, j_mix, radozuv;
        Transport transport;
        BedUpdate update;
    };
    // Neighbouring rows mostly change one switch: radozuv 0 to 3 turns ordinary into breach, and
    // j_mix 0 to 1 turns it into graded_layers.
    const Case cases[] = {
        {1, 1, 0, 0, Transport::bedload, BedUpdate::ordinary},
        {1, 1, 0, 3, Transport::bedload, BedUpdate::breach},
        {1, 1, 0, 1, Transport::bedload, BedUpdate::none},  // another mode: bedload without a bed update
        {1, 1, 1, 0, Transport::bedload, BedUpdate::graded_layers},
        {1, 2, 0, 0, Transport::bedload_and_suspended, BedUpdate::with_suspension},
        {1, 3, 0, 0, Transport::suspended_only, BedUpdate::none},
        {0, 1, 0, 3, Transport::none, BedUpdate::none},  // sediment off: the breach still watches its trigger
        {1, 0, 0, 0, Transport::none, BedUpdate::none},
    };
    for (const Case& k : cases) {
        // The checks below don't stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(::testing::Message() << "j_qbs " << k.j_qbs << " j_qbqs " << k.j_qbqs << " j_mix " << k.j_mix
                                          << " radozuv_erosion " << k.radozuv);
        const Switches s = decode_switches(sediment_case(k.j_qbs, k.j_qbqs, k.j_mix, k.radozuv), 10, "case.cgn");
        EXPECT_EQ(s.transport, k.transport);
        EXPECT_EQ(s.bed_update, k.update);
        // The flag follows radozuv alone: the row with j_qbs 0 and radozuv 3 expects it true
        // although its update is none.
        EXPECT_EQ(s.breach_model, k.radozuv == 3);
    }
}

TEST(Switches, AnEddyViscosityOutsideTheThreeModelsStops) {
    // One value below the models and one above.
    for (int j_snu : {-1, 3}) {
        Conditions c;
        c.j_snu = j_snu;
        try {
            decode_switches(c, 10, "case.cgn");
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "j_snu " << j_snu << " ran";
        } catch (const FatalStop& stop) {
            // ASSERT, because lines[0] is read next. A wrong count leaves the whole test, skipping
            // the remaining value and the accepted case below.
            ASSERT_EQ(stop.lines.size(), 1u);
            EXPECT_NE(stop.lines[0].find("\"j_snu\" = " + std::to_string(j_snu) + " is not an eddy-viscosity model"),
                      std::string::npos)
                << stop.lines[0];
        }
    }
    // The counterpart: 2 must decode without a stop and report k-epsilon.
    Conditions k_epsilon;
    k_epsilon.j_snu = 2;
    EXPECT_TRUE(decode_switches(k_epsilon, 10, "case.cgn").k_epsilon());
}

}  // namespace
}  // namespace rivora::casefile

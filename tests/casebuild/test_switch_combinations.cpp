// The case builder refuses the sediment switches that the solver stops on at set-up, naming the keys, and
// accepts their working neighbours.
#include <gtest/gtest.h>

#include <string>

#include "case/casebuild.hpp"

namespace cb = rivora::casebuild;

// Each row sets five switches on a small channel case and names a text that must occur in the
// collected errors; further errors in the same case do not fail it. For example, j_qbqs 2 passes
// with j_mix 0, but must be reported under "j_mix" with j_mix 1.
TEST(CheckCombinations, SwitchesThatWouldDoNothingAreErrors) {
    struct Case {
        int j_qbqs, j_mix, j_collaps, j_bank, radozuv;
        const char* named;  // empty: no error
    };
    const Case cases[] = {{1, 0, 1, 1, 0, ""},           {2, 0, 1, 1, 0, ""},          {3, 0, 1, 0, 0, ""},
                          {1, 1, 0, 1, 0, ""},           {4, 0, 0, 0, 0, "\"j_qbqs\" = 4"},
                          {2, 1, 0, 0, 0, "\"j_mix\""},  {1, 1, 1, 0, 0, "\"j_collaps\""},
                          {3, 0, 0, 1, 0, "\"j_bank\""}, {1, 0, 0, 2, 1, "\"j_bank\""},
                          {2, 0, 0, 0, 3, "\"radozuv_erosion\" = 3"}};
    for (const Case& k : cases) {
        cb::CaseSpec c = cb::preset("channel", cb::Options().set("nx", 10.0).set("ny", 4.0));
        // Fixed for all rows, so results differ only through the table's switches.
        c.set("j_qbs", 1);
        c.set("j_qbqs", k.j_qbqs);
        c.set("j_mix", k.j_mix);
        c.set("j_collaps", k.j_collaps);
        c.set("j_bank", k.j_bank);
        c.set("radozuv_erosion", k.radozuv);
        std::string errors;
        // Rows with j_mix 1 have no mixture table; dropping that "mixfile" error lets row {1, 1,
        // 0, 1, 0} come out empty.
        for (const auto& p : cb::check(c))
            if (p.error && p.text.find("mixfile") == std::string::npos) errors += p.text + "\n";
        const std::string named = k.named;
        if (named.empty())
            EXPECT_EQ(errors, "") << k.j_qbqs << k.j_mix << k.j_collaps << k.j_bank << k.radozuv;
        else
            EXPECT_NE(errors.find(named), std::string::npos) << named << " in:\n" << errors;
    }
}

// Whole runs of graded beds: the preset runs to its end and writes the mean diameter of its mixture, which
// then changes as the bed moves; results do not depend on the thread count.
// Keys: "j_mix", "ster", "tuk", "dt" as set by the presets and here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_outputs;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

TEST(Graded, PresetRunsToItsEndAndItsMeanDiameterMovesWithTheBed) {
    TempDir dir;
    auto c = rivora::testing::short_case("graded", 20.0, 10.0);
    c.set("ster", 0.0);
    const auto file = dir.file("case.cgn");
    casebuild::write_case(c, file);
    const auto run = run_solver(file, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_outputs(file).times, (std::vector<double>{0, 10, 20}));
    // the preset's table: class fractions 0.1, 0.2, 0.3, 0.25, 0.15 of diameters sqrt(2) (0.25, 0.5, 1, 2, 4) mm
    const double dm0 = std::sqrt(2.0) * (0.1 * 0.25 + 0.2 * 0.5 + 0.3 * 1 + 0.25 * 2 + 0.15 * 4);
    for (double d : read_field(file, 1, "MeanDiameter(mm)")) ASSERT_NEAR(d, dm0, 1e-12);
    const auto later = read_field(file, 3, "MeanDiameter(mm)");
    const auto [lo, hi] = std::minmax_element(later.begin(), later.end());
    EXPECT_LT(*lo, dm0 - 1e-6);
    EXPECT_GT(*hi, dm0 + 1e-6);
    std::printf("mean diameter after 20 s: %.4f .. %.4f mm (mixture %.4f mm)\n", *lo, *hi, dm0);
}

TEST(Graded, ResultsDoNotDependOnTheThreadCount) {
    TempDir dir;
    auto c = casebuild::preset("graded", casebuild::Options()
                                             .set("nx", 20.0)
                                             .set("ny", 6.0)
                                             .set("length", 20.0)
                                             .set("width", 6.0)
                                             .set("manning", 0.02)
                                             .set("discharge", 1.2)
                                             .set("duration", 6.0));
    for (int i = 9; i <= 11; ++i)
        for (int j : {1, 6}) c.obstacle[c.cell(i, j)] = 1;
    c.set("ster", 0.0);
    c.set("tuk", 2.0);
    c.set("dt", 0.02);
    const auto runs = rivora::testing::run_on_one_and_two_threads(c, dir);
    for (int k = 1; k <= 4; ++k)
        for (const char* field : {"MeanDiameter(mm)", "ElevationChange(m)", "Depth(m)"})
            ASSERT_EQ(read_field(runs.one, k, field), read_field(runs.two, k, field)) << field << " output " << k;
    const auto dz = read_field(runs.one, 4, "ElevationChange(m)");
    EXPECT_GT(*std::max_element(dz.begin(), dz.end()) - *std::min_element(dz.begin(), dz.end()), 1e-5);
}

// Layer errors of whole runs: too many layers at set-up, and a movable bed thinner than one layer, whose top
// layer the first bed update without a deposit uses up. The solver prints the lines and exits with status 1.
TEST(Graded, LayerErrorsEndTheRunWithTheirLines) {
    struct Case {
        const char* key;
        double value;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nm", 3,
         {" Error !", " The number of deposited layer exceeds maximum number 3 at i= 1 j= 1",
          " Please change the thickness of deposited layer or the maximum number of deposited layer."}},
        {"e_thick", 0.03,
         {" Number of deposited layer became zero at i= 1 j= 1",
          " Please change the thickness of deposited layer, thickness of movable bed layer or the maximum number of "
          "deposited layer."}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto spec = rivora::testing::short_case("graded", 4.0, 2.0);
        spec.set("ster", 0.0);
        if (std::string(c.key) == "nm")
            spec.set(c.key, static_cast<int>(c.value));
        else
            spec.set(c.key, c.value);
        casebuild::write_case(spec, dir.file("case.cgn"));
        const auto run = run_solver(dir.file("case.cgn"), dir.path().string());
        EXPECT_EQ(run.status, 1) << c.key;
        std::string expected;
        for (const auto& l : c.lines) expected += l + "\n";
        EXPECT_TRUE(run.out.ends_with(expected)) << run.out;
    }
}

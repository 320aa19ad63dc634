// Comparison of the outputs of two case files ("rivora-case compare", used by bench/run): the largest
// difference of each output field relative to its largest magnitude, NaN on one side, fields missing from
// the second file, different output counts and grids, and the tool's last line and status.
#include <cgnslib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "case/casebuild.hpp"
#include "casebuild/probe.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::read_text;
using rivora::testing::TempDir;

namespace {

using Fields = std::map<std::string, std::vector<double>>;

// A 3 x 2 cell channel (4 x 3 nodes) with one flow solution per entry of `outputs`.
std::filesystem::path case_with_outputs(const TempDir& dir, const std::string& name, const std::vector<Fields>& outputs,
                                        int nx = 3) {
    // Files of one test must differ in `name`, since both go into the same temporary folder.
    // Changing `nx` from 3 to 4 gives 5 x 3 nodes instead of 4 x 3, which the grid size test
    // relies on.
    const auto file = dir / name;
    cb::write_case(cb::preset("channel", cb::Options().set("nx", double(nx)).set("ny", 2.0)), file);
    // The builder writes no flow solutions here, so the finished file is reopened for modification
    // and the solutions are added to base 1, zone 1, the way a solver run would leave them.
    int fn = 0;
    EXPECT_EQ(cg_open(file.c_str(), CG_MODE_MODIFY, &fn), CG_OK);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        int sol = 0, field = 0;
        // Solutions are numbered from 1 in the order of `outputs`, which is why the tests speak of
        // output 1 for `outputs[0]`. `Vertex` places one value on each node.
        EXPECT_EQ(cg_sol_write(fn, 1, 1, ("FlowSolution" + std::to_string(k + 1)).c_str(), CGNS_ENUMV(Vertex), &sol),
                  CG_OK);
        // The library takes only a pointer and reads one value per node, so each vector must hold
        // (nx + 1) x 3 values: 12 for the default grid. Calls with another `nx` pass no outputs.
        for (const auto& [fname, values] : outputs[k])
            EXPECT_EQ(cg_field_write(fn, 1, 1, sol, CGNS_ENUMV(RealDouble), fname.c_str(), values.data(), &field), CG_OK);
    }
    // Closing completes the file on disk; the comparison opens it again by its path.
    cg_close(fn);
    return file;
}

// One value per node, the first index running fastest: three rows of four. The largest magnitude
// is 2, the divisor behind the relative differences expected below.
const std::vector<double> depth{1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1};
// Values of both signs with a largest magnitude of 0.5, so a difference of 1e-6 counts as 2e-6.
const std::vector<double> speed{0.5, 0.5, 0.5, 0.5, 0, 0, 0, 0, -0.5, -0.5, -0.5, -0.5};

// The reference points into `c.fields`, so `c` has to outlive it. An unknown name throws, which
// fails the test with the name in the message.
const cb::FieldDifference& field(const cb::OutputComparison& c, const std::string& name) {
    for (const auto& f : c.fields)
        if (f.field == name) return f;
    throw std::runtime_error("no field " + name);
}

}  // namespace

TEST(CompareOutputs, EqualFilesDifferByNothing) {
    TempDir dir;
    const std::vector<Fields> out{{{"Depth(m)", depth}, {"VelocityX", speed}}, {{"Depth(m)", depth}, {"VelocityX", speed}}};
    const auto c = cb::compare_outputs(case_with_outputs(dir, "a.cgn", out), case_with_outputs(dir, "b.cgn", out));
    EXPECT_EQ(c.outputs_a, 2);
    EXPECT_EQ(c.outputs_b, 2);
    ASSERT_EQ(c.fields.size(), 2u);
    // Exact zero is right here, because both files hold the same doubles and their differences
    // cancel without rounding.
    EXPECT_EQ(c.largest_relative, 0.0);
    EXPECT_EQ(field(c, "Depth(m)").scale, 2.0);
}

TEST(CompareOutputs, LargestDifferenceRelativeToTheFieldsLargestMagnitude) {
    TempDir dir;
    auto depth_b = depth, speed_b = speed;
    depth_b[0] += 1e-3;   // relative 5e-4 in output 2 (largest magnitude 2)
    speed_b[0] -= 1e-6;   // relative 2e-6 in output 1
    const auto c = cb::compare_outputs(
        case_with_outputs(dir, "a.cgn", {{{"Depth(m)", depth}, {"VelocityX", speed}}, {{"Depth(m)", depth}, {"VelocityX", speed}}}),
        case_with_outputs(dir, "b.cgn", {{{"Depth(m)", depth}, {"VelocityX", speed_b}}, {{"Depth(m)", depth_b}, {"VelocityX", speed}}}));
    // The tolerance covers rounding: 1 + 1e-3 has no exact binary form, so the stored difference
    // is slightly off 1e-3 before it is divided by 2.
    EXPECT_NEAR(field(c, "Depth(m)").relative, 5e-4, 1e-12);
    EXPECT_EQ(field(c, "Depth(m)").output, 2);
    EXPECT_NEAR(field(c, "VelocityX").relative, 2e-6, 1e-12);
    EXPECT_EQ(field(c, "VelocityX").output, 1);
    EXPECT_NEAR(c.largest_relative, 5e-4, 1e-12);
    // Depth wins with 5e-4 against 2e-6 for the velocity, and the output reported with it must be
    // the one where that difference occurs.
    EXPECT_EQ(c.worst_field, "Depth(m)");
    EXPECT_EQ(c.worst_output, 2);
    EXPECT_NE(cb::describe_comparison(c).find("largest relative difference: 5.0000e-04 (Depth(m), output 2)"),
              std::string::npos);
}

TEST(CompareOutputs, NanOnOneSideMissingFieldsAndFewerOutputs) {
    TempDir dir;
    auto depth_nan = depth;
    // Ordinary comparisons with NaN are false, so a plain running maximum would pass over this
    // node. The expected result is an infinite difference instead.
    depth_nan[3] = std::numeric_limits<double>::quiet_NaN();
    const auto c = cb::compare_outputs(
        case_with_outputs(dir, "a.cgn", {{{"Depth(m)", depth}, {"VelocityX", speed}}, {{"Depth(m)", depth}}}),
        case_with_outputs(dir, "b.cgn", {{{"Depth(m)", depth_nan}}}));
    EXPECT_EQ(c.outputs_a, 2);
    EXPECT_EQ(c.outputs_b, 1);
    EXPECT_TRUE(std::isinf(field(c, "Depth(m)").relative));
    // Output 1 has this field in the first file only. It is flagged rather than dropped from the
    // list.
    EXPECT_TRUE(field(c, "VelocityX").missing);
    EXPECT_TRUE(std::isinf(c.largest_relative));
    const auto text = cb::describe_comparison(c);
    EXPECT_NE(text.find("outputs 2 and 1 (the first 1 compared)"), std::string::npos);
    EXPECT_NE(text.find("missing from the second file"), std::string::npos);
}

TEST(CompareOutputs, GridsOfDifferentSizesAreRefused) {
    TempDir dir;
    // Neither file has outputs, so the exception can only come from the grids, 4 x 3 nodes against
    // 5 x 3.
    const auto a = case_with_outputs(dir, "a.cgn", {});
    const auto b = case_with_outputs(dir, "b.cgn", {}, 4);
    EXPECT_THROW(cb::compare_outputs(a, b), std::runtime_error);
    EXPECT_THROW(cb::compare_outputs(a, dir / "none.cgn"), std::runtime_error);
}

TEST(CompareOutputs, ToolPrintsTheTableAndTheLargestDifference) {
    TempDir dir;
    auto depth_b = depth;
    // The difference is 0.5 and the largest magnitude stays 2, hence the 2.5000e-01 expected in
    // the output.
    depth_b[0] = 1.5;
    const auto a = case_with_outputs(dir, "a.cgn", {{{"Depth(m)", depth}}});
    const auto b = case_with_outputs(dir, "b.cgn", {{{"Depth(m)", depth_b}}});
    const auto run = [&](const std::string& args) {
        const std::string cmd = std::string(RIVORA_CASE_EXE) + " compare " + args + " > " + (dir / "out.txt").string() +
                                " 2> " + (dir / "err.txt").string();
        const int rc = std::system(cmd.c_str());
        // `system` returns a wait status, not the exit code. A tool ended by a signal gives -1 and
        // so cannot pass for the expected status 1.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    // Status 0 although the files differ: it tells that the comparison was made, not that the
    // outputs agree.
    EXPECT_EQ(run(a.string() + " " + b.string()), 0);
    EXPECT_NE(read_text(dir / "out.txt").find("largest relative difference: 2.5000e-01 (Depth(m), output 1)"),
              std::string::npos);
    EXPECT_EQ(run(a.string() + " " + (dir / "none.cgn").string()), 1);
    // `rfind` with position 0 tests for a prefix, so the message must be the first thing on the
    // error stream.
    EXPECT_EQ(read_text(dir / "err.txt").rfind("rivora-case: cannot read", 0), 0u);
}

// Whole runs of the solver binary on small cases: what a user sees at the console, the exit
// status, and the outputs appended to the case file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_outputs;
using rivora::testing::run_command;
using rivora::testing::run_solver;
using rivora::testing::TempDir;

namespace {

const char* const banner = " Last updated 2015/3/31\n rivora_Breach_v1.0.exe\n";

// A short case whose bed evolution would start at once.
casebuild::CaseSpec short_case(const std::string& preset, double duration, double tuk) {
    auto c = rivora::testing::short_case(preset, duration, tuk);
    c.set("ster", 0.0);
    return c;
}

}  // namespace

TEST(Runs, EveryPresetRunsToItsEnd) {
    struct Case { const char* preset; casebuild::FileFormat format; };
    const Case cases[] = {{"channel", casebuild::FileFormat::adf},    {"bend", casebuild::FileFormat::adf},
                          {"breach", casebuild::FileFormat::adf},     {"confluence", casebuild::FileFormat::adf},
                          {"channel", casebuild::FileFormat::hdf5}};
    for (const auto& k : cases) {
        TempDir dir;
        auto c = short_case(k.preset, 20.0, 5.0);
        c.format = k.format;
        const auto file = dir.file("case.cgn");
        casebuild::write_case(c, file);
        const auto run = run_solver(file, dir.path().string());
        EXPECT_EQ(run.status, 0) << k.preset << "\n" << run.out;
        EXPECT_TRUE(run.out.starts_with(banner)) << k.preset;
        const auto o = read_outputs(file);
        EXPECT_EQ(o.times, (std::vector<double>{0, 5, 10, 15, 20})) << k.preset;
        EXPECT_EQ(o.solutions, 5) << k.preset;
        EXPECT_EQ(o.discharges.front(), c.discharge.front()) << k.preset;
        // every cell carries a grain size, so the Shields number is defined everywhere
        const auto dmm = rivora::testing::read_field(file, 5, "MeanDiameter(mm)");
        const auto shields = rivora::testing::read_field(file, 5, "Sheilds Number");
        const std::size_t inner = static_cast<std::size_t>(c.isize) + 1;  // node (1, 1)
        EXPECT_DOUBLE_EQ(dmm[inner], c.get_real("diam")) << k.preset;
        for (double s : shields) ASSERT_TRUE(std::isfinite(s)) << k.preset;
    }
}

TEST(Runs, ARerunReplacesTheResultsAndKeepsTheInput) {
    TempDir dir;
    auto c = short_case("channel", 10.0, 2.0);
    const auto file = dir.file("case.cgn");
    casebuild::write_case(c, file);
    const auto info = [&] {
        auto listing = casebuild::describe_case(file);
        return listing.substr(0, listing.find("outputs"));
    };
    const std::string before = info();
    ASSERT_EQ(run_solver(file, dir.path().string()).status, 0);
    ASSERT_EQ(run_solver(file, dir.path().string()).status, 0);
    EXPECT_EQ(read_outputs(file).solutions, 6);
    EXPECT_EQ(info(), before);
}

TEST(Runs, FileNameFromThePromptWithTwoArguments) {
    TempDir dir;
    auto c = short_case("channel", 4.0, 2.0);
    casebuild::write_case(c, dir.file("my case.cgn"));
    std::ofstream(dir.file("answer.txt")) << "'my case.cgn'\n";
    const auto prompted = run_command("OMP_NUM_THREADS=1 " RIVORA_BREACH_EXE " a b", dir.path().string(), "answer.txt");
    EXPECT_EQ(prompted.status, 0) << prompted.out;
    EXPECT_NE(prompted.out.find(" input filename: ?\n"), std::string::npos);
    const auto direct = run_solver(dir.file("my case.cgn"), dir.path().string());
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.out.find("input filename"), std::string::npos);
}

TEST(Runs, BrokenCasesStopWithStatusOne) {
    TempDir dir;
    std::ofstream(dir.file("text.cgn")) << "not a case file\n";
    auto missing = short_case("channel", 4.0, 2.0);
    missing.erase("lmax");
    casebuild::write_case(missing, dir.file("missing.cgn"));

    struct Case { std::string file; const char* message; };
    const Case cases[] = {{dir.file("text.cgn"), "cannot be opened"},
                          {dir.file("absent.cgn"), "cannot be opened"},
                          {dir.file("missing.cgn"), "Calculation condition \"lmax\" is missing from"}};
    for (const auto& k : cases) {
        const auto run = run_solver(k.file, dir.path().string());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(k.message), std::string::npos) << run.out;
    }
    EXPECT_EQ(read_outputs(dir.file("missing.cgn")).solutions, 0);
}

TEST(Runs, CaseConvertedByAnotherWriterRuns) {
    TempDir dir;
    auto c = short_case("breach", 4.0, 2.0);
    casebuild::write_case(c, dir.file("adf.cgn"));
    // the library's own converter rewrites the whole file as HDF5
    const auto conv = run_command("adf2hdf adf.cgn hdf.cgn", dir.path().string());
    if (conv.status != 0) GTEST_SKIP() << "adf2hdf not available: " << conv.out;
    const auto run = run_solver(dir.file("hdf.cgn"), dir.path().string());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_outputs(dir.file("hdf.cgn")).solutions, 3);
}

TEST(Runs, NaNLevelStopsTheRunAndKeepsTheResultsWritten) {
    for (auto format : {casebuild::FileFormat::adf, casebuild::FileFormat::hdf5}) {
        TempDir dir;
        auto c = short_case("channel", 20.0, 5.0);
        c.format = format;
        // passes the set-up checks and the initial surface (the last column), then poisons the flow
        c.roughness_cell[c.cell(c.nx(), 1)] = 1e200;
        casebuild::write_case(c, dir.file("case.cgn"));
        const auto run = run_solver(dir.file("case.cgn"), dir.path().string());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(" Calculation is failure! "), std::string::npos) << run.out;
        // the case file was closed: the first output (the initial state) is there and readable
        const auto o = read_outputs(dir.file("case.cgn"));
        ASSERT_GE(o.solutions, 1);
        EXPECT_EQ(o.times.front(), 0.0);
        EXPECT_EQ(rivora::testing::read_field(dir.file("case.cgn"), 1, "Depth(m)").size(),
                  static_cast<std::size_t>(c.isize * c.jsize));
    }
}

// The summary after the last step of the demonstration case: both budgets close and it says so.
TEST(Runs, SummaryOfTheDemoCaseClosesTheWaterAndSedimentBudgets) {
    TempDir dir;
    const auto file = dir.file("demo.cgn");
    casebuild::write_case(casebuild::from_toml_file(RIVORA_SOURCE_DIR "/examples/demo.toml"), file);
    const auto run = run_solver(file, dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto summary = run.out.find(" Run summary\n");
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_EQ(run.out.rfind("out  "), run.out.rfind("out  ", summary)) << "summary lines come after the output lines";
    // the percentage in brackets after "imbalance" on the line that starts with `label`
    const auto imbalance = [&](const std::string& label) {
        const auto at = run.out.find(label, summary);
        EXPECT_NE(at, std::string::npos) << label;
        const auto open = run.out.find("(", run.out.find("imbalance", at));
        return std::stod(run.out.substr(open + 1));
    };
    EXPECT_LT(std::abs(imbalance("   water budget:")), 0.5);
    EXPECT_LT(std::abs(imbalance("   sediment budget")), 1.0);
    EXPECT_NE(run.out.find("   breach: opened at 8"), std::string::npos) << run.out.substr(summary);
    // the land side's water is what came onto it less what left it and what the deposits took
    EXPECT_LT(std::abs(imbalance("   land side:")), 0.001);
    // the peak over every step is at least the largest discharge the breach record sampled at output steps
    std::ifstream record(dir.file("breach_record.csv"));
    std::string row;
    std::getline(record, row);  // header
    double sampled = 0.0;
    while (std::getline(record, row)) {
        std::size_t at = 0;
        for (int comma = 0; comma < 3; ++comma) at = row.find(',', at) + 1;
        sampled = std::max(sampled, std::stod(row.substr(at)));
    }
    const auto peak_at = run.out.find("to the land side ", summary);
    ASSERT_NE(peak_at, std::string::npos) << run.out.substr(summary);
    const double peak = std::stod(run.out.substr(peak_at + 17));
    EXPECT_GT(sampled, 1.0);
    EXPECT_GE(peak, sampled);
    EXPECT_LT(peak, 1.2 * sampled);
    EXPECT_NE(run.out.find("progress: 240.000 of 240.100 s"), std::string::npos);  // on standard error
}

// A case file that cannot grow (a full disk, here a file-size limit): every output step that fails prints one
// line with the library's message, the run goes on to its end, and the exit status 2 tells a caller.
TEST(Runs, OutputsTheCaseFileCannotTakeAreReportedAndEndTheRunWithStatusTwo) {
    TempDir dir;
    const auto file = dir.file("case.cgn");
    casebuild::write_case(short_case("channel", 10.0, 2.0), file);
    const auto limit_kb = std::filesystem::file_size(file) / 1024 + 2;
    const auto run = run_command("bash -c \"trap '' XFSZ; ulimit -f " + std::to_string(limit_kb) +
                                     "; OMP_NUM_THREADS=1 " RIVORA_BREACH_EXE " case.cgn\"",
                                 dir.path().string());
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find(" Output at "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("could not be written to the case file: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("output steps are missing from case.cgn: the case file could not take them"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" Run summary"), std::string::npos) << "the run went on to its end";
}

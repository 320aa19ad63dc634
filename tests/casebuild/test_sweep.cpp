// Scenario sweeps: one case per combination in the order of the sweep file, sweep files and folders that are
// refused before anything is written, and the summary table read back from what the runs left (status, breach
// record, the water-budget imbalance of a console log).
#include <gtest/gtest.h>

#include <cstring>

#include <fstream>

#include "case/breach_csv.hpp"
#include "case/casebuild.hpp"
#include "case/sweep.hpp"
#include "casebuild/probe.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::read_text;
using rivora::testing::TempDir;

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads the file. An existing file is replaced, which lets a test reuse one name; the folder
// must already exist, since a failed open goes unnoticed here.
void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// Sweeps override or add to these keys: dt appears here and in several sweeps, whereas a
// hydrograph comes only from the sweep.
const char* base = R"(preset = "channel"
[grid]
nx = 6
ny = 3
[conditions]
dt = 0.5
)";

// An empty result means nothing was thrown. Searching it for a non-empty message then fails, so a
// missing error fails the test just as a wrong one does.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The last key varies fastest: 2 ny by 3 dt by 1 time by 1 discharge gives 6 cases. Index 4 is 1 *
// 3 + 1, so it takes the second ny (4) and the second dt (0.25).
TEST(Sweep, OneCasePerCombinationFirstKeySlowest) {
    TempDir dir;
    write(dir / "base.toml", base);
    // The outer brackets list the values to try. A value that is itself an array therefore needs a
    // second pair, and time and discharge each count as one value here, not two.
    write(dir / "sweep.toml", R"([grid]
ny = [3, 4]
[conditions]
dt = [0.5, 0.25, 0.1]
[hydrograph]
time = [[0.0, 60.0]]
discharge = [[1.0, 2.0]]
)");
    const auto s = cb::write_sweep(dir / "base.toml", dir / "sweep.toml", dir / "out");
    EXPECT_EQ(s.keys, (std::vector<std::string>{"grid.ny", "conditions.dt", "hydrograph.time", "hydrograph.discharge"}));
    ASSERT_EQ(s.cases.size(), 6u);
    // Names count from 1 while the vector counts from 0.
    EXPECT_EQ(s.cases[4].name, "case_005");
    EXPECT_EQ(s.cases[4].values, (std::vector<std::string>{"4", "0.25", "[0.0, 60.0]", "[1.0, 2.0]"}));
    // Reading the case's own description back shows that the swept values reached it and not just
    // the list of cases.
    const auto built = cb::from_toml_file(dir / "out" / "case_005" / "case.toml");
    // jsize counts node lines, one more than the 4 cells of ny.
    EXPECT_EQ(built.jsize, 5);
    EXPECT_EQ(built.get_real("dt"), 0.25);
    EXPECT_EQ(built.discharge, (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(cb::testing::Probe(dir / "out" / "case_005" / "case.cgn").ok());
    const std::string list = read_text(dir / "out" / "cases.csv");
    EXPECT_EQ(list.substr(0, list.find('\n')), "case,grid.ny,conditions.dt,hydrograph.time,hydrograph.discharge");
    // Values that contain commas are quoted so that the row keeps five columns. The newlines on
    // both sides pin the whole row.
    EXPECT_NE(list.find("\ncase_005,4,0.25,\"[0.0, 60.0]\",\"[1.0, 2.0]\"\n"), std::string::npos) << list;
}

TEST(Sweep, RefusedSweepsWriteNothing) {
    struct Case {
        const char* sweep;
        bool out_exists;
        const char* message;
    };
    // In the third sweep the first combination is valid and only the second fails, so every
    // combination has to pass before the output folder is made. In the fourth both combinations
    // carry the refused key, and the message names the first.
    const Case cases[] = {
        {"[conditions]\ndt = 0.5\n", false, "\"conditions.dt\" must list the values to try"},
        {"[conditions]\ndt = []\n", false, "\"conditions.dt\" must list the values to try"},
        {"[conditions]\ndt = [0.5, -1.0]\n", false, "case_002 (conditions.dt = -1.0): "},
        {"[grid]\nnx = [6, 7]\nfloodplain = [1]\n", false, "case_001 (grid.nx = 6, grid.floodplain = 1): "},
        {"[conditions]\ndt = [0.5]\n", true, "already exists and is not an empty folder"},
        {"", false, "lists no values to sweep"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each sweep keeps the out folder of one from affecting the next.
        TempDir dir;
        write(dir / "base.toml", base);
        write(dir / "sweep.toml", c.sweep);
        if (c.out_exists) {
            std::filesystem::create_directory(dir / "out");
            write(dir / "out" / "keep.txt", "results of another sweep");
        }
        const std::string e = error_of([&] { cb::write_sweep(dir / "base.toml", dir / "sweep.toml", dir / "out"); });
        EXPECT_NE(e.find(c.message), std::string::npos) << c.sweep << "\n" << e;
        // Checked for both kinds of refusal: out must not appear where it was absent, and must
        // remain where it was present.
        EXPECT_EQ(std::filesystem::exists(dir / "out"), c.out_exists) << c.sweep;
        if (c.out_exists) {
            EXPECT_EQ(read_text(dir / "out" / "keep.txt"), "results of another sweep");
        }
    }
}

TEST(Sweep, SummaryReadsStatusBreachRecordAndTheWaterBudgetOfEachRun) {
    struct Run {
        const char* status;  // exit_status content, nullptr: not run
        const char* record;  // breach_record.csv rows, nullptr: none
        const char* log;     // run.log, nullptr: none
        const char* row;     // expected summary row after the case name and value
    };
    const char* header = "time_s,breached_cells,breach_width_m,breach_discharge_m3s,land_volume_m3\n";
    // Row by row: the log's opening time (8.300) wins over the first record row with breached
    // cells (10), which serves when the log has none. The peak is the largest discharge, 5.5, not
    // the last, 4.25. An imbalance counts only if it belongs to the water budget, on the same line
    // or below its heading, with or without a percent sign; the sediment's is passed over and the
    // column stays blank. A record without a breach gives zeros but no time, and a row of three
    // numbers blanks the figures while the status stays ok.
    const Run runs[] = {
        {"0", "0.000,0,0.000,0.0000,0.000\n10.000,3,15.000,5.5000,20.000\n20.000,4,15.000,4.2500,80.500\n",
         " Run summary\n   water budget: inflow 13659.5 m3, outflow 7620.83 m3, storage change 6022.08 m3, imbalance "
         "16.59 m3 (0.121 % of inflow)\n   sediment budget (solid volume): bedload in 14.97 m3, imbalance 8.5e-14 m3 "
         "(0.000 % of the 85.19 m3 brought in or eroded)\n   breach: opened at 8.300 s\n",
         "ok,8.300,5.5,80.5,0.121"},
        {"0", "0.000,0,0.000,0.0000,0.000\n10.000,3,15.000,5.5000,20.000\n",
         " water budget: inflow 2010.1 m3\n sediment budget: imbalance 0.2 % (not the water's)\n",
         "ok,10,5.5,20,"},
        {"0", "0.000,0,0.000,0.0000,0.000\n", " Water budget (m3)\n   inflow 10\n   imbalance  -0.031 % of inflow\n",
         "ok,,0,0,-0.031"},
        {"0", nullptr, " imbalance 3 % (no budget line before it)\n", "ok,,,,"},
        {"0", nullptr, " water budget: imbalance 0.5\n", "ok,,,,0.5"},
        {"1", "0.000,0,0.000,0.0000,0.000\n", " kekkai_wl is failure!\n", "failed 1,,0,0,"},
        {nullptr, nullptr, nullptr, "not run,,,,"},
        {"2", nullptr, nullptr, "outputs missing,,,,"},
        {"0", "0.000,0,0.000\n", nullptr, "ok (unreadable breach record),,,,"},
    };
    TempDir dir;
    std::string list = "case,conditions.alphaSta\n";
    int k = 0;
    for (const auto& r : runs) {
        const std::string name = "case_00" + std::to_string(++k);
        list += name + "," + std::to_string(k) + "\n";
        // The folder is made even for the run without any files, so "not run" follows from the
        // absent exit_status, not from an absent folder.
        std::filesystem::create_directory(dir / name);
        if (r.status) write(dir / name / "exit_status", std::string(r.status) + "\n");
        if (r.record) write(dir / name / "breach_record.csv", header + std::string(r.record));
        if (r.log) write(dir / name / "run.log", r.log);
    }
    write(dir / "cases.csv", list);
    const std::string table = cb::sweep_summary(dir.path());
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "case,conditions.alphaSta,status,breach_time_s,peak_breach_discharge_m3s,flooded_volume_m3,imbalance_pct");
    // Restarts the count because the summary must keep the order of cases.csv, which is the order
    // of runs.
    k = 0;
    for (const auto& r : runs) {
        ++k;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, "case_00" + std::to_string(k) + "," + std::to_string(k) + "," + r.row) << (r.log ? r.log : "");
    }
    EXPECT_NE(error_of([&] { cb::sweep_summary(dir / "nothing"); }).find("not a sweep folder"), std::string::npos);
}

TEST(Sweep, BreachRecordReaderNamesTheLineItCannotRead) {
    TempDir dir;
    const char* header = "time_s,breached_cells,breach_width_m,breach_discharge_m3s,land_volume_m3\n";
    struct Case {
        std::string text, message;
    };
    for (const auto& c : {Case{"time,cells\n", "is not a breach record"},
                          Case{std::string(header) + "0,0,0,0,0\n1,2,3,x,5\n", "line 3: expected five numbers"},
                          Case{std::string(header) + "0,0,0,0,0,7\n", "line 2: expected five numbers"}}) {
        write(dir / "r.csv", c.text);
        EXPECT_NE(error_of([&] { cb::read_breach_record(dir / "r.csv"); }).find(c.message), std::string::npos) << c.text;
    }
    write(dir / "r.csv", std::string(header) + "20.000,4,15.000,4.2500,80.500\n");
    const auto rows = cb::read_breach_record(dir / "r.csv");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].land_volume, 80.5);
    // The short header has no such column, and the field then reads as zero.
    EXPECT_EQ(rows[0].land_inflow, 0.0);
    // the record with the land side's totals
    const std::string land_header = std::string(header, std::strlen(header) - 1) +
                                    ",land_inflow_m3,land_edge_outflow_m3,land_bed_taken_m3,opening_width_m\n";
    // The short header loses its newline before the four extra names are joined on, which makes
    // one header line of nine columns. The sample values are exact in binary, so the comparisons
    // below can be exact.
    write(dir / "r.csv", land_header + "20.000,4,15.000,4.2500,80.500,90.000,8.250,1.250,20.000\n");
    const auto land = cb::read_breach_record(dir / "r.csv");
    ASSERT_EQ(land.size(), 1u);
    EXPECT_EQ(land[0].land_volume, 80.5);
    EXPECT_EQ(land[0].land_inflow, 90.0);
    EXPECT_EQ(land[0].land_edge_outflow, 8.25);
    EXPECT_EQ(land[0].land_bed_taken, 1.25);
    EXPECT_EQ(land[0].opening_width, 20.0);
    // The header decides how many numbers a row needs: the same five-number row was accepted above
    // under the short header.
    write(dir / "r.csv", land_header + "20.000,4,15.000,4.2500,80.500\n");
    EXPECT_NE(error_of([&] { cb::read_breach_record(dir / "r.csv"); }).find("line 2: expected nine numbers"),
              std::string::npos);
}

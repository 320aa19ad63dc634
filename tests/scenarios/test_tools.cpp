// What users do with a finished run without the GUI: the breach record beside the monitor files agrees with
// the case file, the CSV export holds the case file's values to the last bit, the VTK series opens in
// ParaView, the plots are written, and a sweep of four cases runs through scripts/run-batch into a summary
// table with a row per case.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "support/case_files.hpp"
#include "support/run_solver.hpp"

using namespace rivora;
using rivora::testing::read_field;
using rivora::testing::read_output_grid;
using rivora::testing::read_outputs;
using rivora::testing::run_command;
using rivora::testing::run_solver;
using rivora::testing::SmallBreach;
using rivora::testing::TempDir;

namespace {

// Splits each line at its commas with no support for quoting, so it fits tables whose cells hold
// no comma. Blank lines become empty rows, and a file that cannot be opened gives no rows at all,
// so callers check the row count, or use at(), before they index.
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
        // std::getline yields nothing after a final delimiter, so "a,b," would come out as two
        // cells. The extra empty cell keeps the column count right when the last value of a row is
        // blank.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// Binary mode keeps the bytes as they are on disk, which the PNG signature check needs. A file
// that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Held as a std::string so that the tests can append their arguments with +.
const std::string tool = RIVORA_CASE_EXE;

// One breach run shared by the tests of this file: the trigger fires at once, outputs every 10 s for 40 s.
class ToolsOnABreachRun : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The solver adds its results to case.cgn in
    // place, and the tests then read that same file, so no test may alter it. Whatever a test
    // writes into the folder stays there for the tests after it, so output names must not clash.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        casebuild::write_case(SmallBreach::spec(0.001, 40.0), dir_->file("case.cgn"));
        const auto run = run_solver(dir_->file("case.cgn"), dir_->path().string());
        ASSERT_EQ(run.status, 0) << run.out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string file(const std::string& name) { return dir_->file(name); }
    static std::string folder() { return dir_->path().string(); }
    static TempDir* dir_;
};
TempDir* ToolsOnABreachRun::dir_ = nullptr;

}  // namespace

// Recomputes the breach record from the fields of the case file. Row 0 is the header, so
// zero-based index k stands for output k + 1 in the case file and for row k + 1 of the table.
TEST_F(ToolsOnABreachRun, BreachRecordHasARowPerOutputAndCountsTheCellsTheCaseFileShowsOpen) {
    const auto o = read_outputs(file("case.cgn"));
    const auto rows = read_csv(file("breach_record.csv"));
    ASSERT_EQ(rows.size(), o.times.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time_s", "breached_cells", "breach_width_m", "breach_discharge_m3s",
                                                  "land_volume_m3", "land_inflow_m3", "land_edge_outflow_m3",
                                                  "land_bed_taken_m3", "opening_width_m"}));
    // "BankCell" at node (i, j) is the levee flag of cell (i, j): the levee of the first output less that of
    // output k are the cells the breach has opened
    const auto levee0 = read_field(file("case.cgn"), 1, "BankCell");
    for (std::size_t k = 0; k < o.times.size(); ++k) {
        ASSERT_EQ(rows[k + 1].size(), 9u);
        // the land water of each row: what came onto it, less what left over the edge and what the bed took
        const auto value = [&](int column) { return std::stod(rows[k + 1][column]); };
        // Columns 4 to 7 are land volume, inflow, edge outflow and bed loss. The volume is taken
        // relative to the first output, so water already on the land then does not count. In the
        // first row the left side is 0, so the three running totals must cancel there to within
        // 0.002 m3.
        EXPECT_NEAR(value(4) - std::stod(rows[1][4]), value(5) - value(6) - value(7), 0.002) << "output " << k + 1;
        // Exact equality: the printed time has to parse back to the very number stored in the case
        // file.
        EXPECT_EQ(std::stod(rows[k + 1][0]), o.times[k]);
        const auto levee = read_field(file("case.cgn"), static_cast<int>(k) + 1, "BankCell");
        int opened = 0;
        // Adds 1 for a node whose flag was 1 in the first output and is 0 now. The first output
        // compared with itself gives 0, so its row must report no breached cells.
        for (std::size_t n = 0; n < levee.size(); ++n) opened += levee0[n] == 1 && levee[n] == 0;
        EXPECT_EQ(std::stoi(rows[k + 1][1]), opened) << "output " << k + 1;
        // the opening along the levee holds every column cut through it, and is open wherever a cell is
        EXPECT_GE(value(8), value(2)) << "output " << k + 1;
        EXPECT_EQ(value(8) > 0, opened > 0) << "output " << k + 1;
    }
    // Without an opening the loop above could pass on zeros alone, so the last row must show that
    // a breach really formed.
    EXPECT_GT(std::stoi(rows.back()[1]), 0);
    EXPECT_GT(std::stod(rows.back()[3]), 0.0);  // water flows onto the land
    EXPECT_GT(std::stod(rows.back()[4]), 0.0);
}

// Runs the case in full while saving its state, then starts a second run from that state and
// compares the two records at 20 s. A record that counted from the moment of resuming would miss
// the cells already open.
TEST(Tools, BreachRecordOfARunResumedAfterTheBreachCountsTheCellsOpenedBefore) {
    TempDir dir;
    auto c = SmallBreach::spec(0.001, 40.0);
    c.set("write_flag", 1);
    c.set("n_tempfile", 0);
    c.set("outtime_tmp0", 15.0);
    // The folder is passed with its closing slash. The saved state is later read as tmp0.d
    // directly inside it, beside full/ and resumed/.
    c.set("tmp_pass", dir.path().string() + "/");
    // Both runs write a breach_record.csv, so each gets its own folder; in a shared one the second
    // would replace the first.
    std::filesystem::create_directories(dir / "full");
    std::filesystem::create_directories(dir / "resumed");
    casebuild::write_case(c, dir.file("full/case.cgn"));
    ASSERT_EQ(run_solver(dir.file("full/case.cgn"), dir.file("full")).status, 0);
    // The same spec is reused, so the two cases differ in nothing but these restart settings.
    c.set("write_flag", 0);
    c.set("read_flag", 1);
    c.set("tmp_readfile", dir.file("tmp0.d"));
    casebuild::write_case(c, dir.file("resumed/case.cgn"));
    const auto resumed = run_solver(dir.file("resumed/case.cgn"), dir.file("resumed"));
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    const auto full = read_csv(dir / "full" / "breach_record.csv"), again = read_csv(dir / "resumed" / "breach_record.csv");
    // the resumed run's first row (20 s, before its first step) shows the state the full run had then
    ASSERT_GE(full.size(), 4u);
    // The header and at least one output. For the full run, rows 1, 2 and 3 are 0, 10 and 20 s,
    // hence the index 3 below.
    ASSERT_GE(again.size(), 2u);
    ASSERT_EQ(again[1][0], "20.000");
    ASSERT_EQ(full[3][0], "20.000");
    // The breach must already be open at 20 s, otherwise the comparisons below would merely match
    // zeros.
    EXPECT_GT(std::stoi(full[3][1]), 0);
    // Cells are compared as text, so the two records must agree in each printed digit.
    EXPECT_EQ(again[1][1], full[3][1]);  // breached cells
    EXPECT_EQ(again[1][2], full[3][2]);  // width
    EXPECT_EQ(again[1][4], full[3][4]);  // land-side water
}

// Compares each exported field, coordinate and time with the case file, then checks that unusable
// arguments are refused. The first export has to run before out/ is created, so no other test of
// this suite may create that folder.
TEST_F(ToolsOnABreachRun, CsvExportHoldsTheCaseFileValues) {
    const auto r = run_command(tool + " export case.cgn --all --format csv --output out/csv", folder());
    ASSERT_NE(r.status, 0) << "the folder out/ does not exist yet: " << r.out;
    EXPECT_NE(r.out.find("the folder out does not exist"), std::string::npos) << r.out;
    std::filesystem::create_directory(dir_->path() / "out");
    const auto ok = run_command(tool + " export case.cgn --all --format csv --output out/csv", folder());
    ASSERT_EQ(ok.status, 0) << ok.out;
    const auto o = read_outputs(file("case.cgn"));
    ASSERT_EQ(o.solutions, 5);
    for (int k = 1; k <= o.solutions; ++k) {
        // The output number is padded to three digits and appended to the name given, so output 1
        // is csv_001.csv.
        const auto rows = read_csv(dir_->path() / "out" / fmt::format("csv_{:03}.csv", k));
        const auto& head = rows.at(0);
        // Five leading columns (i, j, x, y, time) and eleven fields. The names in the header serve
        // below to look up the fields in the case file.
        ASSERT_EQ(head.size(), 5u + 11u);
        EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 5),
                  (std::vector<std::string>{"i", "j", "x", "y", "time"}));
        const auto grid = read_output_grid(file("case.cgn"), k);
        ASSERT_EQ(rows.size(), grid.x.size() + 1);
        for (std::size_t c = 5; c < head.size(); ++c) {
            const auto field = read_field(file("case.cgn"), k, head[c]);
            // Exact comparison with no tolerance: the export must print enough digits for the text
            // to parse back to the same double. Node n is in row n + 1, after the header.
            for (std::size_t n = 0; n < field.size(); ++n) ASSERT_EQ(std::stod(rows[n + 1][c]), field[n]) << head[c] << " node " << n;
        }
        for (std::size_t n = 0; n < grid.x.size(); ++n) {
            ASSERT_EQ(std::stod(rows[n + 1][2]), grid.x[n]);
            ASSERT_EQ(std::stod(rows[n + 1][3]), grid.y[n]);
            // The time is repeated in each row. Outputs count from 1 but the vector from 0, so
            // output 3 is times[2].
            ASSERT_EQ(std::stod(rows[n + 1][4]), o.times[k - 1]);
        }
        EXPECT_EQ(rows[1][0] + "," + rows[1][1], "1,1");
        EXPECT_EQ(rows[2][0] + "," + rows[2][1], "2,1");  // first index fastest, as in the case file
    }
    struct Bad {
        std::string args, message;
    };
    // An output number beyond either end of the range, neither --step nor --all, both together,
    // and an unknown format. Each must exit with 1 and name its cause.
    for (const Bad& b : {Bad{"--step 6 --format csv", "has no output 6: it holds outputs 1 to 5"},
                         Bad{"--step 0 --format csv", "--step"}, Bad{"--format csv", "--step K or --all"},
                         Bad{"--step 1 --all --format csv", "excludes"}, Bad{"--step 1 --format xls", "xls"}}) {
        const auto bad = run_command(tool + " export case.cgn " + b.args, folder());
        EXPECT_EQ(bad.status, 1) << b.args;
        EXPECT_NE(bad.out.find(b.message), std::string::npos) << b.args << ": " << bad.out;
    }
}

TEST_F(ToolsOnABreachRun, VtkSeriesOpensInParaView) {
    std::filesystem::create_directories(dir_->path() / "vtk");
    const auto r = run_command(tool + " export case.cgn --all --format vtk --output vtk/run", folder());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string pvd = read_text(dir_->path() / "vtk" / "run.pvd");
    // Output 3, for example, needs timestep="20" and file="run_003.vts". The file name carries no
    // folder, so the series can be moved together with its pieces.
    for (int k = 1; k <= 5; ++k)
        EXPECT_NE(pvd.find(fmt::format("timestep=\"{}\" part=\"0\" file=\"run_{:03}.vts\"", 10 * (k - 1), k)),
                  std::string::npos)
            << pvd;
    // The index has been checked by now; what follows needs ParaView itself, and the skip ends the
    // test here.
    if (!std::filesystem::exists("/usr/bin/pvpython")) GTEST_SKIP() << "ParaView (pvpython) is not installed";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the script is run.
    std::ofstream(dir_->file("check_vtk.py")) << R"(import sys
from paraview.simple import PVDReader, servermanager
r = PVDReader(FileName=sys.argv[1])
r.UpdatePipelineInformation()
print('times', ' '.join('%g' % t for t in r.TimestepValues))
r.UpdatePipeline(r.TimestepValues[-1])
g = servermanager.Fetch(r)
pd = g.GetPointData()
print('points', g.GetNumberOfPoints())
print('arrays', '|'.join(sorted(pd.GetArrayName(k) for k in range(pd.GetNumberOfArrays()))))
print('depth', '%.6f %.6f' % pd.GetArray('Depth(m)').GetRange())
)";
    const auto pv = run_command("/usr/bin/pvpython check_vtk.py vtk/run.pvd", folder());
    ASSERT_EQ(pv.status, 0) << pv.out;
    EXPECT_NE(pv.out.find("times 0 10 20 30 40\n"), std::string::npos) << pv.out;
    // Nodes outnumber cells by one in each direction; across the flow the cells of channel, levee
    // and floodplain add up first.
    EXPECT_NE(pv.out.find(fmt::format("points {}\n", (SmallBreach::nx + 1) * (SmallBreach::channel_ny +
                                                                               SmallBreach::levee_ny +
                                                                               SmallBreach::floodplain_ny + 1))),
              std::string::npos)
        << pv.out;
    // The script sorts the names, so the order in the file does not matter. The spelling "Sheilds"
    // is part of the array name and has to match as it stands.
    EXPECT_NE(pv.out.find("arrays BankCell|Depth(m)|Elevation(m)|ElevationChange(m)|MeanDiameter(mm)|Sheilds "
                          "Number|SuspendedSedimentConcentration|Velocity|VelocityX|VelocityY|Vorticity(s-1)|"
                          "WaterSurfaceElevation(m)"),
              std::string::npos)
        << pv.out;
}

TEST_F(ToolsOnABreachRun, PlotsAreWrittenAsPngAndBadRequestsAreRefused) {
    struct Plot {
        std::string args;
        int status;
        std::string message;
    };
    // The arguments pass through a shell, so parentheses in a field name are quoted or escaped.
    // The refused requests all name x.png, which lets one check at the end cover them.
    const Plot plots[] = {
        {"--step 3 --field \"Depth(m)\" --dry 0.02 --png depth.png", 0, "wrote depth.png"},
        {"--field ElevationChange\\(m\\) --png change.png", 0, "wrote change.png"},
        {"--series breach --png breach.png", 0, "wrote breach.png"},
        {"--field Depth --png x.png", 1, "has no field \"Depth\"; it holds \"VelocityX\""},
        {"--step 9 --field \"Depth(m)\" --png x.png", 1, "has no output 9"},
        {"--series breach --record missing.csv --png x.png", 1, "cannot read the breach record missing.csv"},
        {"--png x.png", 1, "--field NAME or --series breach"},
        {"--field \"Depth(m)\" --min 2 --max 1 --png x.png", 1, "--min 2 must be below --max 1"},
    };
    for (const auto& p : plots) {
        const auto r = run_command(tool + " plot case.cgn " + p.args, folder());
        EXPECT_EQ(r.status, p.status) << p.args << ": " << r.out;
        EXPECT_NE(r.out.find(p.message), std::string::npos) << p.args << ": " << r.out;
    }
    for (const char* png : {"depth.png", "change.png", "breach.png"}) {
        const std::string bytes = read_text(dir_->path() / png);
        ASSERT_GT(bytes.size(), 1000u) << png;
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset
        // 1. The size check before it also keeps substr from throwing on an empty file.
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "x.png"));
}

// Goes through the whole chain: the tool expands base and sweep files into case folders, the
// script runs them, and the summary is read back and compared with the combinations expected.
TEST(Tools, SweepOfFourCasesRunsThroughRunBatchIntoASummaryRowPerCase) {
    TempDir dir;
    std::ofstream(dir.file("base.toml")) << R"(preset = "breach"
[grid]
nx = 30
length = 150.0
channel_ny = 6
channel_width = 12.0
levee_ny = 3
levee_width = 6.0
floodplain_ny = 6
floodplain_width = 12.0
discharge = 5.0
peak_discharge = 40.0
rise_time = 10.0
duration = 30.0
[conditions]
tuk = 10.0
dt = 0.1
ster = 0.0
alphaSta = 80.0
)";
    // Two lists of two values are combined with each other, which makes the four cases.
    std::ofstream(dir.file("sweep.toml")) << R"([grid]
trigger_height = [0.001, 0.1]
[conditions]
alphaSta = [40.0, 80.0]
)";
    const auto sweep = run_command(tool + " sweep base.toml sweep.toml batch", dir.path().string());
    ASSERT_EQ(sweep.status, 0) << sweep.out;
    // Set in front of the command, these variables apply to that command alone and point the
    // script at the executables of this build.
    const std::string env = "RIVORA_BREACH=" RIVORA_BREACH_EXE " RIVORA_CASE=" RIVORA_CASE_EXE " ";
    const auto run = run_command(env + RIVORA_SOURCE_DIR "/scripts/run-batch batch -j 2", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto rows = read_csv(dir.path() / "batch" / "summary.csv");
    ASSERT_EQ(rows.size(), 5u) << run.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"case", "grid.trigger_height", "conditions.alphaSta", "status",
                                                  "breach_time_s", "peak_breach_discharge_m3s", "flooded_volume_m3",
                                                  "imbalance_pct"}));
    // The first key varies slowest: case_002 is 0.001 with 80.0, case_003 is 0.1 with 40.0. They
    // are compared as text, so "40.0" must keep its decimal.
    const std::vector<std::vector<std::string>> combos{{"0.001", "40.0"}, {"0.001", "80.0"}, {"0.1", "40.0"}, {"0.1", "80.0"}};
    for (int k = 1; k <= 4; ++k) {
        const auto& r = rows[k];
        ASSERT_EQ(r.size(), 8u) << run.out;
        EXPECT_EQ(r[0], fmt::format("case_{:03}", k));
        EXPECT_EQ(std::vector<std::string>(r.begin() + 1, r.begin() + 3), combos[k - 1]);
        EXPECT_EQ(r[3], "ok");
        // Asserted first because std::stod throws on an empty cell.
        ASSERT_FALSE(r[7].empty()) << "the water budget of the run summary: " << run.out;
        EXPECT_LT(std::abs(std::stod(r[7])), 0.5);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "batch" / r[0] / "breach_record.csv"));
    }
    // a trigger just above the dry crest opens the breach in the first step (the run summary gives the time);
    // water flows onto the land side
    for (int k : {1, 2}) {
        // With dt = 0.1 the first step ends at 0.1 s, printed with three decimals. Rows 1 and 2
        // are the cases with the 0.001 trigger; the 0.1 cases are not held to this.
        EXPECT_EQ(rows[k][4], "0.100") << run.out;  // the first step after "ster" = 0
        EXPECT_GT(std::stod(rows[k][5]), 0.0);
        EXPECT_GT(std::stod(rows[k][6]), 0.0);
    }
}

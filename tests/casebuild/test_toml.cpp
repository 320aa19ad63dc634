// TOML descriptions and typed conditions: overrides land in the case and in the file, wrong
// keys and types are reported naming them, and the case check finds inconsistent cases.
// Keys: dt, lmax, tmp_pass, tsRate_j, j_conf, radozuv_erosion and the tables and attributes.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casebuild/probe.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::Probe;
using rivora::testing::TempDir;

namespace {

// Passes only if f throws a std::runtime_error whose text contains the message; the rest of the
// text is free. An exception of another type is not caught here and fails the calling test.
void expect_error(const std::function<void()>& f, const std::string& message) {
    try {
        f();
        // Records the failure without leaving the caller, so a loop over a table still tries its
        // remaining rows.
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << "got: " << e.what();
    }
}

// Looks through the findings of the check for an error containing the message. Findings not marked
// as errors are passed over, even when their text matches.
bool reports(const cb::CaseSpec& c, const std::string& message) {
    for (const auto& p : cb::check(c))
        if (p.error && p.text.find(message) != std::string::npos) return true;
    return false;
}

}  // namespace

// Follows one description through three stages: the case in memory, the written file read back
// with Probe, and a second round of overrides on the same case.
TEST(TomlCase, OverridesApplyToTheCaseAndTheFile) {
    TempDir dir;
    auto c = cb::from_toml(R"(
        preset = "confluence"
        format = "hdf5"
        [grid]
        nx = 30
        trib_nx = 4
        [conditions]
        dt = 0.02
        lmax = 12
        tuk = 30         # a whole number for a real key
        tmp_pass = "hs_"
        [hydrograph]
        time = [0, 60, 120]
        discharge = [10, 25, 25]
        [tributary]
        discharge = [2, 4, 4]
        [attributes]
        Fix_movable = 1
        roughness_cell = 0.025
    )");
    EXPECT_EQ(c.format, cb::FileFormat::hdf5);
    EXPECT_EQ(c.nx(), 30);
    EXPECT_DOUBLE_EQ(c.get_real("dt"), 0.02);
    EXPECT_EQ(c.get_int("lmax"), 12);
    EXPECT_DOUBLE_EQ(c.get_real("tuk"), 30.0);
    EXPECT_EQ(c.get_text("tmp_pass"), "hs_");
    EXPECT_EQ(c.time, (std::vector<double>{0, 60, 120}));
    EXPECT_EQ(c.discharge, (std::vector<double>{10, 25, 25}));
    ASSERT_TRUE(c.tributary.has_value());
    EXPECT_EQ(c.tributary->value, (std::vector<double>{2, 4, 4}));
    // [tributary] gives no times of its own, so its table takes those of [hydrograph]: 0, 60 and
    // 120.
    EXPECT_EQ(c.tributary->param, c.time);
    // A single number under [attributes] fills the whole array, here 1 for every cell.
    EXPECT_TRUE(std::all_of(c.fix_movable.begin(), c.fix_movable.end(), [](int v) { return v == 1; }));
    EXPECT_TRUE(std::all_of(c.roughness_cell.begin(), c.roughness_cell.end(), [](double v) { return v == 0.025; }));

    cb::write_case(c, dir / "c.cgn");
    Probe p(dir / "c.cgn");
    // The storage is asked of the file itself, which shows that the "format" key reached the
    // writer.
    EXPECT_EQ(p.file_type(), CG_FILE_HDF5);
    EXPECT_EQ(p.array("/Ovra/CalculationConditions/dt", "Value")->values, std::vector<double>{0.02});
    // The tributary values are stored as array "Value" of the node "discharge_t".
    EXPECT_EQ(p.array("/Ovra/CalculationConditions/discharge_t", "Value")->values, (std::vector<double>{2, 4, 4}));

    // Overrides on a finished case replace what they name: the storage goes from hdf5 to adf and
    // dt from 0.02 to 0.5.
    cb::apply_overrides(c, "format = \"adf\"\n[conditions]\ndt = 0.5\n[mixture]\nparam = [1, 2]\nvalue = [0, 100]\n");
    EXPECT_EQ(c.format, cb::FileFormat::adf);
    EXPECT_DOUBLE_EQ(c.get_real("dt"), 0.5);
    // Ends the test if the table is absent, because the next line dereferences the optional.
    ASSERT_TRUE(c.mixture.has_value());
    EXPECT_EQ(c.mixture->value, (std::vector<double>{0, 100}));
}

// The description gives only the bare name "nodes.csv", while the file lies in the temporary
// folder. The name must therefore be resolved against the folder of the description, not the
// working directory.
TEST(TomlCase, CsvFileIsFoundBesideTheDescription) {
    TempDir dir;
    // The first two columns are i and j, the third is x: row "2,2,4,3,1" gives node (2, 2) the x
    // of 4 checked below. The temporary streams close at the end of their statements, so both
    // files are complete before they are read.
    std::ofstream(dir / "nodes.csv") << "1,1,0,0,1\n2,1,4,0,1\n1,2,0,3,1\n2,2,4,3,1\n";
    std::ofstream(dir / "case.toml") << "preset = \"csv\"\n[grid]\nfile = \"nodes.csv\"\n";
    const auto c = cb::from_toml_file(dir / "case.toml");
    EXPECT_EQ(c.isize, 2);
    EXPECT_EQ(c.x[c.node(2, 2)], 4.0);
}

TEST(TomlCase, WrongKeysAndTypesAreReportedByName) {
    struct Bad {
        const char* toml;
        const char* message;
    };
    // The expected texts are fragments of the messages. The [[ranges]] rows rely on the channel's
    // default 60 x 10 cells, which make 61 x 11 nodes: i = [55, 61] runs past cell 60 for
    // "roughness_cell", while i = [1, 61] is valid for the node attribute "Elevation", where only
    // the reversed j = [3, 2] is refused. Tables are counted from 1 in the messages.
    const Bad bad[] = {
        {"[conditions]\ndt = 0.1", "needs preset"},
        {"preset = \"lake\"", "unknown preset \"lake\""},
        {"preset = \"channel\"\nsize = 3", "unknown key \"size\""},
        {"preset = \"channel\"\nformat = \"netcdf\"", "\"format\" must be \"adf\" or \"hdf5\""},
        {"preset = \"channel\"\n[grid]\nwidthh = 3", "unknown option \"widthh\""},
        {"preset = \"channel\"\n[grid]\nny = 2.5", "option \"ny\""},
        {"preset = \"channel\"\n[conditions]\ndtt = 0.1", "unknown condition key \"dtt\""},
        {"preset = \"channel\"\n[conditions]\nlmax = 10.5", "condition \"lmax\" is an integer, got a real"},
        {"preset = \"channel\"\n[conditions]\nlmax = \"ten\"", "condition \"lmax\" is an integer, got text"},
        {"preset = \"channel\"\n[conditions]\ndt = \"fast\"", "condition \"dt\" is a real, got text"},
        {"preset = \"channel\"\n[conditions]\ntmp_pass = 3", "condition \"tmp_pass\" is text, got an integer"},
        {"preset = \"channel\"\n[conditions]\njrep = true", "condition \"jrep\" must be a number or text"},
        {"preset = \"channel\"\n[conditions]\ntsRate_j = 3000000000", "does not fit in a 32-bit integer"},
        {"preset = \"channel\"\n[hydrograph]\ntime = [0, 10, 20]", "time has 3 values, discharge 2"},
        {"preset = \"channel\"\n[hydrograph]\ntime = [0, \"x\"]", "[hydrograph] time must be a non-empty list of numbers"},
        {"preset = \"channel\"\n[hydrograph]\nlevel = [0]", "unknown key \"level\" in [hydrograph]"},
        {"preset = \"confluence\"\n[hydrograph]\ntime = [0, 1, 2]\ndischarge = [1, 2, 3]",
         "give [tributary] discharge with 3 values"},
        {"preset = \"channel\"\n[attributes]\nObstacle = 0.5", "attribute \"Obstacle\" is an integer attribute"},
        {"preset = \"channel\"\n[attributes]\nroughness = 0.02", "unknown attribute \"roughness\""},
        {"preset = \"channel\"\n[conditions\ndt = 1", "cannot read the case description"},
        {"preset = \"channel\"\nranges = 3", "ranges must be an array of tables"},
        {"preset = \"channel\"\n[[ranges]]\ni = [1, 2]", "[[ranges]] 1 needs attribute = \"<name>\""},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"roughness\"\ni = [1, 2]\nj = [1, 2]\nvalue = 0.05",
         "[[ranges]] 1: unknown attribute \"roughness\""},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"Obstacle\"\ni = [1, 2]\nj = [1, 2]\nvalue = 1\n"
         "[[ranges]]\nattribute = \"roughness_cell\"\ni = [55, 61]\nj = [1, 2]\nvalue = 0.05",
         "[[ranges]] 2 (\"roughness_cell\"): i = [55, 61] is not a range within the cells 1..60"},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"Elevation\"\ni = [1, 61]\nj = [3, 2]\nvalue = 1.0",
         "j = [3, 2] is not a range within the nodes 1..11"},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"Obstacle\"\ni = [1, 2]\nj = 1\nvalue = 1",
         "j must be [first, last], two whole numbers"},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"Obstacle\"\ni = [1, 2]\nj = [1, 1]\nvalue = 0.5",
         "\"Obstacle\" is an integer attribute: value must be a whole number"},
        {"preset = \"channel\"\n[[ranges]]\nattribute = \"Obstacle\"\ni = [1, 2]\nj = [1, 1]\nvalue = 1\nk = 2",
         "unknown key \"k\" in [[ranges]] 1"},
    };
    for (const auto& b : bad) expect_error([&] { cb::from_toml(b.toml); }, b.message);
    auto c = cb::preset("channel");
    // "preset" is required by from_toml but unknown to apply_overrides, so a finished case cannot
    // be switched to another preset.
    expect_error([&] { cb::apply_overrides(c, "preset = \"bend\""); }, "unknown key \"preset\"");
    expect_error([&] { cb::from_toml_file("/nonexistent/case.toml"); }, "cannot read /nonexistent/case.toml");
}

// [[ranges]] set an attribute over a box of cells (of nodes for "Elevation"), in the order given, after
// [attributes]; the cells outside keep their values.
TEST(TomlCase, RangesSetAttributesOverBoxesOfCells) {
    // Both ends of i0..i1 and j0..j1 belong to the box, and counting starts at 1. The value is
    // kept as text and pasted unquoted, so "1" reaches the parser as an integer for "Obstacle" and
    // "5.0" as a real for "Elevation".
    struct Range {
        const char* attribute;
        int i0, i1, j0, j1;
        const char* value;
    };
    // The first two boxes share cell (20, 4), which shows that the later table wins.
    const Range ranges[] = {{"roughness_cell", 10, 20, 2, 4, "0.06"},
                            {"roughness_cell", 20, 25, 4, 4, "0.08"},
                            {"Obstacle", 30, 30, 1, 10, "1"},
                            {"Elevation", 1, 1, 1, 11, "5.0"}};
    std::string toml = "preset = \"channel\"\n[attributes]\nroughness_cell = 0.03\n";
    for (const Range& r : ranges)
        toml += fmt::format("[[ranges]]\nattribute = \"{}\"\ni = [{}, {}]\nj = [{}, {}]\nvalue = {}\n", r.attribute, r.i0,
                            r.i1, r.j0, r.j1, r.value);
    const auto c = cb::from_toml(toml);
    // The box at i = 30 over j = 1..10 is meant to span the full width, so the size is settled
    // before the cells are compared.
    ASSERT_EQ(c.nx(), 60);
    ASSERT_EQ(c.ny(), 10);
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            // The box applied last is tested first. With j = 4, cell 19 gives 0.06, cell 20 gives
            // 0.08 and cell 26 keeps the 0.03 of [attributes].
            const double want = (i >= 20 && i <= 25 && j == 4) ? 0.08 : (i >= 10 && i <= 20 && j >= 2 && j <= 4) ? 0.06 : 0.03;
            ASSERT_EQ(c.roughness_cell[c.cell(i, j)], want) << i << "," << j;
            ASSERT_EQ(c.obstacle[c.cell(i, j)], i == 30 ? 1 : 0) << i << "," << j;
        }
    // Elevation belongs to nodes, so j runs to jsize = 11, one more than the cells. The box is one
    // node wide, and column 2 must not have taken its value.
    for (int j = 1; j <= c.jsize; ++j) {
        EXPECT_EQ(c.elevation[c.node(1, j)], 5.0);
        EXPECT_NE(c.elevation[c.node(2, j)], 5.0);
    }
}

TEST(TomlCase, SetChecksKeyAndType) {
    cb::CaseSpec c;
    c.set("dt", 1);  // whole numbers are accepted for real keys
    // std::get<double> throws if the variant holds an integer, so this line also proves that set
    // converted the 1 to a real.
    EXPECT_EQ(std::get<double>(c.get("dt")), 1.0);
    c.set("i_hanran", int64_t{42});
    EXPECT_EQ(c.get_int("i_hanran"), 42);
    // Conversion goes one way only: a whole number may become a real, but a real does not become
    // an integer, nor a number a text.
    expect_error([&] { c.set("lmax", 0.5); }, "condition \"lmax\" is an integer");
    expect_error([&] { c.set("tmp_pass", 1); }, "condition \"tmp_pass\" is text");
    expect_error([&] { c.set("nosuchkey", 1); }, "unknown condition key \"nosuchkey\"");
    // Reading is as strict as setting: an integer key is not handed out as a real.
    expect_error([&] { c.get_real("lmax"); }, "not a real");
    // A removed key is reported differently from a misspelt one, which is "unknown".
    c.erase("dt");
    EXPECT_FALSE(c.has("dt"));
    expect_error([&] { c.get("dt"); }, "\"dt\" has been removed");
    // Each default must be a listed key and the counts must agree, so with distinct keys neither
    // list can hold one that the other lacks.
    for (const auto& [key, value] : cb::condition_defaults()) EXPECT_GE(cb::key_index(key), 0) << key;
    EXPECT_EQ(cb::condition_defaults().size(), rivora::casefile::condition_keys.size());
}

TEST(TomlCase, CheckFindsInconsistentCases) {
    struct Case {
        std::function<void(cb::CaseSpec&)> change;
        const char* message;
    };
    // The rows rely on the 8 x 3 cells chosen below. Cells are stored with i running fastest, so
    // index 3 is cell (4, 1), and an attribute has 24 values, leaving 23 after pop_back.
    const Case cases[] = {
        {[](cb::CaseSpec& c) { c.roughness_cell[3] = 0.0; }, "\"roughness_cell\" of cell (4, 1)"},
        {[](cb::CaseSpec& c) { c.shitei_cell[0] = c.shitei_cell[1] = 1; }, "2 cells have \"Shitei_cell\" = 1"},
        {[](cb::CaseSpec& c) { c.set("j_conf", 2); }, "needs a tributary table"},
        {[](cb::CaseSpec& c) {
             c.set("j_conf", 2);
             c.tributary = cb::Table{{0}, {1}};
         },
         "\"discharge_t\" has 1 rows, the hydrograph 2"},
        {[](cb::CaseSpec& c) {
             c.set("j_conf", 3);
             c.tributary = cb::Table{c.time, c.discharge};
             c.set("j_m1", 1);
             c.set("j_m2", 99);
             c.set("i_t1", 1);
             c.set("i_t2", 3);
             c.set("j_t1", 1);
             c.set("j_t2", 2);
         },
         "\"j_m2\" = 99 lies outside the grid"},
        {[](cb::CaseSpec& c) { c.set("j_mix", 1); }, "needs a \"mixfile\" table"},
        {[](cb::CaseSpec& c) { c.set("j_bank", 3); }, "\"j_bank\" must be 0, 1 or 2"},
        {[](cb::CaseSpec& c) { c.set("j_bank", 2), c.set("i_erosion_end", -1); }, "\"i_erosion_end\" must not be negative"},
        {[](cb::CaseSpec& c) { c.set("j_bank", 1), c.set("j_smooth", 1), c.set("i_smooth", 4); },
         "\"i_smooth\" = 4 must lie in 1..3"},
        {[](cb::CaseSpec& c) { c.time = {0, 20, 10}; c.discharge = {1, 1, 1}; }, "times must not decrease"},
        {[](cb::CaseSpec& c) { c.vegetation.pop_back(); }, "attribute \"vegetation\" has 23 values"},
        {[](cb::CaseSpec& c) { c.erase("alh"); }, "condition \"alh\" is missing"},
    };
    // Every row starts from a new case without findings, so changes do not add up and the reported
    // message must come from the row's own change.
    for (const auto& k : cases) {
        auto c = cb::preset("channel", cb::Options{}.set("nx", 8).set("ny", 3));
        ASSERT_TRUE(cb::check(c).empty());
        k.change(c);
        EXPECT_TRUE(reports(c, k.message)) << k.message;
    }
    // Tested on the breach preset, where lowering kekkai_wl to 0.0 must bring it into conflict
    // with the bed.
    auto breach = cb::preset("breach");
    breach.set("kekkai_wl", 0.0);
    EXPECT_TRUE(reports(breach, "is not above the bed"));
}

// Reading a whole case: conditions in order with their conditional reads, grid, attributes,
// tables and roughness, and every stop that names what the user has to fix.
#include <cgnslib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "casefile/condition_keys.hpp"
#include "casefile/cf.hpp"
#include "casefile/condition_reader.hpp"
#include "support/case_files.hpp"

using namespace rivora;
using rivora::testing::set_up;
using rivora::testing::small_channel;
using rivora::testing::stop_lines;
using rivora::testing::TempDir;

namespace {

// One row of the stop table: `change` is applied to a fresh small channel and `lines` is the whole
// list of lines the stop must then give. An empty list means the changed case must be accepted,
// which is how the rows for values that are not read or that sit on a valid limit are written.
struct StopCase {
    const char* name;
    std::function<void(casebuild::CaseSpec&)> change;
    // exact lines; a line "~a*b" must only contain the fragments a and b in this order
    std::vector<std::string> lines;
};

// Compares the stop lines one by one, exactly or by fragments. The ASSERT macros return from this
// function only, so a mismatch ends the comparison of this case while the caller's loop goes on to
// its next case.
void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* name) {
    // The sizes must agree before the loop, since got[k] is indexed by the positions of `want`.
    // When they differ, the message shows the first line received, or "no stop" when the case was
    // accepted.
    ASSERT_EQ(got.size(), want.size()) << name << ": " << (got.empty() ? "no stop" : got.front());
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (want[k].starts_with('~')) {
            // `from` starts at 1 to step over the '~', and `at` carries the last match forward so
            // that a fragment cannot match before the one preceding it. For "~a*b", the first pass
            // takes "a" (from 1, star 2), the second takes "b" (from 3, star 4, the size), and
            // from = 5 ends the loop.
            std::size_t at = 0, from = 1;
            // The bound includes the size itself: after a trailing '*' one empty fragment is left,
            // substr at the end of the string is still valid, and an empty fragment matches
            // anywhere. A pattern may therefore end in '*'.
            while (from <= want[k].size()) {
                const std::size_t star = std::min(want[k].find('*', from), want[k].size());
                at = got[k].find(want[k].substr(from, star - from), at);
                ASSERT_NE(at, std::string::npos) << name << ": " << got[k];
                from = star + 1;
            }
        } else
            EXPECT_EQ(got[k], want[k]) << name;
    }
}

// The stop lines of the condition reader alone on case `c` (grid of nx x ny cells): the file is read as the
// run reads its conditions, without the run's whole pre-read in a child and without the set-up after it.
std::vector<std::string> condition_stop_lines(const casebuild::CaseSpec& c, int nx, int ny) {
    // An empty result means that the conditions were read without a stop. A file that does not
    // open or bind gives a line of its own, so a broken fixture cannot pass for an accepted case.
    TempDir dir;
    const std::string file = dir.file("case.cgn");
    casebuild::write_case(c, file);
    int fn = -1;
    // This return comes before the capture of the output starts, so it leaves no capture open.
    // GoogleTest allows one stdout capturer at a time, and one left behind would abort the next
    // test that captures.
    if (cg_open(file.c_str(), CG_MODE_READ, &fn) != CG_OK) return {"the case file does not open"};
    casefile::CfLayer cf;
    std::vector<std::string> lines;
    ::testing::internal::CaptureStdout();
    // The reader reports a stop by throwing FatalStop. Catching it here lets both outcomes run on
    // to the end of the capture and the closing of the file below.
    try {
        if (casefile::cf_bind(cf, fn) != 0)
            lines = {"no base and zone"};
        else
            casefile::read_conditions(cf, file, nx, ny);
    } catch (const FatalStop& stop) {
        // The lines come from the exception and not from the captured output, which is thrown
        // away.
        lines = stop.lines;
    }
    ::testing::internal::GetCapturedStdout();
    // Closed after a stop as well as after a full read: the key test below calls this function
    // once for each key and base case, and the open files would otherwise pile up in one process.
    cg_close(fn);
    return lines;
}

}  // namespace

// The non-erodible level per cell, where the case file gives it, replaces "eta_kiban" cell by cell.
TEST(Readers, NonErodibleLevelPerCell) {
    // The key and the per-cell levels are both given, and one cell gets a level different from the
    // key, so the two checks can tell which source a cell took its level from.
    auto c = small_channel();
    c.set("eta_kiban", -3.0);
    c.use_fixed_levels();
    c.eta_kiban_cell[c.cell(3, 4)] = -1.5;
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir, true);
    ::testing::internal::GetCapturedStdout();
    const Model& m = r->m();
    // Levels in the model are relative to the grid datum, so the datum is taken off the case-file
    // value. Cell (3, 4) shows its own -1.5, while its neighbour (4, 4), not changed above, stands
    // at -3.0.
    EXPECT_DOUBLE_EQ(m.bed.eta_fix(3, 4), -1.5 - m.grid.datum);
    EXPECT_DOUBLE_EQ(m.bed.eta_fix(4, 4), -3.0 - m.grid.datum);
}

// Each row makes one fault in an otherwise valid case and runs the whole set-up on it. Where a row
// erases keys as well, it shows that the reader does not ask for them in that mode: a read of an
// erased key would give the "is missing" line instead of the expected one.
TEST(Readers, StopsTellTheUserWhatToFix) {
    const StopCase cases[] = {
        {"missing dt", [](auto& c) { c.erase("dt"); }, {"~ Calculation condition \"dt\" is missing from "}},
        {"negative rate",
         [](auto& c) {
             c.set("tsTerget", 1), c.set("tsRate_j", -5);
             c.erase("tsRange_j"), c.erase("tsRange_k");  // not read with percentage ranges
         },
         {" The rate of friction velocity should be larger than 0!!"}},
        {"negative range",
         [](auto& c) { c.set("tsTerget", 0), c.set("tsRange_k", -1.0), c.erase("tsRate_j"); },
         {" The distance of friction velocity should be larger than 0!!"}},
        {"j_bank 3", [](auto& c) { c.set("j_bank", 3); }, {" Wrong Value of j_bank"}},
        {"j_bank -1", [](auto& c) { c.set("j_bank", -1); }, {" Wrong Value of j_bank"}},
        {"two trigger cells",
         [](auto& c) { c.shitei_cell[c.cell(2, 2)] = 1, c.shitei_cell[c.cell(5, 3)] = 1; },
         {" Terget cell must be only one.", " Calculation stop!"}},
        {"zero roughness", [](auto& c) { c.roughness_cell[c.cell(3, 7)] = 0.0; },
         {"Manning roughness coefficient(    3,    7) is     0.000", " This coefficient should be larger than 0"}},
        {"tributary table length",
         [](auto& c) {
             // The confluence keys all get the value 1, which lies inside the grid, so the stop
             // can only come from the tributary table. That table has one row, while the main
             // hydrograph of the small channel has at least two.
             c.set("j_conf", 2);
             for (auto k : {"j_m1", "j_m2", "j_t1", "j_t2", "i_t1", "i_t2"}) c.set(k, 1);
             c.tributary = casebuild::Table{{0.0}, {1.0}};
         },
         {" Number of discharge data for tributary is different from number of discharge data for main river!",
          " Number of data and time should be same in both main and tributary river"}},
        {"confluence key outside",
         [](auto& c) {
             // Only "j_t2" is out of range, so the message has to name it and not another
             // confluence key. The small channel has 8 cells across and so 9 node lines, which
             // makes 10 the first value past the end.
             c.set("j_conf", 2);
             for (auto k : {"j_m1", "j_m2", "j_t1", "i_t1", "i_t2"}) c.set(k, 1);
             c.set("j_t2", 10);
         },
         {" Confluence key \"j_t2\" = 10 lies outside the grid: valid range is 1 to 9"}},
        {"monitor line outside",
         [](auto& c) { c.set("radozuv_erosion", 3), c.set("i_qcal", 1), c.set("i_hanran", 9); },
         {" Monitor key \"i_hanran\" = 9 lies outside the grid: valid range is 0 to 8"}},
        {"short attribute", [](auto& c) { c.obstacle.resize(60); },
         {"~Grid attribute \"Obstacle\" in *has 60 values; expected 64"}},
        {"missing attribute", [](auto& c) { c.dist_type.clear(); }, {"~Grid attribute \"DistType\" is missing from"}},
        {"missing hydrograph", [](auto& c) { c.time.clear(), c.discharge.clear(); },
         {"~The discharge table \"discharge_waterlevel\""}},
        {"conditional key read when its condition holds",
         [](auto& c) { c.set("radozuv_erosion", 3), c.erase("kekkai_wl"); },
         {"~Calculation condition \"kekkai_wl\" is missing"}},
        {"dt not positive", [](auto& c) { c.set("dt", 0.0); },
         {"~ Calculation condition \"dt\" must be positive; *holds 0"}},
        {"tuk 0", [](auto& c) { c.set("tuk", 0.0); }, {"~ Calculation condition \"tuk\" must be positive; *holds 0"}},
        {"dt infinite", [](auto& c) { c.set("dt", INFINITY); }, {"~\"dt\" must be positive; *holds inf"}},
        {"lmax 0", [](auto& c) { c.set("lmax", 0); }, {"~\"lmax\" (iterations of the depth solution) must be at least 1*holds 0"}},
        {"alh 0", [](auto& c) { c.set("alh", 0.0); }, {"~\"alh\" (relaxation of the depth solution) must lie in (0, 1]*holds 0"}},
        {"alh above 1", [](auto& c) { c.set("alh", 1.5); }, {"~\"alh\"*must lie in (0, 1]*holds 1.5"}},
        {"NaN coordinate", [](auto& c) { c.x[c.node(3, 2)] = NAN; },
         {"~Grid coordinate \"CoordinateX\" in *holds nan at index (3, 2); every value must be a finite number"}},
        {"infinite elevation", [](auto& c) { c.elevation[c.node(1, 1)] = -INFINITY; },
         {"~Grid attribute \"Elevation\" in *holds -inf at index (1, 1)"}},
        {"hydrograph time going back",
         [](auto& c) { c.time = {0, 100, 50}, c.discharge = {10, 20, 20}; },
         {"~The times of the discharge table \"discharge_waterlevel\" in *decrease from row 2 to row 3 (100 to 50)"}},
        {"NaN discharge", [](auto& c) { c.discharge[1] = NAN; },
         {"~Row 2 of the discharge table \"discharge_waterlevel\" in *holds a value that is not a finite number"}},
        {"hot-start file missing", [](auto& c) { c.set("read_flag", 1), c.set("tmp_readfile", "no-such-tmp.d"); },
         {" Input file error!", " Temporary file for Hot Start does not exist"}},
        {"hot-start slot 10", [](auto& c) { c.set("write_flag", 1), c.set("n_tempfile", 10); },
         {" Calculation condition \"n_tempfile\" = 10 is not a hot-start slot: allowed values are 0 to 9 with "
          "\"write_flag\" = 1"}},
        {"short periodic channel", [](auto& c) { c = small_channel(4, 8), c.set("jrep", 1); },
         {"~ A periodic channel (\"jrep\" = 1) needs at least 5 cells along the channel; the grid of *has 4"}},
        {"graded bed one cell long",
         [](auto& c) { c = casebuild::preset("graded", casebuild::Options().set("nx", 1.0).set("ny", 2.0)); },
         {"~ A graded bed (\"j_mix\" = 1) needs at least 2 cells along the channel; the grid of *has 1"}},
        {"j_conf 4", [](auto& c) { c.set("j_conf", 4); },
         {" Calculation condition \"j_conf\" = 4 is not a confluence layout: allowed values are 0 (none), 1 "
          "(TYPE-A), 2 (TYPE-B from the left bank), 3 (TYPE-B from the right bank)"}},
        {"j_conf -1", [](auto& c) { c.set("j_conf", -1); }, {"~\"j_conf\" = -1 is not a confluence layout"}},
        {"j_bedload 2", [](auto& c) { c.set("j_bedload", 2); },
         {" Calculation condition \"j_bedload\" = 2 is not a bedload formula: allowed values are 0 "
          "(Meyer-Peter-Mueller form), 1 (Ashida-Michiue form)"}},
        {"j_bedload 2 without sediment", [](auto& c) { c.set("j_bedload", 2), c.set("j_qbs", 0); }, {}},
        {"diam 0", [](auto& c) { c.set("diam", 0.0); },
         {"~ Calculation condition \"diam\" must be positive for sediment transport (\"j_qbs\" = 1); *holds 0"}},
        {"diam_t 0 with a levee material",
         [](auto& c) { c.set("diam_flag", 1), c.set("diam_t", 0.0); },
         {"~ Calculation condition \"diam_t\" must be positive*holds 0"}},
        {"spec negative", [](auto& c) { c.set("spec", -1.65); }, {"~\"spec\" must be positive*holds -1.65"}},
        {"msmk 0", [](auto& c) { c.set("msmk", 0.0); }, {"~\"msmk\" must be positive*holds 0"}},
        {"tantc 0", [](auto& c) { c.set("tantc", 0.0); }, {"~\"tantc\" must be positive*holds 0"}},
        {"porosity 1", [](auto& c) { c.set("slambda", 1.0); }, {"~\"slambda\" (bed porosity) must lie in [0, 1)*holds 1"}},
        {"bank height 0 with eroding banks", [](auto& c) { c.set("j_bank", 2), c.set("bheight", 0.0); },
         {"~\"bheight\" must be positive*holds 0"}},
        {"negative erosion margin", [](auto& c) { c.set("j_bank", 1), c.set("i_erosion_start", -1); },
         {" Calculation condition \"i_erosion_start\" = -1 must not be negative: it counts the cell columns from the "
          "end of the channel where the banks do not erode"}},
        {"negative end margin, banks that do not shift", [](auto& c) { c.set("j_bank", 2), c.set("i_erosion_end", -2); },
         {"~\"i_erosion_end\" = -2 must not be negative*"}},
        {"negative margin, no eroding banks", [](auto& c) { c.set("j_bank", 0), c.set("i_erosion_start", -1); }, {}},
        {"smoothing half-width 0",
         [](auto& c) { c.set("j_bank", 1), c.set("j_smooth", 1), c.set("i_smooth", 0); },
         {" Calculation condition \"i_smooth\" = 0 lies outside 1 to 3: the bank-shift smoothing (\"j_smooth\" = 1) "
          "averages over 2 \"i_smooth\" + 1 of the 8 cells along the channel"}},
        {"smoothing half-width too wide",
         [](auto& c) { c.set("j_bank", 1), c.set("j_smooth", 1), c.set("i_smooth", 4); },
         {"~\"i_smooth\" = 4 lies outside 1 to 3*"}},
        {"widest smoothing", [](auto& c) { c.set("j_bank", 1), c.set("j_smooth", 1), c.set("i_smooth", 3); }, {}},
        {"half-width 0 without smoothing", [](auto& c) { c.set("j_bank", 1), c.set("j_smooth", 0), c.set("i_smooth", 0); },
         {}},
        {"smoothing on a short channel",
         [](auto& c) { c = small_channel(3, 8), c.set("j_bank", 1), c.set("j_smooth", 1), c.set("i_smooth", 1); },
         {" Smoothing the bank shift (\"j_smooth\" = 1) needs at least 4 cells along the channel; the grid has 3: set "
          "\"j_smooth\" to 0"}},
        {"non-erodible levels of another length", [](auto& c) { c.eta_kiban_cell.assign(5, 0.0); },
         {"~ Grid attribute \"eta_kiban_cell\"*"}},
        {"non-erodible level not a number",
         [](auto& c) { c.use_fixed_levels(), c.eta_kiban_cell[c.cell(2, 3)] = std::nan(""); },
         {"~ Grid attribute \"eta_kiban_cell\"*(2, 3)*finite number"}},
        {"no reference depth",
         [](auto& c) {
             c.discharge.assign(c.discharge.size(), 0.0);  // no first discharge, outlet bed above elevation 0
         },
         {"~The reference depth is 0:*first discharge *0 m3/s*lies at 0.038 m*elevation 0 m", "~positive first discharge"}},
    };
    // Every case starts from a new small channel, so a change cannot reach the next row, and rows
    // can be added or reordered freely. A change may also replace the whole case, as the rows with
    // short channels do.
    for (const auto& sc : cases) {
        auto c = small_channel();
        sc.change(c);
        expect_lines(stop_lines(c, true), sc.lines, sc.name);
    }
}

// The key table drives the reader: every key that a case reads stops the run when it is missing, and every
// key it does not read may be missing. Two cases together read every key at least once. Each key calls the
// condition reader directly: keys are read there and nowhere else, so a key it does not read cannot change
// what the rest of the set-up sees (the whole set-up of each base case runs once, above).
TEST(Readers, EachKeyTheTableReadsIsRequiredAndNoOther) {
    auto plain = small_channel();  // percentage search ranges, no confluence, no breach model
    // The second base case opens the conditional keys that the plain one leaves closed: those of
    // the confluence, the breach model with its monitor lines, and the search ranges given as
    // distances.
    auto joined = casebuild::preset("confluence");
    joined.set("radozuv_erosion", 3), joined.set("i_qcal", 1), joined.set("j_qcal", 1), joined.set("tsTerget", 0);
    joined.shitei_cell[joined.cell(1, 1)] = 1;  // a breach run needs its trigger cell
    // Collects the keys found to be required in either base case. The views point into the key
    // table, not into the case copies, which are gone after each pass.
    std::set<std::string_view> required;
    for (const auto* base : {&plain, &joined}) {
        TempDir dir;
        ::testing::internal::CaptureStdout();
        // The complete case is set up once to get the condition values on which the key table's
        // `when` decides. `read` below refers into this model, so `whole` has to live through the
        // loop over the keys.
        const auto whole = set_up(*base, dir);
        ::testing::internal::GetCapturedStdout();
        const Conditions& read = whole->m().cond;
        const int nx = whole->m().grid.nx, ny = whole->m().grid.ny;
        for (const auto& k : casefile::condition_keys) {
            SCOPED_TRACE(k.key);
            // Each key is erased from its own copy of the base case, so exactly one key that the
            // base may hold is missing at a time.
            auto c = *base;
            c.erase(k.key);
            const auto lines = condition_stop_lines(c, nx, ny);
            // `when` is asked with the values of the complete case, so the expectation comes from
            // the key table and the result from the reader. If the two disagree on when a key is
            // read, one of the branches fails under the name of that key.
            if (k.when(read)) {
                required.insert(k.key);
                // An ASSERT, because lines[0] is used next and must exist.
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_TRUE(lines[0].starts_with(fmt::format(" Calculation condition \"{}\" is missing from", k.key)))
                    << lines[0];
            } else {
                // lines.front() is evaluated only when the expectation fails, and then the list is
                // not empty, so the message is valid in both cases.
                EXPECT_TRUE(lines.empty()) << lines.front();
            }
        }
    }
    // Fails when a key has a condition that neither base case meets, since its missing-key stop
    // would then go untested. A new conditional key therefore needs a base case in which it is
    // read.
    EXPECT_EQ(required.size(), casefile::condition_keys.size());
}

// Erases the conditional keys together, where the test above drops them one at a time, and checks
// what the model holds in their place.
TEST(Readers, KeysNotReadUnlessTheirConditionHolds) {
    auto c = small_channel();
    c.set("j_conf", 0);
    for (auto k : {"j_m1", "j_m2", "j_t1", "j_t2", "i_t1", "i_t2", "alphaSta", "betaSta", "kekkai_wl", "i_qcal",
                   "i_hanran", "j_qcal", "j_hanran", "tsRange_j", "tsRange_k"})
        c.erase(k);
    c.set("radozuv_erosion", 0);
    // With this value the search ranges are given as percentages: "tsRate_j" and "tsRate_k" are
    // read, and the erased "tsRange_j" and "tsRange_k" are not asked for.
    c.set("tsTerget", 2);
    c.set("tsRate_j", 4), c.set("tsRate_k", 7);
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Confluence"), std::string::npos);
    const auto& cond = r->m().cond;
    // Keys that were not read leave zero in the conditions, as here and for tsRange_j below, while
    // tsRate_k holds the 7 set above.
    EXPECT_EQ(cond.conf.j2, 0);
    EXPECT_EQ(cond.tsRate_k, 7);
    EXPECT_EQ(cond.tsRange_j, 0.0);
    // The monitor file belongs to the breach model, which is off, and must not appear. The check
    // file of the search ranges must, which also shows that the set-up did write into this
    // directory.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "i_qcal.d"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tsCheck_j.d"));
}

TEST(Readers, ConfluenceKeysBecomeModelLinesAndDirections) {
    // The three layouts with the line they print and the direction values s, a and b they must
    // give. In these rows s has the sign of j_t2 - j_t1: 9 - 6 gives 1 and 1 - 6 gives -1.
    struct Case { int j_conf; int j_t1, j_t2; const char* announcement; int s, a, b; };
    const Case cases[] = {{2, 6, 9, " Confluence TYPE-B(from left bank)", 1, 1, 0},
                          {3, 6, 1, " Confluence TYPE-B(from right bank)", -1, 0, 1},
                          {1, 2, 5, " Confluence TYPE-A", 1, 0, 0}};
    for (const auto& k : cases) {
        auto c = small_channel();
        c.set("j_conf", k.j_conf);
        c.set("j_m1", 1), c.set("j_m2", 6), c.set("j_t1", k.j_t1), c.set("j_t2", k.j_t2);
        c.set("i_t1", 3), c.set("i_t2", 6);
        // The tributary table takes the times of the main hydrograph, because a different number
        // of rows stops the set-up before the confluence is built.
        c.tributary = casebuild::Table{c.time, std::vector<double>(c.time.size(), 1.0)};
        TempDir dir;
        ::testing::internal::CaptureStdout();
        auto r = set_up(c, dir);
        // The line break is part of the search text, so the announcement must end its line there
        // and a longer text with the same beginning does not pass.
        EXPECT_NE(::testing::internal::GetCapturedStdout().find(std::string(k.announcement) + "\n"),
                  std::string::npos);
        const auto& f = r->m().cond.conf;
        // Case-file lines count from 1 and model lines from 0, so each expected value is one less:
        // "j_m2" = 6 becomes m2 = 5 and "i_t1" = 3 becomes i1 = 2.
        EXPECT_EQ(f.m1, 0);
        EXPECT_EQ(f.m2, 5);
        EXPECT_EQ(f.j1, k.j_t1 - 1);
        EXPECT_EQ(f.j2, k.j_t2 - 1);
        EXPECT_EQ(f.i1, 2);
        EXPECT_EQ(f.i2, 5);
        EXPECT_EQ(std::tie(f.s, f.a, f.b), std::tie(k.s, k.a, k.b));
    }
}

TEST(Readers, ScheduleIsSortedAndSetUpConversionsApplied) {
    auto c = small_channel();
    c.set("n_tempfile", 2);
    // "n_tempfile" = 2 puts slots 0 to 2 in use. They are given out of order, and slot 3 holds the
    // smallest time, so a sort over too many slots would bring 50 to the front.
    c.set("outtime_tmp0", 300.0), c.set("outtime_tmp1", 100.0), c.set("outtime_tmp2", 200.0);
    c.set("outtime_tmp3", 50.0);  // beyond "n_tempfile": left where it is
    c.set("ster", -1.0);
    c.set("diam", 2.0), c.set("diam_t", 5.0), c.set("tantc", 0.5);
    c.set("eta_kiban", -3.0);
    c.set("slambda", 0.4);
    // The start margin is far longer than the 8 cells of the channel and the end margin fits, so
    // one shows the limit and the other an unchanged value: 100 becomes 8 and 3 stays 3.
    c.set("i_erosion_start", 100), c.set("i_erosion_end", 3);
    c.time = {0.0, 100.0, 250.0};
    c.discharge = {5.0, 6.0, 7.0};
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir, true);
    ::testing::internal::GetCapturedStdout();
    const Model& m = r->m();
    EXPECT_EQ(m.cond.outtime_tmp[0], 100.0);
    EXPECT_EQ(m.cond.outtime_tmp[1], 200.0);
    EXPECT_EQ(m.cond.outtime_tmp[2], 300.0);
    EXPECT_EQ(m.cond.outtime_tmp[3], 50.0);
    // the conditions keep their case-file values; the converted ones live with their owners
    EXPECT_EQ(m.cond.ster, -1.0);
    // A negative "ster" is replaced in the clock by the last time of the hydrograph, here 250.
    EXPECT_EQ(m.clock.ster, 250.0);
    EXPECT_EQ(m.cond.diam, 2.0);
    EXPECT_EQ(m.cond.eta_kiban, -3.0);
    EXPECT_EQ(m.cond.i_erosion_start, 100);
    // Grain diameters are given in millimetres and used in metres: 2.0 becomes 0.002 and 5.0
    // becomes 0.005.
    EXPECT_DOUBLE_EQ(m.sed.bed_material.diam, 0.002);
    EXPECT_DOUBLE_EQ(m.sed.levee_material.diam, 0.005);
    EXPECT_EQ(m.sed.tantc_inv, 2.0);
    EXPECT_DOUBLE_EQ(m.bed.eta_fix(3, 4), -3.0 - m.grid.datum);
    EXPECT_DOUBLE_EQ(m.sed.porosity_factor, 1.0 / 0.6);
    EXPECT_EQ(m.sed.i_erosion_start, 8);
    EXPECT_EQ(m.sed.i_erosion_end, 3);
    // The roughness follows from the bed diameter in metres, about 0.0167 here. The constants are
    // the single-precision values of 6.8 and 9.8 written out as doubles; with plain 6.8 or 9.8 the
    // result would differ by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(m.attr.n_bed, std::pow(0.002, 1.0 / 6.0) / 6.800000190734863 / std::sqrt(9.800000190734863));
    EXPECT_EQ(m.clock.q, 5.0);
    // Adding 0.5 before the cut to an integer rounds to the nearest step, so a quotient that falls
    // just under a whole number does not lose the last step.
    EXPECT_EQ(m.clock.n_end, static_cast<int>(250.0 / m.cond.dt + 0.5));
}

TEST(Readers, HydrographTimesInHoursStartAtZero) {
    auto c = small_channel();
    c.set("i_sec_hour", 0);
    // The series starts at 5 hours, not at 0, so the test sees both the conversion and the shift:
    // 5 h is kept as first_time = 18000 s, and the times become 0 and (6 - 5) * 3600 = 3600 s.
    c.time = {5.0, 6.0};
    c.discharge = {3.0, 4.0};
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir);
    ::testing::internal::GetCapturedStdout();
    const Hydrograph& h = r->m().hyd;
    EXPECT_EQ(h.time, (std::vector<double>{0.0, 3600.0}));
    EXPECT_EQ(h.first_time, 18000.0);
    EXPECT_EQ(h.wl_down[1], 0.0 - r->m().grid.datum);
}

TEST(Readers, InternalOriginAndNodeNumbering) {
    // A grid of 3 x 2 cells has 4 x 3 nodes, small enough to check the offsets and the numbering
    // by hand.
    auto c = small_channel(3, 2);
    for (int j = 1; j <= c.jsize; ++j)
        for (int i = 1; i <= c.isize; ++i) {
            c.x[c.node(i, j)] = 500.0 + 10.0 * i;
            c.y[c.node(i, j)] = 3.2e6 + 5.0 * j;  // projected northings
            c.elevation[c.node(i, j)] = 10.0;     // flat bed
        }
    c.obstacle[c.cell(3, 2)] = 1;  // a corner cell
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir);
    ::testing::internal::GetCapturedStdout();
    const Model& m = r->m();
    // The x offset is the x of the first node column, 500 + 10 = 510, while for these northings
    // the y offset is the round 1.0e6. The flat bed at 10 gives the datum, so node elevations
    // become 0.
    EXPECT_EQ(m.grid.x_off, 510.0);
    EXPECT_EQ(m.grid.y_off, 1.0e6);
    EXPECT_EQ(m.grid.datum, 10.0);
    // Model nodes count from 0, so (2, 1) is case-file node (3, 2), with x = 530 - 510 = 20.
    EXPECT_EQ(m.grid.x(2, 1), 20.0);  // case-file node (3, 2)
    EXPECT_EQ(m.grid.y(2, 1), 3.2e6 + 10.0 - 1.0e6);
    EXPECT_EQ(m.grid.eta_node(3, 2), 0.0);
    // An obstacle cell marks its four corner nodes: cell (i, j) has the nodes i-1 and i by j-1 and
    // j, so cell (3, 2) gives those listed below. The sum over all nodes shows that no other node
    // is marked. The cell array itself keeps the case file's numbering from 1.
    int marked = 0;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i) marked += m.attr.obst_node(i, j);
    EXPECT_EQ(marked, 4);
    for (auto [i, j] : {std::pair{2, 1}, {3, 1}, {2, 2}, {3, 2}}) EXPECT_EQ(m.attr.obst_node(i, j), 1);
    EXPECT_EQ(m.attr.obst(3, 2), 1);
    EXPECT_EQ(m.attr.i_shitei, 0);
}

TEST(Readers, RoughnessAtCellsFacesAndGhosts) {
    auto c = small_channel(3, 2);
    // Every cell gets a different roughness, so a swapped index or a wrong neighbour shows up in
    // the checks.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) c.roughness_cell[c.cell(i, j)] = 0.01 * i + 0.1 * j;
    c.vegetation[c.cell(2, 1)] = 4.0;
    c.set("c_tree", 1.5);
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir);
    ::testing::internal::GetCapturedStdout();
    const Attributes& a = r->m().attr;
    EXPECT_EQ(a.sn(2, 1), 0.01 * 2 + 0.1);
    // The ghost cells differ by side: those at index 0 take the bed roughness n_bed, those past
    // the last cell, i = 4 and j = 3, hold 0.
    EXPECT_EQ(a.sn(0, 1), a.n_bed);
    EXPECT_EQ(a.sn(2, 0), a.n_bed);
    EXPECT_EQ(a.sn(4, 1), 0.0);
    EXPECT_EQ(a.sn(2, 3), 0.0);
    // A face on the edge of the grid takes the value of the cell inside it, so no ghost value
    // enters. An inner face takes the mean of its two cells: sn_up(1, 2) = 0.5 * (0.21 + 0.22) =
    // 0.215.
    EXPECT_EQ(a.sn_up(0, 2), a.sn(1, 2));
    EXPECT_EQ(a.sn_up(3, 2), a.sn(3, 2));
    EXPECT_EQ(a.sn_up(1, 2), 0.5 * (a.sn(1, 2) + a.sn(2, 2)));
    EXPECT_EQ(a.sn_vp(2, 0), a.sn(2, 1));
    EXPECT_EQ(a.sn_vp(2, 2), a.sn(2, 2));
    EXPECT_EQ(a.sn_vp(2, 1), 0.5 * (a.sn(2, 1) + a.sn(2, 2)));
    // Half the product of the vegetation value and "c_tree": 4.0 * 1.5 * 0.5 = 3.0.
    EXPECT_EQ(a.cveg(2, 1), 4.0 * 1.5 * 0.5);
}

TEST(Readers, OutputIntervalBelowHalfAStepIsOneWithANotice) {
    auto c = small_channel();
    // The interval is a fifth of a step and would round to 0 steps between outputs; the set-up
    // uses 1 instead and says so in its output.
    c.set("dt", 1.0), c.set("tuk", 0.2);
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r->m().clock.n_out, 1);
    EXPECT_NE(out.find("Output interval"), std::string::npos);
}

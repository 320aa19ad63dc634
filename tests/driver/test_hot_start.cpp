// Hot-start files: the schedule, the record layout, restoring time and step, and damaged files.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver/clock.hpp"
#include "driver/hot_start.hpp"
#include "support/case_files.hpp"
#include "casefile/switches.hpp"

using namespace rivora;
using rivora::testing::set_up;
using rivora::testing::TempDir;

namespace {

std::unique_ptr<rivora::testing::OpenRun> quiet_set_up(const casebuild::CaseSpec& c, const TempDir& dir) {
    ::testing::internal::CaptureStdout();
    auto r = set_up(c, dir, true);
    ::testing::internal::GetCapturedStdout();
    return r;
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes of the addition after the defined records on an nx x ny grid: tag and version, the case's switches,
// the breach scalars, the levee flags, the v-face discharges, the Shields numbers, the run totals and the bed at
// the start, the largest residue of the depth iteration, the flood statistics.
std::size_t addition_bytes(int nx, int ny) {
    const std::size_t cells = static_cast<std::size_t>(nx) * ny, whole = static_cast<std::size_t>(nx + 2) * (ny + 2);
    return (16 + 8) + (7 * 4 + 8) + (2 * 4 + 9 * 8 + 8) + (cells * 4 + 8) + 2 * (whole * 8 + 8) + (7 * 4 + 15 * 8 + 8) +
           (cells * 8 + 8) + (2 * 8 + 8) + (4 + 8) + 4 * (cells * 4 + 8) + (cells * 8 + 8);
}

template <class T>
T at(const std::string& bytes, std::size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The clock of step `step` of a run with time step dt: it starts at (step - 1) dt.
void at_step(Model& m, int step, double dt) {
    m.cond.dt = dt;
    m.clock.step = step;
    m.clock.time = driver::step_time(step - 1, dt);
}

// The stop lines of a hot-start read into `m`; empty when it succeeds.
std::vector<std::string> read_stop(Model& m, const std::string& path) {
    m.cond.tmp_readfile = path;
    ::testing::internal::CaptureStdout();
    try {
        driver::hot_start_read(m);
    } catch (const FatalStop& stop) {
        ::testing::internal::GetCapturedStdout();
        return stop.lines;
    }
    ::testing::internal::GetCapturedStdout();
    return {};
}

}  // namespace

TEST(HotStart, ScheduleWritesEachSlotAtTheFirstStepStartingStrictlyAfterItsTime) {
    TempDir dir;
    auto r = quiet_set_up(rivora::testing::small_channel(), dir);
    Model& m = r->m();
    m.cond.write_flag = 1;
    m.cond.n_tempfile = 2;
    m.cond.outtime_tmp = {100, 200, 300, 400};
    m.cond.tmp_pass = dir.path().string() + "/   ";  // trailing blanks are not part of the name
    m.on = casefile::switches_of(m.cond);
    m.clock.hs_next = 0;
    std::vector<std::pair<double, int>> written;  // (start time of the step, slot)
    for (double t = 0; t <= 500; t += 50) {
        m.clock.time = t;
        const int before = m.clock.hs_next;
        driver::write_hot_start_when_due(m);
        if (m.clock.hs_next != before) written.emplace_back(t, before);
    }
    EXPECT_EQ(written, (std::vector<std::pair<double, int>>{{150, 0}, {250, 1}, {350, 2}}));
    for (const char* f : {"tmp0.d", "tmp1.d", "tmp2.d"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir / "tmp3.d"));

    // the next slot after a restart: only the slots whose time lies after the restored time remain
    struct Case { double time; int slot; };
    for (const auto& k : {Case{0, 0}, Case{100, 0}, Case{150, 1}, Case{250, 2}, Case{1000, 2}})
        EXPECT_EQ(driver::next_hot_start_slot(m.cond, k.time), k.slot) << k.time;
    EXPECT_EQ(driver::hot_start_file_name("out/", 7), "out/tmp7.d");
    // a folder that does not exist: the write stops the run and leaves no partial file
    m.cond.tmp_pass = dir.path().string() + "/missing/";
    m.clock.hs_next = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(driver::write_hot_start_when_due(m), FatalStop);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Hot-start file " + dir.path().string() +
                                                            "/missing/tmp0.d cannot be written: No such file"),
              std::string::npos);
    EXPECT_EQ(driver::hot_start_file_name(std::string(300, 'a'), 1).size(), 250u);
}

TEST(HotStart, RecordsFollowTheLayoutAndRestoreTimeStepAndStateUnderAnotherTimeStep) {
    TempDir dir;
    auto r = quiet_set_up(rivora::testing::small_channel(8, 6), dir);
    Model& m = r->m();
    const int nx = 8, ny = 6;
    at_step(m, 3601, 1.0);
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            m.flow.u(i, j) = 0.1 * i + 0.01 * j;
            m.turb.eps(i, j) = 1e-3 * (i + j);
        }
    m.flow.h_old(3, 4) = 123.25;
    m.grid.etmove(2, 5) = 0.5;
    const auto path = dir.file("state.d");
    driver::hot_start_write(m, path);

    const std::string b = bytes_of(path);
    const std::size_t node = (nx + 1) * (ny + 1) * 8, cell = nx * ny * 8, whole = (nx + 2) * (ny + 2) * 8;
    EXPECT_EQ(at<int32_t>(b, 0), 20);
    EXPECT_EQ(at<double>(b, 4), 3600.0);
    EXPECT_EQ(at<int32_t>(b, 12), 3601);
    EXPECT_EQ(at<double>(b, 16), 1.0);
    EXPECT_EQ(at<int32_t>(b, 24), 20);
    EXPECT_EQ(at<int32_t>(b, 32), nx);
    EXPECT_EQ(at<int32_t>(b, 36), ny);
    EXPECT_EQ(at<int32_t>(b, 44), static_cast<int32_t>(node));  // record 3: x over the nodes
    EXPECT_EQ(b.size(), 28 + 16 + 3 * (node + 8) + 4 * (cell + 8) + 8 * (whole + 8) + 2 * (node + 8) +
                            2 * (whole + 8) + addition_bytes(nx, ny));

    // read back by a run with half the time step: time from the stored step, step from the new time step
    TempDir dir2;
    auto r2 = quiet_set_up(rivora::testing::small_channel(8, 6), dir2);
    Model& m2 = r2->m();
    m2.cond.dt = 0.5;
    m2.cond.n_tempfile = 2;
    m2.cond.outtime_tmp = {100, 200, 4000};
    ASSERT_TRUE(read_stop(m2, path).empty());
    EXPECT_EQ(m2.clock.time, 3600.0);
    EXPECT_EQ(m2.clock.step, 7200);  // the next step is 7201, starting at 3600 s
    EXPECT_EQ(m2.clock.hs_next, 2);
    EXPECT_EQ(m2.flow.u, m.flow.u);
    EXPECT_EQ(m2.flow.u_old, m.flow.u);  // second time levels from the first
    EXPECT_EQ(m2.turb.eps_old, m.turb.eps);
    EXPECT_EQ(m2.flow.h(3, 4), 123.25);
    EXPECT_EQ(m2.grid.etmove(2, 5), 0.5);
    EXPECT_EQ(m2.met.ds, m.met.ds);  // metrics recomputed from the restored (unchanged) nodes
}

TEST(HotStart, DamagedOrForeignFilesStopNamingTheFileAndTheRecord) {
    TempDir dir;
    auto r = quiet_set_up(rivora::testing::small_channel(8, 6), dir);
    Model& m = r->m();
    m.clock.step = 1;  // the first step of a run writes its initial state
    const auto good = dir.file("good.d");
    driver::hot_start_write(m, good);
    const std::string b = bytes_of(good);

    auto r_other = quiet_set_up(rivora::testing::small_channel(8, 8), dir);
    EXPECT_EQ(read_stop(r_other->m(), good),
              (std::vector<std::string>{" Number of grid is different between grid file and temporary file!"}));

    const auto bad = dir.file("bad.d");
    std::string resized = b;
    const int32_t wrong = 40;
    std::memcpy(resized.data() + 44, &wrong, 4);  // record 3 claims 40 bytes
    struct Case { const char* name; std::string bytes; std::string stop; };
    const Case cases[] = {
        {"empty", "", "the file ends before record 1"},
        {"cut in record 1", b.substr(0, 10), "the file ends inside record 1"},
        {"cut between records", b.substr(0, 28), "the file ends before record 2"},
        {"cut in an array", b.substr(0, 500), "the file ends inside record 3"},
        {"cut before the last length", b.substr(0, b.size() - 2), "record 36 is not closed by its length"},
        {"record of another size", resized, "record 3 holds 40 bytes where this run expects 504"},
        {"trailing records", b + b.substr(0, 28), "it holds more than the 36 records this run reads"},
    };
    for (const auto& k : cases) {
        put_bytes(bad, k.bytes);
        const auto lines = read_stop(m, bad);
        ASSERT_EQ(lines.size(), 1u) << k.name;
        EXPECT_NE(lines[0].find("Hot-start file " + bad + " cannot be read: " + k.stop), std::string::npos)
            << k.name << ": " << lines[0];
    }
}

TEST(HotStart, GradedBedAddsItsLayerRecordsOneValuePerLayerAndClass) {
    TempDir dir;
    auto r = quiet_set_up(casebuild::preset("graded", casebuild::Options().set("nx", 6.0).set("ny", 4.0)), dir);
    Model& m = r->m();
    const MixSize& x = m.mix;
    ASSERT_EQ(m.cond.j_mix, 1);
    m.clock.step = 1;
    const auto path = dir.file("graded.d");
    driver::hot_start_write(m, path);

    m.cond.j_mix = 0;  // a graded-bed file read by a uniform-bed run
    m.on = casefile::switches_of(m.cond);
    const auto lines = read_stop(m, path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("holds more than the 21 records"), std::string::npos) << lines[0];
    m.cond.j_mix = 1;
    m.on = casefile::switches_of(m.cond);

    const std::size_t cells = 6 * 4;
    std::size_t layer_values = 0;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 6; ++i) layer_values += static_cast<std::size_t>(x.nlay(i, j)) * x.nk;
    ASSERT_GT(layer_values, 0u);
    const std::size_t base = 28 + 16 + 3 * (7 * 5 * 8 + 8) + 4 * (cells * 8 + 8) + 8 * (8 * 6 * 8 + 8) +
                             2 * (7 * 5 * 8 + 8) + 2 * (8 * 6 * 8 + 8);
    const std::size_t graded = (cells * 8 + 8) + 2 * (cells * x.nk * 8 + 8) + (cells * 4 + 8) + layer_values * 16;
    EXPECT_EQ(bytes_of(path).size(), base + graded + addition_bytes(6, 4));

    const auto before_fe = x.fe;
    const auto before_layer = x.layer(1, 0);
    ASSERT_TRUE(read_stop(m, path).empty());
    EXPECT_EQ(x.fe, before_fe);
    EXPECT_EQ(x.layer(1, 0), before_layer);

    // a layer count beyond the room of the run is refused before it indexes the layers
    std::string b = bytes_of(path);
    const std::size_t nlay_record = base + (cells * 8 + 8) + 2 * (cells * x.nk * 8 + 8);
    const int32_t too_many = x.nm + 1;
    std::memcpy(b.data() + nlay_record + 4, &too_many, 4);
    put_bytes(path, b);
    const auto stop = read_stop(m, path);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_NE(stop[0].find("record 25 gives cell (1, 1)"), std::string::npos) << stop[0];
}

// Restart step counts: the time (s - 1) dt_s of the file on the step grid of the run's "dt" gives the whole
// number of steps behind it and the time the loop gives the step after them, to the bit; off the grid, the whole
// steps that fit and the stored time.
TEST(HotStart, TheResumedStepIsExactOnTheStepGrid) {
    struct Case {
        int stored_step;
        double stored_dt, dt;
        int step;
        double time;
    };
    const Case cases[] = {
        {1402, 0.1, 0.1, 1401, driver::step_time(1401, 0.1)},    // (1401 x 0.1) / 0.1 falls short of 1401
        {44, 0.05, 0.05, 43, driver::step_time(43, 0.05)},       // the first such count at 0.05 s
        {183, 0.05, 0.05, 182, driver::step_time(182, 0.05)},
        {1402, 0.1, 0.05, 2802, driver::step_time(2802, 0.05)},  // read with half the time step
        {3601, 1.0, 0.5, 7200, 3600.0},                          // the first restarted step is 7201 at 3600 s
        {1, 0.1, 0.1, 0, 0.0},
        {4, 0.5, 0.4, 3, 1.5},                                   // 1.5 s is 3.75 steps of 0.4 s
    };
    for (const auto& k : cases) {
        const auto at = driver::resume_point(k.stored_step, k.stored_dt, k.dt);
        EXPECT_EQ(at.step, k.step) << k.stored_step << " x " << k.stored_dt << " read with " << k.dt;
        EXPECT_EQ(at.time, k.time) << k.stored_step << " x " << k.stored_dt << " read with " << k.dt;
    }
    // every step of a run at 0.1 s or 0.05 s resumes where it was written
    for (const double dt : {0.1, 0.05})
        for (int step = 1; step <= 6000; ++step) {
            const auto at = driver::resume_point(step + 1, dt, dt);
            ASSERT_EQ(at.step, step) << dt;
            ASSERT_EQ(at.time, driver::step_time(step, dt)) << dt;
        }
    EXPECT_EQ(driver::resume_point(2000000000, 1.0, 0.1).step, -1);  // more steps than a run can count
}

// Every record holds its own field, in its place: each field written holds record number r at (i, j) as
// r 1e6 + j 1000 + i (the node coordinates keep their own values), so two records of equal size that changed
// places, or a field read over another range, show. Read back, every field comes back into its own array.
TEST(HotStart, EachRecordHoldsItsOwnFieldInItsPlaceAndReadsBackIntoIt) {
    const int nx = 8, ny = 6;
    TempDir dir;
    auto r = quiet_set_up(rivora::testing::small_channel(nx, ny), dir);
    Model& m = r->m();
    at_step(m, 1402, 0.1);

    enum class Span { nodes, cells, whole };
    struct Rec {
        int number;
        Field2D<double>* real;
        Field2D<int32_t>* flag;
        Span span;
        Field2D<float>* single = nullptr;
    };
    // the fields of records 3-21 and of the addition, in the order of their records
    const auto records_of = [](Model& m) {
        return std::vector<Rec>{
        {3, &m.grid.x, nullptr, Span::nodes},       {4, &m.grid.y, nullptr, Span::nodes},
        {5, &m.grid.etmove, nullptr, Span::nodes},  {6, &m.flow.hs, nullptr, Span::cells},
        {7, &m.bed.eta, nullptr, Span::cells},      {8, &m.flow.h_old, nullptr, Span::cells},
        {9, &m.sed.c, nullptr, Span::cells},        {10, &m.flow.u, nullptr, Span::whole},
        {11, &m.flow.v, nullptr, Span::whole},      {12, &m.adv.gux, nullptr, Span::whole},
        {13, &m.adv.guy, nullptr, Span::whole},     {14, &m.adv.gvx, nullptr, Span::whole},
        {15, &m.adv.gvy, nullptr, Span::whole},     {16, &m.adv.gcx, nullptr, Span::whole},
        {17, &m.adv.gcy, nullptr, Span::whole},     {18, &m.turb.snu, nullptr, Span::nodes},
        {19, &m.turb.snu_node, nullptr, Span::nodes}, {20, &m.turb.tke, nullptr, Span::whole},
        {21, &m.turb.eps, nullptr, Span::whole},    {25, nullptr, &m.attr.bank_cell, Span::cells},
        {26, &m.flow.qv, nullptr, Span::whole},     {27, &m.flow.tausta, nullptr, Span::whole},
        {29, &m.totals.eta_start, nullptr, Span::cells},
        {32, nullptr, nullptr, Span::cells, &m.flood.max_depth}, {33, nullptr, nullptr, Span::cells, &m.flood.max_speed},
        {34, nullptr, nullptr, Span::cells, &m.flood.max_hazard}, {35, nullptr, nullptr, Span::cells, &m.flood.arrival},
        {36, &m.flood.duration, nullptr, Span::cells},
        };
    };
    const std::vector<Rec> fields = records_of(m);
    const auto mark = [](int rec, int i, int j) { return rec * 1e6 + j * 1000.0 + i; };
    for (const auto& f : fields)
        for (int j = 0; j <= ny + 1; ++j)
            for (int i = 0; i <= nx + 1; ++i) {
                if (f.flag) (*f.flag)(i, j) = static_cast<int32_t>(mark(f.number, i, j));
                if (f.single) (*f.single)(i, j) = static_cast<float>(mark(f.number, i, j));
                if (f.real && f.number > 4) (*f.real)(i, j) = mark(f.number, i, j);
            }
    Breach& b = m.breach;
    b.kekkai_flag = 1, b.g_last = 24002, b.dby_j = 24.03, b.dby_k = 24.04, b.drange_j = 24.05, b.drange_k = 24.06;
    b.tansaku_l = 24.07, b.opened_volume = 24.08;
    b.land_water = {24.09, 24.10, 24.11};
    RunTotals& t = m.totals;
    t.started = 1, t.water0 = 28.02, t.water_in = 28.03, t.water_out = 28.04, t.unconverged = 28005;
    t.first_unconverged = 28.06, t.courant = 28.07, t.courant_time = 28.08, t.courant_i = 28009, t.courant_j = 28010;
    t.courant_u_face = 0, t.courant_warned = 28.12, t.bed_moved = 1, t.sed_in = 28.14, t.sed_out = 28.15;
    t.trigger_time = 28.16, t.peak_breach_q = 28.17, t.peak_breach_time = 28.18, t.land_dir = -1;
    t.land_volume0 = 28.20, t.breach_in = 28.21, t.bank_shift_gain = 28.22;
    t.residue = 30.01, t.residue_time = 30.02;
    m.flood.started = 1;
    const auto path = dir.file("marked.d");
    driver::hot_start_write(m, path);

    // the bytes, record by record
    const std::string bytes = bytes_of(path);
    std::size_t at_byte = 0;
    int rec = 0;
    const auto open_record = [&](std::size_t length) {
        ++rec;
        ASSERT_LE(at_byte + 8 + length, bytes.size()) << "record " << rec;
        EXPECT_EQ(at<int32_t>(bytes, at_byte), static_cast<int32_t>(length)) << "record " << rec;
        EXPECT_EQ(at<int32_t>(bytes, at_byte + 4 + length), static_cast<int32_t>(length)) << "record " << rec;
        at_byte += 4;
    };
    const auto close_record = [&] { at_byte += 4; };
    struct Value {
        bool real;
        double v;
    };
    const auto scalars = [&](std::initializer_list<Value> values) {
        std::size_t length = 0;
        for (const auto& v : values) length += v.real ? 8 : 4;
        open_record(length);
        for (const auto& v : values) {
            if (v.real)
                EXPECT_EQ(at<double>(bytes, at_byte), v.v) << "record " << rec;
            else
                EXPECT_EQ(at<int32_t>(bytes, at_byte), static_cast<int32_t>(v.v)) << "record " << rec;
            at_byte += v.real ? 8 : 4;
        }
        close_record();
    };
    const auto field = [&](const Rec& f) {
        const int i0 = f.span == Span::cells ? 1 : 0, j0 = i0;
        const int i1 = f.span == Span::nodes ? nx : f.span == Span::cells ? nx : nx + 1;
        const int j1 = f.span == Span::nodes ? ny : f.span == Span::cells ? ny : ny + 1;
        const std::size_t size = f.flag || f.single ? 4 : 8;
        open_record(static_cast<std::size_t>(i1 - i0 + 1) * (j1 - j0 + 1) * size);
        ASSERT_EQ(rec, f.number);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i, at_byte += size) {
                if (f.flag)
                    ASSERT_EQ(at<int32_t>(bytes, at_byte), (*f.flag)(i, j)) << "record " << rec << " (" << i << ", " << j << ")";
                else if (f.single)
                    ASSERT_EQ(at<float>(bytes, at_byte), (*f.single)(i, j)) << "record " << rec << " (" << i << ", " << j << ")";
                else
                    ASSERT_EQ(at<double>(bytes, at_byte), (*f.real)(i, j)) << "record " << rec << " (" << i << ", " << j << ")";
            }
        close_record();
    };
    const auto next_fields = [&](int last) {
        for (const auto& f : fields)
            if (f.number > rec && f.number <= last) field(f);
    };
    scalars({{true, m.clock.time}, {false, 1402}, {true, 0.1}});
    scalars({{false, nx}, {false, ny}});
    next_fields(21);
    open_record(16);  // the addition's tag and version
    EXPECT_EQ(bytes.substr(at_byte, 12), "rivora state");
    EXPECT_EQ(at<int32_t>(bytes, at_byte + 12), 3);
    at_byte += 16;
    close_record();
    const Conditions& c = m.cond;
    scalars({{false, double(c.j_qbs)}, {false, double(c.j_qbqs)}, {false, double(c.j_mix)}, {false, double(c.j_bank)},
             {false, double(c.radozuv_erosion)}, {false, double(m.mix.nk)}, {false, double(m.mix.nm)}});
    scalars({{false, 1}, {false, 24002}, {true, 24.03}, {true, 24.04}, {true, 24.05}, {true, 24.06}, {true, 24.07},
             {true, 24.08}, {true, 24.09}, {true, 24.10}, {true, 24.11}});
    next_fields(27);
    scalars({{false, 1}, {true, 28.02}, {true, 28.03}, {true, 28.04}, {false, 28005}, {true, 28.06}, {true, 28.07},
             {true, 28.08}, {false, 28009}, {false, 28010}, {false, 0}, {true, 28.12}, {false, 1}, {true, 28.14},
             {true, 28.15}, {true, 28.16}, {true, 28.17}, {true, 28.18}, {false, -1}, {true, 28.20},
             {true, 28.21}, {true, 28.22}});
    next_fields(29);
    scalars({{true, 30.01}, {true, 30.02}});
    scalars({{false, 1}});
    next_fields(36);
    EXPECT_EQ(at_byte, bytes.size());

    // read back into a fresh set-up of the same case: every field into its own array
    TempDir dir2;
    auto r2 = quiet_set_up(rivora::testing::small_channel(8, 6), dir2);
    Model& m2 = r2->m();
    m2.cond.dt = 0.1;
    ASSERT_TRUE(read_stop(m2, path).empty());
    EXPECT_EQ(m2.clock.step, 1401);
    const std::vector<Rec> restored = records_of(m2);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Rec &f = fields[k], &g = restored[k];
        const int lo = f.span == Span::cells ? 1 : 0;
        const int hi_i = f.span == Span::whole ? nx + 1 : nx, hi_j = f.span == Span::whole ? ny + 1 : ny;
        for (int j = lo; j <= hi_j; ++j)
            for (int i = lo; i <= hi_i; ++i) {
                if (f.flag)
                    ASSERT_EQ((*g.flag)(i, j), (*f.flag)(i, j)) << "record " << f.number << " (" << i << ", " << j << ")";
                else if (f.single)
                    ASSERT_EQ((*g.single)(i, j), (*f.single)(i, j)) << "record " << f.number << " (" << i << ", " << j << ")";
                else
                    ASSERT_EQ((*g.real)(i, j), (*f.real)(i, j)) << "record " << f.number << " (" << i << ", " << j << ")";
            }
    }
    EXPECT_EQ(m2.breach.g_last, 24002);
    EXPECT_EQ(m2.breach.opened_volume, 24.08);
    EXPECT_EQ(m2.totals.land_dir, -1);
    EXPECT_EQ(m2.totals.peak_breach_time, 28.18);
    EXPECT_EQ(m2.breach.land_water.bed_taken, 24.11);
    EXPECT_EQ(m2.totals.breach_in, 28.21);
    EXPECT_EQ(m2.totals.bank_shift_gain, 28.22);
    EXPECT_EQ(m2.totals.residue_time, 30.02);
    EXPECT_EQ(m2.flood.started, 1);

    // files of the first versions of the addition (without the residue, without the flood statistics) are read
    // as they were written; the flood statistics then start from the restart
    const std::size_t cells = std::size_t(nx) * ny, flood_bytes = (4 + 8) + 4 * (cells * 4 + 8) + (cells * 8 + 8);
    std::string second = bytes.substr(0, bytes.size() - flood_bytes);
    const int32_t two = 2;
    second.replace(second.find("rivora state") + 12, 4, reinterpret_cast<const char*>(&two), 4);
    put_bytes(path, second);
    TempDir dir4;
    auto r4 = quiet_set_up(rivora::testing::small_channel(8, 6), dir4);
    r4->m().cond.dt = 0.1;
    r4->m().flood.started = 0;
    ASSERT_TRUE(read_stop(r4->m(), path).empty());
    EXPECT_EQ(r4->m().totals.residue_time, 30.02);
    EXPECT_EQ(r4->m().flood.started, 0);

    std::string first = bytes.substr(0, bytes.size() - (2 * 8 + 8) - flood_bytes);
    const std::size_t version_at = first.find("rivora state") + 12;
    const int32_t one = 1;
    first.replace(version_at, 4, reinterpret_cast<const char*>(&one), 4);
    put_bytes(path, first);
    TempDir dir3;
    auto r3 = quiet_set_up(rivora::testing::small_channel(8, 6), dir3);
    r3->m().cond.dt = 0.1;
    ASSERT_TRUE(read_stop(r3->m(), path).empty());
    EXPECT_EQ(r3->m().totals.bank_shift_gain, 28.22);
    EXPECT_EQ(r3->m().totals.residue, 0.0);
}

// The addition belongs to the case that wrote it: another bed model, other banks or another breach switch stop
// the read naming the file and each difference; a file without the graded-bed records stops a graded-bed run.
TEST(HotStart, AnAdditionOfAnotherCaseStopsNamingWhatDiffers) {
    TempDir dir;
    auto r = quiet_set_up(rivora::testing::small_channel(8, 6), dir);
    Model& m = r->m();
    m.clock.step = 1;
    const auto path = dir.file("channel.d");
    driver::hot_start_write(m, path);
    const int j_bank = m.cond.j_bank, breach = m.cond.radozuv_erosion;
    m.cond.j_bank = 1 - j_bank;
    m.cond.radozuv_erosion = 3;
    m.on = casefile::switches_of(m.cond);
    const auto lines = read_stop(m, path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], fmt::format(" Hot-start file {} holds the state of another case: \"j_bank\" {} in the file, {} "
                                    "in this run; \"radozuv_erosion\" {} in the file, 3 in this run",
                                    path, j_bank, 1 - j_bank, breach));

    TempDir dir2;
    auto g = quiet_set_up(casebuild::preset("graded", casebuild::Options().set("nx", 8.0).set("ny", 6.0)), dir2);
    const auto stop = read_stop(g->m(), path);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_NE(stop[0].find("cannot be read: it holds no graded-bed records"), std::string::npos) << stop[0];
}

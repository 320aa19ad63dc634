// Hot-start files: the schedule, the record layout, restoring time and step, and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver/hot_start.hpp"
#include "support/case_files.hpp"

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
// the breach scalars, the levee flags, the v-face discharges, the run totals and the bed at the start.
std::size_t addition_bytes(int nx, int ny) {
    const std::size_t cells = static_cast<std::size_t>(nx) * ny, whole = static_cast<std::size_t>(nx + 2) * (ny + 2);
    return (16 + 8) + (7 * 4 + 8) + (2 * 4 + 6 * 8 + 8) + (cells * 4 + 8) + (whole * 8 + 8) + (7 * 4 + 12 * 8 + 8) +
           (cells * 8 + 8);
}

template <class T>
T at(const std::string& bytes, std::size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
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
    m.clock.step = 3601;
    m.clock.time = 3600.0;
    m.cond.dt = 1.0;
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
        {"cut before the last length", b.substr(0, b.size() - 2), "record 28 is not closed by its length"},
        {"record of another size", resized, "record 3 holds 40 bytes where this run expects 504"},
        {"trailing records", b + b.substr(0, 28), "it holds more than the 28 records this run reads"},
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
    const auto lines = read_stop(m, path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("holds more than the 21 records"), std::string::npos) << lines[0];
    m.cond.j_mix = 1;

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

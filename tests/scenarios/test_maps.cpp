// Flood maps as a user makes and opens them: a map of a case built on a terrain raster has the raster's size,
// origin, pixel size and coordinate reference system in gdalinfo's listing, its no-data value, and a PNG beside
// it (with RIVORA_MAP_CHECK_DIR set the files stay in that folder, with the cell values at sample points in
// samples.csv, for the check in QGIS, qgis_map_check.py); a sweep of four breach positions run by the solver
// through scripts/run-batch gives single maps that hold the solver's cell values and a probability map whose
// shares are the counts of the single maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "case/map.hpp"
#include "casebuild/map_fixture.hpp"
#include "casebuild/probe.hpp"
#include "support/run_solver.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using namespace cb::testing;
using cb::testing::Probe;
using rivora::testing::run_command;
using rivora::testing::TempDir;

namespace {

// The lines of a gdalinfo listing that start with `key`.
std::string lines_starting(const std::string& listing, const std::string& key) {
    std::istringstream in(listing);
    std::string found;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) found += line + "\n";
    return found;
}

}  // namespace

TEST(FloodMapFiles, GeoreferencedMapListsTheTerrainFrameInGdalinfo) {
    if (!std::filesystem::exists("/usr/bin/gdalinfo")) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed";
    TempDir temp;
    const char* keep = std::getenv("RIVORA_MAP_CHECK_DIR");
    const std::filesystem::path dir = keep ? std::filesystem::path(keep) : temp.path();
    std::filesystem::create_directories(dir);
    const cb::CaseSpec c = small_breach(45.0);
    cb::write_case(c, dir / "case.cgn");
    const FloodValues v = patterned_values(c);
    write_flood_maps(dir / "case.cgn", v);
    write_descriptor(dir / "case.cgn", rivora::casefile::map_frame_descriptor, write_dem(c, dir / "dem.asc"));
    write_descriptor(dir / "case.cgn", rivora::casefile::crs_descriptor, "EPSG:32654");

    const auto run = run_command(RIVORA_CASE_EXE " map case.cgn --field max-depth --geotiff map.tif --png map.png", dir.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "map.png"));
    const auto map = run_command("/usr/bin/gdalinfo map.tif", dir.string());
    const auto dem = run_command("/usr/bin/gdalinfo dem.asc", dir.string());
    ASSERT_EQ(map.status, 0) << map.out;
    ASSERT_EQ(dem.status, 0) << dem.out;
    EXPECT_NE(map.out.find("Driver: GTiff/GeoTIFF"), std::string::npos) << map.out;
    for (const char* key : {"Size is", "Origin =", "Pixel Size ="}) {
        EXPECT_NE(lines_starting(map.out, key), "") << key << "\n" << map.out;
        EXPECT_EQ(lines_starting(map.out, key), lines_starting(dem.out, key)) << key;
    }
    EXPECT_NE(map.out.find("PROJCRS[\"WGS 84 / UTM zone 54N\""), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("Type=Float64"), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("NoData Value=-9999"), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("Description = MaxDepth(m)"), std::string::npos) << map.out;

    // cell centres and their values, for the check in QGIS
    std::ofstream samples(dir / "samples.csv");
    samples << "x,y,value\n";
    for (int j = 1; j < c.jsize; j += 3)
        for (int i = 1; i < c.isize; i += 3) {
            double x = 0, y = 0;
            for (const auto n : {c.node(i, j), c.node(i + 1, j), c.node(i + 1, j + 1), c.node(i, j + 1)})
                x += c.x[n] / 4, y += c.y[n] / 4;
            samples << fmt::format("{},{},{}\n", x, y, v.depth[c.cell(i, j)]);
        }
}

TEST(FloodMapFiles, FourBreachPositionsRunGiveSharesThatCountTheSingleMaps) {
    TempDir dir;
    // a short reach whose breach opens in the first step (trigger just above the dry crest)
    std::ofstream(dir.file("base.toml")) << R"(preset = "breach"
grid = { nx = 24, length = 120.0, channel_ny = 5, channel_width = 10.0, levee_ny = 2, levee_width = 4.0, floodplain_ny = 6, floodplain_width = 12.0, discharge = 5.0, peak_discharge = 35.0, rise_time = 10.0, duration = 30.0, trigger_height = 0.001 }
conditions = { tuk = 10.0, dt = 0.1, ster = 0.0, alphaSta = 80.0 }
)";
    std::ofstream(dir.file("sweep.toml")) << "[grid]\nbreach_i = [3, 8, 13, 18]\n";
    const std::string tool = RIVORA_CASE_EXE;
    ASSERT_EQ(run_command(tool + " sweep base.toml sweep.toml batch", dir.path().string()).status, 0);
    const std::string env = "RIVORA_BREACH=" RIVORA_BREACH_EXE " RIVORA_CASE=" RIVORA_CASE_EXE " ";
    const auto batch = run_command(env + RIVORA_SOURCE_DIR "/scripts/run-batch batch -j 2", dir.path().string());
    ASSERT_EQ(batch.status, 0) << batch.out;

    // single maps hold the solver's cell values at the cells' centres (the last output's grid)
    const double threshold = 0.05;
    std::vector<Raster> depth, arrival;
    for (int k = 1; k <= 4; ++k) {
        const std::string file = fmt::format("batch/case_{:03}/case.cgn", k);
        for (const char* field : {"max-depth", "arrival"}) {
            const auto run = run_command(tool + " map " + file + " --field " + field + " --resolution 0.5 --geotiff m.tif",
                                         dir.path().string());
            ASSERT_EQ(run.status, 0) << run.out;
            EXPECT_NE(run.out.find("is written without one"), std::string::npos) << run.out;
            (std::string(field) == "arrival" ? arrival : depth).push_back(read_raster(dir / "m.tif"));
        }
        const Probe p(dir / file);
        const auto stored_depth = p.array("/Ovra/FloodMaps", std::string(rivora::casefile::flood_max_depth));
        const auto stored_arrival = p.array("/Ovra/FloodMaps", std::string(rivora::casefile::flood_arrival));
        ASSERT_TRUE(stored_depth && stored_arrival) << file;
        const rivora::casefile::OutputFile out(dir / file);
        const auto grid = out.grid(out.outputs());
        const int is = out.isize(), js = out.jsize();
        int wet = 0, never = 0;
        for (int j = 0; j + 1 < js; ++j)
            for (int i = 0; i + 1 < is; ++i) {
                double x = 0, y = 0;
                for (const std::size_t n : {std::size_t(j) * is + i, std::size_t(j) * is + i + 1, std::size_t(j + 1) * is + i + 1,
                                            std::size_t(j + 1) * is + i})
                    x += grid.x[n] / 4, y += grid.y[n] / 4;
                const std::size_t cell = std::size_t(j) * (is - 1) + i;
                ASSERT_EQ(depth.back().sample(x, y), stored_depth->values[cell]) << file << " cell " << i << ", " << j;
                const double a = stored_arrival->values[cell];
                ASSERT_EQ(arrival.back().sample(x, y), a < 0 ? cb::map_no_data : a) << file << " cell " << i << ", " << j;
                (a < 0 ? never : wet) += 1;
            }
        EXPECT_GT(wet, 0) << file;
        EXPECT_GT(never, 0) << file;
    }

    auto run = run_command(tool + fmt::format(" map batch --field max-depth --exceed {} --resolution 0.5 --geotiff share.tif --png share.png", threshold),
                           dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("N = 4 cases counted: case_001, case_002, case_003, case_004"), std::string::npos) << run.out;
    const Raster share = read_raster(dir / "share.tif");
    std::set<double> shares;
    for (std::size_t p = 0; p < share.values.size(); ++p) {
        if (depth[0].values[p] == cb::map_no_data) {
            ASSERT_EQ(share.values[p], cb::map_no_data) << p;
            continue;
        }
        int count = 0;
        for (const auto& d : depth) count += d.values[p] > threshold;
        ASSERT_EQ(share.values[p], count / 4.0) << p;
        shares.insert(share.values[p]);
    }
    EXPECT_GE(shares.size(), 3u) << "breaches at four positions flood different parts of the land side";

    run = run_command(tool + " map batch --field arrival --stat min --resolution 0.5 --geotiff first.tif", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const Raster first = read_raster(dir / "first.tif");
    for (std::size_t p = 0; p < first.values.size(); ++p) {
        double want = cb::map_no_data;
        for (const auto& a : arrival)
            if (a.values[p] != cb::map_no_data) want = want == cb::map_no_data ? a.values[p] : std::min(want, a.values[p]);
        ASSERT_EQ(first.values[p], want) << p;
    }
}

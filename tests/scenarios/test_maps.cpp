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

// The cases of `base` and dir/sweep.toml written into dir/batch and run there by scripts/run-batch, two at a time.
void run_batch(const TempDir& dir, const std::string& base) {
    const auto sweep = run_command(RIVORA_CASE_EXE " sweep " + base + " sweep.toml batch", dir.path().string());
    ASSERT_EQ(sweep.status, 0) << sweep.out;
    const std::string env = "RIVORA_BREACH=" RIVORA_BREACH_EXE " RIVORA_CASE=" RIVORA_CASE_EXE " ";
    const auto batch = run_command(env + RIVORA_SOURCE_DIR "/scripts/run-batch batch -j 2", dir.path().string());
    ASSERT_EQ(batch.status, 0) << batch.out;
}

// The values of a probability map, each checked to be the share of the single maps above `threshold` at its
// pixel (no data where the first has none).
std::set<double> shares_counting(const Raster& share, const std::vector<Raster>& single, double threshold) {
    std::set<double> shares;
    for (std::size_t p = 0; p < share.values.size(); ++p) {
        int count = 0;
        for (const auto& d : single) count += d.values[p] > threshold;
        const double want = single[0].values[p] == cb::map_no_data ? cb::map_no_data : count / double(single.size());
        if (share.values[p] != want) {
            ADD_FAILURE() << "pixel " << p << ": " << share.values[p] << ", the single maps give " << want;
            return {};
        }
        if (want != cb::map_no_data) shares.insert(want);
    }
    return shares;
}

// The earliest arrival over the single maps at every pixel (no data where none got wet).
void expect_earliest_arrival(const Raster& first, const std::vector<Raster>& single) {
    for (std::size_t p = 0; p < first.values.size(); ++p) {
        double want = cb::map_no_data;
        for (const auto& a : single)
            if (a.values[p] != cb::map_no_data) want = want == cb::map_no_data ? a.values[p] : std::min(want, a.values[p]);
        ASSERT_EQ(first.values[p], want) << p;
    }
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
    ASSERT_NO_FATAL_FAILURE(run_batch(dir, "base.toml"));
    const std::string tool = RIVORA_CASE_EXE;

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
    const std::set<double> shares = shares_counting(share, depth, threshold);
    EXPECT_GE(shares.size(), 3u) << "breaches at four positions flood different parts of the land side";

    run = run_command(tool + " map batch --field arrival --stat min --resolution 0.5 --geotiff first.tif", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    expect_earliest_arrival(read_raster(dir / "first.tif"), arrival);
}

// The shipped river example as a user runs it: it builds from its terrain raster and lines, runs and breaches;
// its maps lie pixel on pixel over the terrain raster in its coordinate reference system (GDAL reads them back),
// a pixel whose centre lies inside a cell holds that cell's value, and QGIS opens the map with the terrain's
// extent and system and reads the same values (the QGIS part skips where its Python bindings are missing).
TEST(FloodMapFiles, TheRiverExampleBuildsRunsAndItsMapsOpenInGis) {
    TempDir dir;
    const std::string tool = RIVORA_CASE_EXE, dem = RIVORA_SOURCE_DIR "/examples/river/dem.asc";
    ASSERT_EQ(run_command(tool + " build " RIVORA_SOURCE_DIR "/examples/river.toml river.cgn", dir.path().string()).status, 0);
    const auto run = rivora::testing::run_solver(dir.file("river.cgn"), dir.path().string(), "2");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("breach: opened at"), std::string::npos) << run.out;

    const rivora::casefile::OutputFile f(dir.file("river.cgn"));
    const auto grid = f.grid(f.outputs());
    const int isize = f.isize(), nx = isize - 1, ny = f.jsize() - 1;
    const Raster terrain = read_raster(dem);
    ASSERT_TRUE(terrain.ok);
    struct Field {
        const char* option;
        std::string_view stored;
    };
    for (const Field field : {Field{"max-depth", rivora::casefile::flood_max_depth},
                              Field{"arrival", rivora::casefile::flood_arrival}}) {
        SCOPED_TRACE(field.option);
        const std::string map = std::string(field.option) + ".tif";
        ASSERT_EQ(run_command(tool + " map river.cgn --field " + field.option + " --geotiff " + map,
                              dir.path().string())
                      .status,
                  0);
        const Raster r = read_raster(dir / map);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.columns, terrain.columns);
        EXPECT_EQ(r.rows, terrain.rows);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(r.gt[k], terrain.gt[k]) << k;
        ASSERT_TRUE(r.crs && terrain.crs);
        EXPECT_TRUE(r.crs->IsSame(terrain.crs.get()));

        // pixel centres strictly inside a cell (a convex quadrilateral) against the cell's stored value
        const auto values = f.flood_map(field.stored);
        ASSERT_EQ(values.size(), std::size_t(nx) * ny);
        std::ofstream samples(dir / (std::string(field.option) + ".csv"));
        samples << "x,y,value\n";
        int checked = 0;
        for (int j = 1; j <= ny; j += 2)
            for (int i = 1; i <= nx; i += 3) {
                const std::size_t n[4] = {std::size_t(j - 1) * isize + i - 1, std::size_t(j - 1) * isize + i,
                                          std::size_t(j) * isize + i, std::size_t(j) * isize + i - 1};
                double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
                for (auto p : n) x0 = std::min(x0, grid.x[p]), x1 = std::max(x1, grid.x[p]), y0 = std::min(y0, grid.y[p]),
                                 y1 = std::max(y1, grid.y[p]);
                for (int row = 0; row < r.rows; ++row)
                    for (int col = 0; col < r.columns; ++col) {
                        const double x = r.gt[0] + (col + 0.5) * r.gt[1], y = r.gt[3] + (row + 0.5) * r.gt[5];
                        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
                        int sign = 0;
                        bool inside = true;
                        for (int e = 0; e < 4 && inside; ++e) {
                            const auto a = n[e], b = n[(e + 1) % 4];
                            const double cross = (grid.x[b] - grid.x[a]) * (y - grid.y[a]) -
                                                 (grid.y[b] - grid.y[a]) * (x - grid.x[a]);
                            const int s = cross > 1e-6 ? 1 : cross < -1e-6 ? -1 : 0;
                            inside = s != 0 && (sign == 0 || s == sign);
                            sign = s;
                        }
                        if (!inside) continue;
                        const double stored = values[std::size_t(j - 1) * nx + i - 1];
                        const double expected = stored < 0.0 ? cb::map_no_data : stored;  // never wet: no data
                        ASSERT_EQ(r.at(col, row), expected) << "cell " << i << "," << j;
                        if (expected != cb::map_no_data)  // QGIS reads no data as NaN
                            samples << fmt::format("{},{},{}\n", x, y, expected);
                        ++checked;
                    }
            }
        EXPECT_GT(checked, 100);
        samples.close();

        if (!std::filesystem::exists("/usr/bin/python3")) continue;
        const auto qgis = run_command("/usr/bin/python3 " RIVORA_SOURCE_DIR "/tests/scenarios/qgis_map_check.py " +
                                          map + " " + dem + " " + field.option + ".csv",
                                      dir.path().string());
        if (qgis.status == 77) {
            std::printf("QGIS check skipped: %s\n", qgis.out.c_str());
            continue;
        }
        EXPECT_EQ(qgis.status, 0) << qgis.out;
        std::printf("%s", qgis.out.c_str());
    }
}

// Four breach positions along the river example, run through scripts/run-batch: each breaches and floods the
// land; the probability map's values are shares k/4, at every pixel the count of the single maps deeper than the
// threshold, and the earliest arrival is the least of the single maps' arrivals.
TEST(FloodMapFiles, FourBreachPositionsOnTheRiverExampleGiveAProbabilityMap) {
    TempDir dir;
    std::ofstream(dir.file("sweep.toml")) << "[breach]\nchainage = [600.0, 1200.0, 1800.0, 2400.0]\n";
    ASSERT_NO_FATAL_FAILURE(run_batch(dir, RIVORA_SOURCE_DIR "/examples/river.toml"));
    const std::string tool = RIVORA_CASE_EXE;

    const double threshold = 0.5;
    std::vector<Raster> depth, arrival;
    for (int k = 1; k <= 4; ++k) {
        const std::string file = fmt::format("batch/case_{:03}/case.cgn", k);
        const std::ifstream log(dir / fmt::format("batch/case_{:03}/run.log", k));
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find("breach: opened at"), std::string::npos) << file;
        for (const char* field : {"max-depth", "arrival"}) {
            const auto run = run_command(tool + " map " + file + " --field " + field + " --geotiff m.tif", dir.path().string());
            ASSERT_EQ(run.status, 0) << run.out;
            (std::string(field) == "arrival" ? arrival : depth).push_back(read_raster(dir / "m.tif"));
        }
    }
    auto run = run_command(tool + fmt::format(" map batch --field max-depth --exceed {} --geotiff share.tif", threshold),
                           dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const Raster share = read_raster(dir / "share.tif");
    const std::set<double> shares = shares_counting(share, depth, threshold);
    EXPECT_EQ(shares, (std::set<double>{0.0, 0.25, 0.5, 0.75, 1.0}));  // the four breaches flood different land

    run = run_command(tool + " map batch --field arrival --stat min --geotiff first.tif", dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    expect_earliest_arrival(read_raster(dir / "first.tif"), arrival);
}

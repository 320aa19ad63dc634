// Flood maps as a user opens them: a map of a case built on a terrain raster has the raster's size, origin, pixel
// size and coordinate reference system in gdalinfo's listing, its no-data value, and a PNG beside it. With
// RIVORA_MAP_CHECK_DIR set the files stay in that folder, with the cell values at sample points in samples.csv,
// for the check in QGIS (qgis_map_check.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "casebuild/map_fixture.hpp"
#include "support/run_solver.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using namespace cb::testing;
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

// Test helpers for flood maps: a small breach case moved to projected coordinates with a terrain raster
// (an ESRI ASCII grid with its .prj) whose frame and coordinate reference system the case names, flood
// statistics written into it as the solver stores them, and a GeoTIFF read back through GDAL.
// Writes: "/Ovra/FloodMaps", the "MapFrame" and "CoordinateReferenceSystem" descriptors.
#pragma once

#include <cgnslib.h>
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "case/casebuild.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild::testing {

// One value per cell for every statistic of "/Ovra/FloodMaps".
struct FloodValues {
    std::vector<double> depth, speed, hazard, arrival, duration, bed;
    double wet_depth = 0.01, time = 600;
};

// Values that differ from cell to cell (and from case to case with `seed`); arrival -1 (never wet) on every
// fifth cell.
inline FloodValues patterned_values(const CaseSpec& c, double seed = 0) {
    FloodValues v;
    for (int j = 1; j < c.jsize; ++j)
        for (int i = 1; i < c.isize; ++i) {
            const double k = c.cell(i, j);
            const double noise = std::sin(12.9898 * k + 78.233 * seed) * 43758.5453;
            const double d = 1.3 * (noise - std::floor(noise));  // 0 .. 1.3 m, irregular
            v.depth.push_back(d);
            v.speed.push_back(0.5 + 0.001 * k + 0.1 * seed);
            v.hazard.push_back(d * (0.5 + 0.001 * k));
            v.arrival.push_back(static_cast<int>(k + seed) % 5 == 0 ? -1.0 : 10.0 * k + 3.0 * seed + 0.25);
            v.duration.push_back(600 - 10.0 * k / 3);
            v.bed.push_back(0.01 * (static_cast<int>(k) % 7 - 3) + 0.001 * seed);
        }
    return v;
}

inline void write_flood_maps(const std::filesystem::path& file, const FloodValues& v) {
    int fn = 0;
    ASSERT_EQ(cg_open(file.c_str(), CG_MODE_MODIFY, &fn), CG_OK) << file;
    ASSERT_EQ(cg_gopath(fn, "/Ovra"), CG_OK);
    ASSERT_EQ(cg_user_data_write(std::string(casefile::flood_maps_node).c_str()), CG_OK);
    ASSERT_EQ(cg_gopath(fn, ("/Ovra/" + std::string(casefile::flood_maps_node)).c_str()), CG_OK);
    const auto put = [&](std::string_view name, const std::vector<double>& a) {
        const cgsize_t n = static_cast<cgsize_t>(a.size());
        EXPECT_EQ(cg_array_write(std::string(name).c_str(), CGNS_ENUMV(RealDouble), 1, &n, a.data()), CG_OK)
            << name << ": " << cg_get_error();
    };
    put(casefile::flood_max_depth, v.depth);
    put(casefile::flood_max_speed, v.speed);
    put(casefile::flood_max_hazard, v.hazard);
    put(casefile::flood_arrival, v.arrival);
    put(casefile::flood_duration, v.duration);
    put(casefile::flood_bed_change, v.bed);
    put(casefile::flood_wet_depth, {v.wet_depth});
    put(casefile::flood_time, {v.time});
    cg_close(fn);
}

inline void write_descriptor(const std::filesystem::path& file, std::string_view name, const std::string& text) {
    int fn = 0;
    ASSERT_EQ(cg_open(file.c_str(), CG_MODE_MODIFY, &fn), CG_OK) << file;
    ASSERT_EQ(cg_gopath(fn, "/Ovra"), CG_OK);
    ASSERT_EQ(cg_descriptor_write(std::string(name).c_str(), text.c_str()), CG_OK);
    cg_close(fn);
}

// The breach preset, small, its grid moved into UTM zone 54 coordinates.
inline CaseSpec small_breach(double angle = 0) {
    Options o;
    o.set("nx", 12.0).set("length", 60.0).set("channel_ny", 4.0).set("channel_width", 8.0).set("levee_ny", 2.0);
    o.set("levee_width", 3.0).set("floodplain_ny", 4.0).set("floodplain_width", 8.0).set("breach_i", 5.0);
    if (angle != 0) o.set("angle", angle);
    CaseSpec c = preset("breach", o);
    for (double& x : c.x) x += 500010.0;
    for (double& y : c.y) y += 3900010.0;
    return c;
}

// A terrain raster around the grid (a margin of `margin` m, pixels of `pixel` m), as an ESRI ASCII grid with a
// .prj; returns its frame as the "MapFrame" text.
inline std::string write_dem(const CaseSpec& c, const std::filesystem::path& asc, const std::string& epsg = "EPSG:32654",
                             double pixel = 0.5, double margin = 4) {
    const auto [xa, xb] = std::minmax_element(c.x.begin(), c.x.end());
    const auto [ya, yb] = std::minmax_element(c.y.begin(), c.y.end());
    const double x0 = std::floor(*xa - margin), y_low = std::floor(*ya - margin);
    const int cols = static_cast<int>(std::ceil((*xb + margin - x0) / pixel));
    const int rows = static_cast<int>(std::ceil((*yb + margin - y_low) / pixel));
    std::ofstream out(asc);
    out << fmt::format("ncols {}\nnrows {}\nxllcorner {}\nyllcorner {}\ncellsize {}\nNODATA_value -9999\n", cols, rows, x0, y_low, pixel);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < cols; ++k) out << (k ? " " : "") << fmt::format("{:.2f}", 10.0 + 0.01 * k - 0.02 * r);
        out << "\n";
    }
    OGRSpatialReference srs;
    srs.SetFromUserInput(epsg.c_str());
    char* wkt = nullptr;
    const char* options[] = {"FORMAT=WKT1_ESRI", nullptr};
    srs.exportToWkt(&wkt, options);
    std::ofstream(std::filesystem::path(asc).replace_extension(".prj")) << wkt;
    CPLFree(wkt);
    return fmt::format("{} {} {} {} {} {}", x0, y_low + rows * pixel, pixel, pixel, cols, rows);
}

// A GeoTIFF (or any raster) read back through GDAL.
struct Raster {
    bool ok = false;
    double gt[6] = {};
    int columns = 0, rows = 0;
    GDALDataType type = GDT_Unknown;
    bool has_no_data = false;
    double no_data = 0;
    std::unique_ptr<OGRSpatialReference> crs;  // null: none
    std::string description;
    std::vector<double> values;  // row 0 north
    double at(int col, int row) const { return values[std::size_t(row) * columns + col]; }
    // the value of the pixel that holds (x, y)
    double sample(double x, double y) const {
        const int col = static_cast<int>(std::floor((x - gt[0]) / gt[1]));
        const int row = static_cast<int>(std::floor((y - gt[3]) / gt[5]));
        return at(col, row);
    }
};

inline Raster read_raster(const std::filesystem::path& file) {
    GDALAllRegister();
    Raster r;
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return r;
    r.ok = true;
    ds->GetGeoTransform(r.gt);
    r.columns = ds->GetRasterXSize();
    r.rows = ds->GetRasterYSize();
    GDALRasterBand* b = ds->GetRasterBand(1);
    r.type = b->GetRasterDataType();
    int has = 0;
    r.no_data = b->GetNoDataValue(&has);
    r.has_no_data = has != 0;
    r.description = b->GetDescription();
    if (const OGRSpatialReference* s = ds->GetSpatialRef()) r.crs = std::make_unique<OGRSpatialReference>(*s);
    r.values.resize(std::size_t(r.columns) * r.rows);
    if (b->RasterIO(GF_Read, 0, 0, r.columns, r.rows, r.values.data(), r.columns, r.rows, GDT_Float64, 0, 0) != CE_None)
        r.ok = false;
    return r;
}

inline bool same_crs(const OGRSpatialReference* a, const std::string& definition) {
    if (!a) return false;
    OGRSpatialReference b;
    b.SetFromUserInput(definition.c_str());
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return a->IsSame(&b, options);
}

}  // namespace rivora::casebuild::testing

// Terrain rasters, lines and polygons for cases built from georeferenced data, all read through GDAL:
// a north-up raster's first band sampled bilinearly between pixel centres (or per pixel), a line from a vector
// layer (one line feature, or the points of a point layer in file order), polygons with a value each.
// Vector data in another coordinate reference system than the terrain is transformed into the terrain's.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivora::casebuild::geo {

struct Point {
    double x = 0, y = 0;
};

// A single-band north-up raster in memory: pixel (c, r), c = 0..columns-1 eastward, r = 0..rows-1 southward,
// covers x0 + c dx .. x0 + (c+1) dx and y0 - (r+1) dy .. y0 - r dy.
struct Raster {
    std::string name;  // as the case description gives it, for messages
    int columns = 0, rows = 0;
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
    // the pixels read: columns c0 .. c0+wc-1, rows r0 .. r0+wr-1 (the whole raster unless a box was given)
    int c0 = 0, r0 = 0, wc = 0, wr = 0;
    std::vector<double> values;  // those pixels row by row from the north, first index fastest
    std::optional<double> no_data;
    std::string crs;  // WKT; empty when the file has none

    enum class Status { ok, outside, no_data };
    // Bilinear interpolation between the four pixel centres around (x, y); within half a pixel of the raster's edge
    // the edge pixels' values are held. A point beyond the extent is `outside`; a no-data pixel with a weight is
    // `no_data`. A point within the extent whose pixels were not read throws std::logic_error.
    Status bilinear(double x, double y, double& z) const;
    // The value of the pixel holding (x, y).
    Status pixel(double x, double y, double& v) const;
    // "x0 .. x1, y0 .. y1" of the whole raster.
    std::string extent_text() const;
    // The frame as "x0 y0 dx dy columns rows".
    std::string frame_text() const;
    // The value of pixel (c, r); throws std::logic_error when it was not read.
    double at(int c, int r) const;
};

// A box of coordinates, x0 <= x1, y0 <= y1.
struct Box {
    double x0, y0, x1, y1;
};

// Reads band 1 of a raster (GeoTIFF, ESRI ASCII grid, any raster GDAL opens): only the pixels within two pixels of
// `box` when one is given (a large terrain model is not read whole), else all. `name` is how messages name it.
// Throws std::runtime_error for an unreadable file or a rotated or south-up frame.
Raster read_raster(const std::filesystem::path& file, std::string_view name, const std::optional<Box>& box = {});

// The coordinate reference system of a raster as WKT; empty when it has none.
std::string raster_crs(const std::filesystem::path& file, std::string_view name);

// A line from a vector file (GeoJSON, shapefile, GeoPackage, CSV of points with x/y columns): the layer's single
// line feature (after the attribute filter `where`, an OGR SQL expression; empty: none), or the points of a
// point layer in file order. Coordinates transformed into `crs` (WKT) when both it and the layer's are known.
std::vector<Point> read_line(const std::filesystem::path& file, std::string_view name, std::string_view where,
                             std::string_view crs);

// Polygons (a polygon feature's outer ring and holes; a multipolygon's parts) with a value each: the number in
// `field`, or `constant` when `field` is empty.
struct Polygon {
    std::vector<std::vector<Point>> rings;  // closed rings; a point inside an odd number of them is inside
    double value = 0;
    bool contains(Point p) const;
};
std::vector<Polygon> read_polygons(const std::filesystem::path& file, std::string_view name, std::string_view where,
                                   std::string_view field, double constant, std::string_view crs);

}  // namespace rivora::casebuild::geo

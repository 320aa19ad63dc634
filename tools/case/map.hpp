// Flood maps for GIS: a flood statistic of a run ("/Ovra/FloodMaps") resampled from the cells onto a regular
// north-up raster and written as GeoTIFF (and on request as a PNG with a colour bar); over a sweep folder, the
// share of scenarios above a threshold or a statistic over them. Reads the "MapFrame" and
// "CoordinateReferenceSystem" descriptors of the case file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivora::casebuild {

// Value of a raster pixel that has none: outside the grid, or a cell that never became wet (arrival).
inline constexpr double map_no_data = -9999.0;

// The names of the fields on the command line: "max-depth", "max-speed", "hazard", "arrival", "duration",
// "bed-change".
const std::vector<std::string_view>& map_field_names();

// A north-up raster frame: top-left corner (x0, y0), pixel width dx and height dy (both positive), columns
// eastwards and rows southwards.
struct RasterFrame {
    double x0 = 0, y0 = 0, dx = 0, dy = 0;
    int columns = 0, rows = 0;
    double centre_x(int c) const { return x0 + (c + 0.5) * dx; }
    double centre_y(int r) const { return y0 - (r + 0.5) * dy; }
};

// The text of a "MapFrame" descriptor, "x0 y0 dx dy columns rows". Throws std::runtime_error naming `source`
// for anything else (missing or extra numbers, a pixel size that is not positive, a count that is not a whole
// number from 1 to 100000).
RasterFrame parse_map_frame(std::string_view text, const std::string& source);

struct MapRequest {
    std::filesystem::path input;       // a case file, or a sweep folder (batch)
    std::string field;                 // one of map_field_names()
    std::filesystem::path geotiff;
    std::filesystem::path png;         // empty: none
    std::string crs;                   // --crs: the map's coordinate reference system (anything GDAL reads)
    std::filesystem::path like;        // --like: take this raster's frame and coordinate reference system
    std::optional<double> resolution;  // --resolution: the grid's bounding box at this pixel size
    std::optional<double> exceed;      // batch: share of scenarios above this value
    std::string stat;                  // batch: "min", "max" or "mean" over the scenarios
};

// Writes the map(s) the request asks for and returns what to tell the user, one line each. Throws
// std::runtime_error with a message for the user: a case file without flood maps, an unknown field, a frame
// that does not overlap the grid, a file that cannot be written, a batch case with another grid size.
std::vector<std::string> write_map(const MapRequest& request);

}  // namespace rivora::casebuild

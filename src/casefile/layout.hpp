// The case file's node layout, in one place: base "Ovra" with "CalculationConditions" and "BaseIterativeData",
// zone "OvraZone" with the input grid "GridCoordinates", "GridConditions" and "ZoneIterativeData", and per output k
// a flow solution "FlowSolution"k and a grid "GridCoordinatesForSolution"k. Finding the base and zone, node names
// and paths, and read-only access to the outputs (the case tool and the tests); cf.cpp writes the outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rivora::casefile {

// Node names of the layout.
inline constexpr std::string_view case_base = "Ovra";
inline constexpr std::string_view case_zone = "OvraZone";
inline constexpr std::string_view conditions_node = "CalculationConditions";
inline constexpr std::string_view attributes_node = "GridConditions";
inline constexpr std::string_view input_grid_node = "GridCoordinates";
inline constexpr std::string_view base_iterative_node = "BaseIterativeData";
inline constexpr std::string_view zone_iterative_node = "ZoneIterativeData";
inline constexpr std::string_view solution_pointers = "FlowSolutionPointers";
inline constexpr std::string_view grid_pointers = "GridCoordinatesPointers";
inline constexpr std::string_view time_series = "TimeValues";

// Flood statistics of a run, under the base (beside what the pre-processor reads, so its view is unchanged):
// "/Ovra/FloodMaps" holds one real array per statistic over the cells (case-file cell order, first index fastest;
// names without "/", which ADF refuses), the wet threshold "WetDepth(m)" and "Time(s)", the time they run to, one
// value each. Arrival is -1 in a cell that never became wet. Written over at every output step and at the end.
inline constexpr std::string_view flood_maps_node = "FloodMaps";
inline constexpr std::string_view flood_max_depth = "MaxDepth(m)";
inline constexpr std::string_view flood_max_speed = "MaxSpeed(ms-1)";
inline constexpr std::string_view flood_max_hazard = "MaxDepthSpeed(m2s-1)";  // largest depth x speed
inline constexpr std::string_view flood_arrival = "ArrivalTime(s)";          // first time deeper than WetDepth
inline constexpr std::string_view flood_duration = "WetDuration(s)";         // time deeper than WetDepth
inline constexpr std::string_view flood_bed_change = "BedChange(m)";         // bed minus initial bed, cells
inline constexpr std::string_view flood_wet_depth = "WetDepth(m)";
inline constexpr std::string_view flood_time = "Time(s)";
// The coordinate reference system of the grid's coordinates (a Descriptor under the base, any definition GDAL
// reads: WKT, "EPSG:n"); written by the case tool when the case came from georeferenced data.
inline constexpr std::string_view crs_descriptor = "CoordinateReferenceSystem";
// The raster frame maps are drawn on by default (a Descriptor under the base, written with the CRS): the terrain
// raster's north-up frame as text "x0 y0 dx dy columns rows" (top-left corner, pixel width and height, both
// positive; rows run south from y0).
inline constexpr std::string_view map_frame_descriptor = "MapFrame";

// "FlowSolution"k and "GridCoordinatesForSolution"k of output k (1-based).
std::string solution_node(int k);
std::string solution_grid_node(int k);

// Paths from the file's root: "/Ovra", "/Ovra/CalculationConditions"[/key], "/Ovra/OvraZone",
// "/Ovra/OvraZone/GridConditions"[/name].
std::string base_path();
std::string conditions_path();
std::string condition_path(std::string_view key);
std::string zone_path();
std::string attributes_path();
std::string attribute_path(std::string_view name);

// 1-based CGNS indices of the case nodes of an open file: base "Ovra" (sibling names are unique, so there is at
// most one) and its zone "OvraZone"; 0 for what is absent.
struct CaseNodes {
    int base = 0, zone = 0;
};
// Status 0, or the library's code when a base or zone cannot be listed.
int find_case_nodes(int fn, CaseNodes& nodes);

// A case file opened read-only with its base and zone found; what a run appended read back.
class OutputFile {
public:
    // What the file must hold: base and zone (outputs), or only the base (a listing of any case file).
    enum class Needs { zone, base };
    // Throws std::runtime_error for an unreadable file or another layout.
    explicit OutputFile(const std::filesystem::path& path, Needs needs = Needs::zone);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    int handle() const { return fn_; }
    bool has_zone() const { return zone_ != 0; }
    int isize() const { return isize_; }
    int jsize() const { return jsize_; }
    std::size_t nodes() const { return std::size_t(isize_) * std::size_t(jsize_); }
    // Outputs present: the flow solutions of the zone.
    int outputs() const { return solutions_; }
    // Grids of the zone, the input grid included (0 without a zone).
    int grids() const;

    // A series of "BaseIterativeData" ("TimeValues", "DischValues"); empty when absent.
    std::vector<double> series(const std::string& name) const;
    // Number of values stored in that series (0 when absent), without reading them.
    std::size_t series_length(const std::string& name) const;
    // Time of output k (1-based): "TimeValues"[k-1]; throws when the file has no time for it.
    double time(int k) const;

    struct Field {
        std::string name;
        bool integer = false;
    };
    // Fields of output k (1-based) in stored order.
    std::vector<Field> fields(int k) const;
    // Field of output k as doubles in case-file node order; empty when output k has no such field.
    std::vector<double> field(int k, const std::string& name) const;

    struct Coordinates {
        std::vector<double> x, y;
    };
    // Node coordinates written with output k ("GridCoordinatesForSolution"k); empty when there are none.
    Coordinates output_grid(int k) const;
    // Node coordinates of output k: its own grid, else the input grid; throws when neither is readable.
    Coordinates grid(int k) const;

    // Array `name` of the flood statistics ("/Ovra/FloodMaps") as doubles; empty when absent or unreadable.
    std::vector<double> flood_map(std::string_view name) const;

    // A cell attribute under "GridConditions" as (isize-1) x (jsize-1) integers; empty when absent or of another
    // length.
    std::vector<int32_t> cell_attribute(const std::string& name) const;

private:
    int solution_index(int k) const;  // cg index of "FlowSolution"k (k itself when no node has that name)
    Coordinates read_grid(int g) const;

    std::string path_;
    int fn_ = -1, base_ = 0, zone_ = 0, solutions_ = 0, isize_ = 0, jsize_ = 0;
};

}  // namespace rivora::casefile

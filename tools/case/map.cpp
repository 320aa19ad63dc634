// Flood maps: each pixel of a north-up raster takes the value of the grid cell whose quadrilateral contains the
// pixel's centre (the grid of the last output, else the input grid), no-data outside the grid and where a cell
// never became wet; over a sweep folder the share of scenarios above a threshold, or their min, max or mean.
// Reads "/Ovra/FloodMaps" and the "MapFrame" and "CoordinateReferenceSystem" descriptors; writes through GDAL.
#include "case/map.hpp"

#include <cgnslib.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "case/draw.hpp"
#include "case/sweep.hpp"
#include "casefile/layout.hpp"

namespace rivora::casebuild {

namespace flood_map {
namespace {

// Ends the map with one line of text, which the command line prints as its error. Being marked
// noreturn, it can close a function that returns a value, as in field_info.
[[noreturn]] void map_fail(const std::string& text) { throw std::runtime_error(text); }

// One row of the table below, tying the name a user types to the array that is read and the text
// that is drawn.
struct FieldInfo {
    std::string_view option;  // command-line name
    std::string_view stored;  // array under "/Ovra/FloodMaps"
    std::string_view label;   // colour bar
    bool negative_is_none;    // a negative value means "never" (arrival)
};

// Both the lookup and map_field_names walk this table, so a new row reaches the command line and
// the error text together, in this order. A row whose negative values are real data, as a lowered
// bed gives, must keep the last column false, or those cells would become no-data.
constexpr FieldInfo fields[] = {
    {"max-depth", casefile::flood_max_depth, "largest depth (m)", false},
    {"max-speed", casefile::flood_max_speed, "largest speed (m/s)", false},
    {"hazard", casefile::flood_max_hazard, "largest depth x speed (m2/s)", false},
    {"arrival", casefile::flood_arrival, "arrival time (s)", true},
    {"duration", casefile::flood_duration, "time wet (s)", false},
    {"bed-change", casefile::flood_bed_change, "bed change (m)", false},
};

// The result refers to the constant table and stays valid for the whole program. An unknown name
// is answered with the list of options, joined with commas from the second one on.
const FieldInfo& field_info(const std::string& name) {
    for (const auto& f : fields)
        if (f.option == name) return f;
    std::string known;
    for (const auto& f : fields) known += fmt::format("{}{}", known.empty() ? "" : ", ", f.option);
    map_fail(fmt::format("unknown field \"{}\": the flood maps are {}", name, known));
}

// GDAL's messages are collected, not printed: the last one goes into ours.
class QuietGdal {
public:
    // Registers the drivers, then silences GDAL for the lifetime of the object. The reset drops an
    // error left from earlier, which gdal_message would otherwise report as the reason for a later
    // failure.
    QuietGdal() {
        GDALAllRegister();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    // Handlers form a stack, so each push needs exactly one pop, also when an exception leaves the
    // map.
    ~QuietGdal() { CPLPopErrorHandler(); }
    // A copy would pop the handler a second time and remove one that belongs to somebody else.
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// Call it right after the failing GDAL call, since a later error replaces the text. The message is
// copied out of GDAL's buffer.
std::string gdal_message() {
    const std::string m = CPLGetLastErrorMsg();
    return m.empty() ? "GDAL gives no reason" : m;
}

// A coordinate reference system from any definition GDAL reads, with x east and y north.
std::unique_ptr<OGRSpatialReference> spatial_reference(const std::string& text, const std::string& source) {
    auto srs = std::make_unique<OGRSpatialReference>();
    if (srs->SetFromUserInput(text.c_str()) != OGRERR_NONE)
        map_fail(fmt::format("{}: \"{}\" is no coordinate reference system GDAL knows", source, text));
    // Some systems officially put north first: EPSG:4326 is latitude, then longitude. Without this
    // line the coordinates passed to a transformation, x first, would be taken in the wrong order.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// Gives for example EPSG:32654 (WGS 84 / UTM zone 54N). GDAL returns null for a missing authority,
// code or name; without the first two the bare name is used.
std::string crs_name(const OGRSpatialReference& srs) {
    const char* auth = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    const char* name = srs.GetName();
    std::string text = name ? name : "unnamed";
    if (auth && code) text = fmt::format("{}:{} ({})", auth, code, text);
    return text;
}

// One case: a flood statistic per cell and the grid it is drawn on.
struct CaseField {
    std::string path;
    int isize = 0, jsize = 0;
    std::vector<double> x, y;    // nodes, case-file order
    std::vector<double> values;  // cells, case-file order; map_no_data where there is none
    double time = 0;             // "Time(s)" of the statistics
    std::string crs;             // "CoordinateReferenceSystem", empty when absent
    std::string frame;           // "MapFrame", empty when absent
};

// Walks the descriptors under the base node and returns the text of the first with this name. A
// missing node, an unreadable entry and an empty text all give an empty string, which callers
// treat as absent. It moves the current position in the file, so other readers must go to their
// own node again.
std::string descriptor(int fn, const std::string& name) {
    if (cg_gopath(fn, casefile::base_path().c_str()) != CG_OK) return {};
    int n = 0;
    if (cg_ndescriptors(&n) != CG_OK) return {};
    for (int k = 1; k <= n; ++k) {
        // CGNS names have at most 32 characters; the extra one is the closing zero.
        char dname[33] = {};
        char* text = nullptr;
        if (cg_descriptor_read(k, dname, &text) != CG_OK) continue;
        std::string value = text ? text : "";
        // The library allocates the text and leaves freeing it to the caller, hence the copy into
        // value first.
        if (text) cg_free(text);
        if (name == dname) return value;
    }
    return {};
}

// The array `name` under "/Ovra/FloodMaps" as doubles when it holds `expected` numbers; else empty, with
// `stored` the number of values it holds (0 when absent). Nothing is read before the length is known to fit.
std::vector<double> flood_array(int fn, std::string_view name, std::size_t expected, std::size_t& stored) {
    // Cleared first, so that the early returns below cannot leave the count of a previous call in
    // the caller's variable.
    stored = 0;
    const std::string node = casefile::base_path() + "/" + std::string(casefile::flood_maps_node);
    if (cg_gopath(fn, node.c_str()) != CG_OK) return {};
    int n = 0;
    cg_narrays(&n);
    for (int a = 1; a <= n; ++a) {
        char aname[33] = {};
        DataType_t type;
        int dim = 0;
        cgsize_t dims[12] = {};
        if (cg_array_info(a, aname, &type, &dim, dims) != CG_OK || name != aname) continue;
        // Multiplies the dimensions, so an array of 20 x 10 counts 200 values just like a flat one
        // of 200. An array without dimensions, or with one of size zero, counts as 0.
        std::size_t count = dim > 0 ? 1 : 0;
        for (int d = 0; d < dim && d < 12; ++d)
            count = dims[d] > 0 ? count * static_cast<std::size_t>(dims[d]) : 0;
        stored = count;
        // The count has been stored by now, so the caller can tell a wrong length from text of the
        // right length, which also comes back empty.
        if (count != expected || type == CGNS_ENUMV(Character)) return {};
        std::vector<double> v(count);
        // Lets the library convert from the stored number type, so single-precision arrays are
        // accepted as well.
        if (cg_array_read_as(a, CGNS_ENUMV(RealDouble), v.data()) != CG_OK) return {};
        return v;
    }
    return {};
}

// Tests for the node by going to it, which also changes the current position in the file.
bool has_flood_maps(int fn) {
    const std::string node = casefile::base_path() + "/" + std::string(casefile::flood_maps_node);
    return cg_gopath(fn, node.c_str()) == CG_OK;
}

// Reads one statistic with its grid and descriptors, failing with a separate message for each way
// the file can be unfit. After it returns, values has one entry per cell of the grid, which
// resample relies on when it indexes without a check.
CaseField read_case_field(const std::filesystem::path& file, const FieldInfo& info) {
    const casefile::OutputFile f(file);
    CaseField c;
    c.path = f.path();
    c.isize = f.isize();
    c.jsize = f.jsize();
    // Must precede the cell count below: with no node in a direction, the subtraction would give
    // -1 and turn into a huge unsigned number.
    if (c.isize < 2 || c.jsize < 2) map_fail(fmt::format("{}: a grid of {} x {} nodes has no cells", c.path, c.isize, c.jsize));
    if (!has_flood_maps(f.handle()))
        map_fail(fmt::format("{} holds no flood maps (\"/{}/{}\"): run the solver on it first", c.path, casefile::case_base,
                             casefile::flood_maps_node));
    // Cells lie between nodes: 101 x 51 nodes give 100 x 50 = 5000 cells.
    const std::size_t cells = std::size_t(c.isize - 1) * std::size_t(c.jsize - 1);
    std::size_t stored = 0;
    c.values = flood_array(f.handle(), info.stored, cells, stored);
    // The order of these three tests gives each its meaning: no values means the array is absent,
    // another count means it belongs to a different grid, and the right count with an empty result
    // means it could not be read as numbers.
    if (stored == 0)
        map_fail(fmt::format("{}: \"/{}/{}\" has no \"{}\"", c.path, casefile::case_base, casefile::flood_maps_node, info.stored));
    if (stored != cells)
        map_fail(fmt::format("{}: \"/{}/{}/{}\" holds {} values, expected {} (one per cell)", c.path, casefile::case_base,
                             casefile::flood_maps_node, info.stored, stored, cells));
    if (c.values.empty())
        map_fail(fmt::format("{}: \"/{}/{}/{}\" cannot be read as numbers", c.path, casefile::case_base,
                             casefile::flood_maps_node, info.stored));
    // Applied for the arrival field alone; an arrival of -1 becomes no-data here, so that neither
    // the raster nor the minimum over a sweep takes it for a time.
    if (info.negative_is_none)
        for (double& v : c.values)
            if (v < 0) v = map_no_data;
    // A missing or unreadable time does not stop the map: it becomes NaN, which time_text words
    // differently. The count in stored is overwritten, as its checks are done.
    const auto time = flood_array(f.handle(), casefile::flood_time, 1, stored);
    c.time = time.size() == 1 ? time[0] : std::numeric_limits<double>::quiet_NaN();
    // the grid the statistics belong to: the last output's (banks may have moved), else the input grid
    const auto grid = f.grid(f.outputs());
    c.x = grid.x;
    c.y = grid.y;
    c.crs = descriptor(f.handle(), std::string(casefile::crs_descriptor));
    c.frame = descriptor(f.handle(), std::string(casefile::map_frame_descriptor));
    return c;
}

// Finds the cell whose quadrilateral contains a point: cells binned by their bounding boxes into a uniform
// table of buckets; within a bucket the cells are in case-file order, and the first that contains the point
// (edges included) is the answer, so a point on an edge between two cells takes the lower-numbered one.
class CellLocator {
public:
    // Keeps a reference to the case, which must outlive the locator. Each cell is entered in all
    // buckets its bounding box touches, so a lookup has to read a single bucket.
    CellLocator(const CaseField& c) : c_(c) {
        const int nx = c.isize - 1, ny = c.jsize - 1;
        lo_x_ = *std::min_element(c.x.begin(), c.x.end());
        hi_x_ = *std::max_element(c.x.begin(), c.x.end());
        lo_y_ = *std::min_element(c.y.begin(), c.y.end());
        hi_y_ = *std::max_element(c.y.begin(), c.y.end());
        // The lower bound keeps the divisions below defined when all nodes share one x or one y.
        const double w = std::max(hi_x_ - lo_x_, 1e-12), h = std::max(hi_y_ - lo_y_, 1e-12);
        // Aims at about one bucket per cell, with buckets nearly square. For 100 x 25 cells over
        // 400 x 100 m, per_side is 50 and w / h is 4, giving 50 * 2 = 100 by 50 * 0.5 = 25
        // buckets. The upper limit of 4096 a side bounds the memory for very large grids.
        const double per_side = std::sqrt(double(nx) * ny);
        bx_ = std::clamp(static_cast<int>(per_side * std::sqrt(w / h)), 1, 4096);
        by_ = std::clamp(static_cast<int>(per_side * std::sqrt(h / w)), 1, 4096);
        sx_ = bx_ / w;
        sy_ = by_ / h;
        buckets_.resize(std::size_t(bx_) * by_);
        // Running j outside and i inside enters the cells in rising number; the rule for points on
        // a shared edge depends on this order.
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
                for (const auto q : corners(i, j)) {
                    x0 = std::min(x0, c.x[q]), x1 = std::max(x1, c.x[q]);
                    y0 = std::min(y0, c.y[q]), y1 = std::max(y1, c.y[q]);
                }
                // The bucket range comes from the same functions find uses, so rounding and
                // clamping treat the cell's box and the searched point alike.
                for (int b = bucket_y(y0); b <= bucket_y(y1); ++b)
                    for (int a = bucket_x(x0); a <= bucket_x(x1); ++a)
                        buckets_[std::size_t(b) * bx_ + a].push_back(std::size_t(j) * nx + i);
            }
    }

    // Cell index (case-file order) containing (x, y), or -1.
    int64_t find(double x, double y) const {
        // Written as a negated test so that NaN coordinates are turned away too. Without it, a
        // point outside would be clamped into a border bucket and searched for nothing.
        if (!(x >= lo_x_ && x <= hi_x_ && y >= lo_y_ && y <= hi_y_)) return -1;
        const int nx = c_.isize - 1;
        for (const std::size_t cell : buckets_[std::size_t(bucket_y(y)) * bx_ + bucket_x(x)]) {
            // Undoes the numbering j * nx + i of the constructor: with nx = 100, cell 205 is i =
            // 5, j = 2.
            const int i = static_cast<int>(cell % nx), j = static_cast<int>(cell / nx);
            if (contains(corners(i, j), x, y)) return static_cast<int64_t>(cell);
        }
        // A point can lie in the grid's bounding box and still be in no cell, as beside a curved
        // channel.
        return -1;
    }

    double lo_x() const { return lo_x_; }
    double hi_x() const { return hi_x_; }
    double lo_y() const { return lo_y_; }
    double hi_y() const { return hi_y_; }

private:
    // 0-based cell (i, j): its corner nodes in order around it
    std::array<std::size_t, 4> corners(int i, int j) const {
        // Widened before multiplying, so that node numbers of a large grid are not computed in
        // int.
        const std::size_t is = c_.isize;
        // With 4 nodes per row, cell (1, 0) has the corners 1, 2, 6, 5. Taking them as 1, 2, 5, 6
        // would join them into a crossed shape, and contains would give wrong answers.
        return {std::size_t(j) * is + i, std::size_t(j) * is + i + 1, std::size_t(j + 1) * is + i + 1,
                std::size_t(j + 1) * is + i};
    }
    // A point exactly on the upper border computes bx_, one past the last column; the clamp puts
    // it into the last one.
    int bucket_x(double x) const { return std::clamp(static_cast<int>((x - lo_x_) * sx_), 0, bx_ - 1); }
    int bucket_y(double y) const { return std::clamp(static_cast<int>((y - lo_y_) * sy_), 0, by_ - 1); }

    // Inside the quadrilateral or on its edges (crossing rule; any quadrilateral, convex or not).
    bool contains(const std::array<std::size_t, 4>& q, double x, double y) const {
        bool inside = false;
        for (int e = 0; e < 4; ++e) {
            const double ax = c_.x[q[e]], ay = c_.y[q[e]], bx = c_.x[q[(e + 1) % 4]], by = c_.y[q[(e + 1) % 4]];
            // Zero when the point lies on the infinite line through the edge; the comparison with
            // the edge's own box then limits it to the segment itself.
            const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            if (cross == 0 && x >= std::min(ax, bx) && x <= std::max(ax, bx) && y >= std::min(ay, by) &&
                y <= std::max(ay, by))
                return true;
            // Counts edges crossed by a ray towards larger x. An edge counts when exactly one of
            // its ends is above y, so a corner on the ray is not counted twice and a horizontal
            // edge is skipped, which also keeps by - ay from being zero. In the unit square, the
            // point (0.5, 0.5) crosses the right side but not the left: one flip, inside.
            if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) inside = !inside;
        }
        return inside;
    }

    // Held by reference, so a locator must not be kept longer than the case it was built from.
    const CaseField& c_;
    double lo_x_, hi_x_, lo_y_, hi_y_, sx_, sy_;
    int bx_, by_;
    // Stored row by row: bucket (a, b) is at b * bx_ + a.
    std::vector<std::vector<std::size_t>> buckets_;
};

// Where the map goes: its frame and coordinate reference system, and the transformation of pixel centres into
// the grid's coordinates when the two systems differ.
struct Target {
    RasterFrame frame;
    std::unique_ptr<OGRSpatialReference> crs;  // null: written without one
    // Null when the case names no system; its coordinates are then taken to be in the map's.
    std::unique_ptr<OGRSpatialReference> grid_crs;
    // Set together when the two systems differ, otherwise both null, which users of this struct
    // read as no transformation needed.
    std::unique_ptr<OGRCoordinateTransformation> to_grid, from_grid;
    // Remarks for the user, returned ahead of the line that reports the written map.
    std::vector<std::string> notes;
};

// Takes origin, pixel size and dimensions from an existing raster. The crs argument is left
// untouched when the raster has none, so the caller can recognise this by a null pointer.
RasterFrame frame_of_raster(const std::filesystem::path& file, std::unique_ptr<OGRSpatialReference>& crs) {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) map_fail(fmt::format("cannot read {}: {}", file.string(), gdal_message()));
    double gt[6];
    if (ds->GetGeoTransform(gt) != CE_None) map_fail(fmt::format("{} has no georeference: --like needs a raster that has one", file.string()));
    // Elements 2 and 4 of the geotransform are the rotation terms and 5 is the step in y from one
    // row to the next, negative when row 0 is the northern one. The negated comparisons reject NaN
    // as well.
    if (gt[2] != 0 || gt[4] != 0 || !(gt[1] > 0) || !(gt[5] < 0))
        map_fail(fmt::format("{} is not a north-up raster (rotated or flipped): --like needs a north-up frame", file.string()));
    if (const OGRSpatialReference* s = ds->GetSpatialRef()) {
        // Copied because the dataset owns the original and is closed when this function returns.
        crs = std::make_unique<OGRSpatialReference>(*s);
        crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // The frame keeps its pixel height positive: a step of -10 is stored as 10, and write_geotiff
    // puts the sign back.
    return {gt[0], gt[3], gt[1], -gt[5], ds->GetRasterXSize(), ds->GetRasterYSize()};
}

// The grid's bounding box in the map's coordinates at pixel size r, its edges on whole multiples of r.
RasterFrame frame_around_grid(const CaseField& c, OGRCoordinateTransformation* from_grid, double r) {
    // Working copies, because the transformation overwrites its input and the case still needs its
    // own coordinates.
    std::vector<double> x = c.x, y = c.y;
    if (from_grid && !from_grid->Transform(x.size(), x.data(), y.data()))
        map_fail(fmt::format("{}: the grid cannot be transformed into the map's coordinate reference system: {}", c.path,
                             gdal_message()));
    const auto [xa, xb] = std::minmax_element(x.begin(), x.end());
    const auto [ya, yb] = std::minmax_element(y.begin(), y.end());
    RasterFrame f;
    f.dx = f.dy = r;
    // For x from 1003 to 1047 and r = 10, the left edge is 1000 and the columns are ceil(47 / 10)
    // = 5, so the frame ends at 1050. For y from 212 to 238 the top is 240 with 3 rows, down to
    // 210. Maps of nearby grids at the same r thus have pixels that line up.
    f.x0 = std::floor(*xa / r) * r;
    f.y0 = std::ceil(*yb / r) * r;
    // Kept as doubles until the limit is checked, since a tiny r could give counts too large for
    // int. At least one pixel results even for a grid without extent.
    const double columns = std::max(1.0, std::ceil((*xb - f.x0) / r)), rows = std::max(1.0, std::ceil((f.y0 - *ya) / r));
    if (columns * rows > 1e8)
        map_fail(fmt::format("--resolution {:g} gives {:g} x {:g} pixels over the grid of {}, more than 100 million: "
                             "choose a larger pixel",
                             r, columns, rows, c.path));
    f.columns = static_cast<int>(columns);
    f.rows = static_cast<int>(rows);
    return f;
}

// Settles the reference systems first and the frame second, because the frame may depend on a
// transformation. The map's system comes from --like, else --crs, else the case; the frame comes
// from --like, else --resolution, else the case's own descriptor.
Target choose_target(const MapRequest& r, const CaseField& first) {
    Target t;
    const std::string& file = first.path;
    if (!first.crs.empty()) t.grid_crs = spatial_reference(first.crs, fmt::format("{}: \"{}\"", first.path, casefile::crs_descriptor));
    std::optional<RasterFrame> like_frame;
    if (!r.like.empty()) {
        like_frame = frame_of_raster(r.like, t.crs);
        // The grid's system is filled in a few lines further down; the note tells the user that it
        // did not come from the raster.
        if (!t.crs && t.grid_crs) {
            t.notes.push_back(fmt::format("note: {} has no coordinate reference system; the map takes that of {}", r.like.string(), file));
        }
    } else if (!r.crs.empty()) {
        t.crs = spatial_reference(r.crs, "--crs");
    }
    // A copy, since the grid's own system is still needed for the comparison below.
    if (!t.crs && t.grid_crs) t.crs = std::make_unique<OGRSpatialReference>(*t.grid_crs);
    if (t.crs && !t.grid_crs) {
        t.notes.push_back(fmt::format("note: {} names no coordinate reference system: its coordinates are taken to be in {}",
                                      file, crs_name(*t.crs)));
    }
    if (!t.crs)
        t.notes.push_back(fmt::format("note: {} names no coordinate reference system and none was given (--crs, --like): "
                                      "{} is written without one",
                                      file, r.geotiff.string()));
    // Two definitions GDAL considers the same need no transformation, even when their texts
    // differ. With either system unknown, there is nothing to transform between.
    const bool reproject = t.crs && t.grid_crs && !t.crs->IsSame(t.grid_crs.get());
    if (reproject) {
        // Both directions are needed: pixel centres go into the grid's system to find their cells,
        // and grid nodes go into the map's system to find the frame.
        t.to_grid.reset(OGRCreateCoordinateTransformation(t.crs.get(), t.grid_crs.get()));
        t.from_grid.reset(OGRCreateCoordinateTransformation(t.grid_crs.get(), t.crs.get()));
        if (!t.to_grid || !t.from_grid)
            map_fail(fmt::format("no transformation between {} and {} ({}): {}", crs_name(*t.crs), crs_name(*t.grid_crs),
                                 casefile::crs_descriptor, gdal_message()));
        t.notes.push_back(fmt::format("note: the grid's coordinates ({}) are transformed into {}", crs_name(*t.grid_crs),
                                      crs_name(*t.crs)));
    }
    if (like_frame) {
        t.frame = *like_frame;
    } else if (r.resolution) {
        // Without a reprojection the pointer is null and the grid's coordinates are used as they
        // are.
        t.frame = frame_around_grid(first, t.from_grid.get(), *r.resolution);
    } else if (reproject) {
        // Reached when --crs is given without a frame. The frame stored in the case is in the
        // grid's coordinates, so it cannot serve for a map in another system.
        map_fail(fmt::format("--crs {} differs from the coordinate reference system of {} ({}): give the map's frame "
                             "with --resolution R (in the units of {}) or --like RASTER",
                             r.crs, file, crs_name(*t.grid_crs), r.crs));
    } else if (!first.frame.empty()) {
        t.frame = parse_map_frame(first.frame, fmt::format("{}: \"{}\"", first.path, casefile::map_frame_descriptor));
    } else {
        map_fail(fmt::format("{} has no \"{}\" (it was not built from a terrain raster): give the map's frame with "
                             "--resolution R or --like RASTER",
                             first.path, casefile::map_frame_descriptor));
    }
    // Applies to the frames from a raster and from the descriptor, too: parse_map_frame admits
    // 100000 x 100000, which is 1e10 pixels. The product is formed in double because it would
    // overflow an int.
    if (double(t.frame.columns) * t.frame.rows > 1e8)
        map_fail(fmt::format("the map's frame has {} x {} pixels, more than 100 million: give a coarser frame with "
                             "--resolution R or --like RASTER",
                             t.frame.columns, t.frame.rows));
    return t;
}

// The cell each pixel's centre falls in (row 0 north, case-file cell order), -1 outside the grid.
std::vector<int64_t> pixel_cells(const CaseField& c, const Target& t) {
    // Built anew on each call, as the nodes of the cases in a sweep can differ even when their
    // counts agree.
    const CellLocator locate(c);
    const RasterFrame& f = t.frame;
    std::vector<int64_t> cell(std::size_t(f.columns) * f.rows, -1);
    std::vector<double> x(f.columns), y(f.columns);
    for (int row = 0; row < f.rows; ++row) {
        // Both coordinates are refilled for each row, because the transformation overwrites them
        // in place.
        for (int col = 0; col < f.columns; ++col) x[col] = f.centre_x(col), y[col] = f.centre_y(row);
        // One flag per pixel of the row. They start at 1 so that all pixels are searched when
        // there is no transformation; with one, a pixel that cannot be transformed gets 0 and
        // stays at -1.
        std::vector<int> ok(f.columns, 1);
        if (t.to_grid) t.to_grid->Transform(f.columns, x.data(), y.data(), nullptr, ok.data());
        for (int col = 0; col < f.columns; ++col)
            if (ok[col]) cell[std::size_t(row) * f.columns + col] = locate.find(x[col], y[col]);
    }
    // A frame beside the grid would give a map of nothing but no-data, so it is reported with both
    // extents. The grid's extent is in its own coordinates, which the text says when they differ
    // from the map's.
    if (std::none_of(cell.begin(), cell.end(), [](int64_t k) { return k >= 0; }))
        map_fail(fmt::format("the map's frame (x {} to {}, y {} to {}) does not overlap the grid of {} "
                             "(x {} to {}, y {} to {}{})",
                             f.x0, f.x0 + f.columns * f.dx, f.y0 - f.rows * f.dy, f.y0, c.path, locate.lo_x(), locate.hi_x(),
                             locate.lo_y(), locate.hi_y(), t.to_grid ? ", in the grid's own coordinates" : ""));
    return cell;
}

// Copies the value of the containing cell without interpolating. A pixel ends as no-data either
// because it lies outside the grid or because its cell already holds that value.
std::vector<double> resample(const CaseField& c, const std::vector<int64_t>& cell) {
    std::vector<double> v(cell.size(), map_no_data);
    for (std::size_t p = 0; p < cell.size(); ++p)
        if (cell[p] >= 0) v[p] = c.values[std::size_t(cell[p])];
    return v;
}

// Written under a temporary name and renamed into place; 64-bit reals, so that a pixel holds its cell's value
// exactly.
void write_geotiff(const std::filesystem::path& file, const Target& t, const std::vector<double>& values,
                   const std::string& description, const std::vector<std::pair<std::string, std::string>>& metadata) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver) map_fail("GDAL has no GeoTIFF driver");
    // Placed beside the final file, so the rename stays within one folder and readers never see a
    // half-written map under the final name.
    const std::string part = file.string() + ".part";
    // The check after closing looks at GDAL's last error, which must not be one from before this
    // write.
    CPLErrorReset();
    // Both options are lossless: predictor 3 rearranges the bytes of floating-point numbers so
    // that they compress better.
    const char* options[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", nullptr};
    std::unique_ptr<GDALDataset> ds(
        driver->Create(part.c_str(), t.frame.columns, t.frame.rows, 1, GDT_Float64, const_cast<char**>(options)));
    if (!ds) map_fail(fmt::format("cannot write {}: {}", file.string(), gdal_message()));
    // The frame's y0 is the top edge, so rows go down with a negative step.
    double gt[6] = {t.frame.x0, t.frame.dx, 0, t.frame.y0, 0, -t.frame.dy};
    bool ok = ds->SetGeoTransform(gt) == CE_None;
    if (t.crs) ok = ok && ds->SetSpatialRef(t.crs.get()) == CE_None;
    for (const auto& [k, v] : metadata) ds->SetMetadataItem(k.c_str(), v.c_str());
    GDALRasterBand* band = ds->GetRasterBand(1);
    ok = ok && band->SetNoDataValue(map_no_data) == CE_None;
    band->SetDescription(description.c_str());
    ok = ok && band->RasterIO(GF_Write, 0, 0, t.frame.columns, t.frame.rows, const_cast<double*>(values.data()), t.frame.columns,
                              t.frame.rows, GDT_Float64, 0, 0) == CE_None;
    // Data still buffered is written while closing, and reset returns no status. A full disk may
    // show up just here, which is why the last error is examined afterwards.
    ds.reset();  // closes and flushes
    // Warnings rank below CE_Failure and do not discard the map.
    ok = ok && CPLGetLastErrorType() < CE_Failure;
    if (!ok) {
        const std::string why = gdal_message();
        std::filesystem::remove(part);
        map_fail(fmt::format("cannot write {}: {}", file.string(), why));
    }
    std::error_code ec;
    // An existing map of this name is replaced in one step, and it is left as it was if anything
    // before this failed.
    std::filesystem::rename(part, file, ec);
    if (ec) {
        std::filesystem::remove(part);
        map_fail(fmt::format("cannot write {}: {}", file.string(), ec.message()));
    }
}

// The raster as a picture: pixels in a palette, no-data grey, axes in the map's units, a colour bar.
void write_png(const std::filesystem::path& png, const RasterFrame& f, const std::vector<double>& values,
               std::optional<std::pair<double, double>> range, const std::string& title, const std::string& legend,
               const std::string& label) {
    // No-data and non-finite values are left out of the colour range. If nothing remains, lo is
    // still infinite and the range becomes 0 to 0, which is widened below.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values)
        if (v != map_no_data && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (!std::isfinite(lo)) lo = hi = 0;
    // Values on both sides of zero get a symmetric range, so that zero falls on the middle of the
    // diverging palette: -0.5 to 2 becomes -2 to 2. A range given by the caller switches this off.
    const bool two_signs = !range && lo < 0 && hi > 0;
    if (two_signs) hi = std::max(-lo, hi), lo = -hi;
    if (range) lo = range->first, hi = range->second;
    // Keeps the division by hi - lo defined for a constant field: all zeros are drawn on 0 to 1,
    // all fives on 5 to 5.05.
    if (!(hi > lo)) hi = lo + (lo == 0 ? 1.0 : std::abs(lo) * 0.01);
    const auto palette = [&](double t) { return two_signs ? draw::diverging(t) : draw::sequential(t); };

    // a picture of at most 2000 pixels a side: every step-th raster pixel
    const int step = std::max(1, (std::max(f.columns, f.rows) + 1999) / 2000);
    const int pw = (f.columns + step - 1) / step, ph = (f.rows + step - 1) / step;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    unsigned char* data = cairo_image_surface_get_data(image);
    // Cairo may pad its rows, so the row offset must use this and not pw * 4.
    const int stride = cairo_image_surface_get_stride(image);
    for (int r = 0; r < ph; ++r)
        for (int c = 0; c < pw; ++c) {
            const double v = values[std::size_t(r * step) * f.columns + std::size_t(c * step)];
            // No-data is tested first, since it must be grey even if it is a finite number. NaN
            // and infinite values are drawn in magenta to stand out from both palettes.
            const draw::Rgb rgb = v == map_no_data ? draw::Rgb{0.85, 0.85, 0.85}
                                  : std::isfinite(v) ? palette((v - lo) / (hi - lo))
                                                     : draw::Rgb{1, 0, 1};
            // Rounds a colour share to 0 to 255; the limits keep a value outside 0 to 1 from
            // spilling into the neighbouring colour's bits.
            const auto byte = [](double x) { return static_cast<uint32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
            *reinterpret_cast<uint32_t*>(data + std::size_t(r) * stride + std::size_t(c) * 4) =
                (byte(rgb.r) << 16) | (byte(rgb.g) << 8) | byte(rgb.b);
        }
    // Cairo has to be told about pixels written directly into its memory before it draws from the
    // surface.
    cairo_surface_mark_dirty(image);

    const double x0 = f.x0, x1 = f.x0 + f.columns * f.dx, y1 = f.y0, y0 = f.y0 - f.rows * f.dy;
    // Starts 1000 wide with the map's own proportions and shrinks both sides if that is too high:
    // a map of 2000 x 4000 units gives h = 2000, then 350 x 700. The width must be scaled before h
    // is overwritten.
    double w = 1000, h = w * (y1 - y0) / (x1 - x0);
    if (h > 700) w *= 700 / h, h = 700;
    const draw::Frame fr{120, 70, w, h, x0, x1, y0, y1};  // room for map coordinates of seven digits
    // The minimum of 160 leaves room for the colour bar beside a very flat map.
    draw::Canvas canvas(static_cast<int>(w + 120 + 150), static_cast<int>(std::max(h, 160.0) + 70 + 70));
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    cairo_translate(cr, fr.left, fr.top);
    cairo_scale(cr, w / pw, h / ph);
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps the edges of pixels sharp instead of blending neighbours, which would show values no
    // cell has. The filter belongs to the current source, so it can be set only after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    draw::axes(canvas, fr, "x (map units)", "y (map units)");
    canvas.text(title, fr.left, 18, 16, 0, 0);
    canvas.text(legend, fr.left, 42, 12, 0, 0);
    // Uses the same limits and palette function as the pixels, so bar and map agree also for a
    // symmetric range.
    draw::colour_bar(canvas, fr.left + fr.width + 30, fr.top, 22, std::max(fr.height, 160.0), lo, hi, palette, label);
    canvas.save(png);
}

// A NaN time stands for a case without a readable time.
std::string time_text(double t) { return std::isfinite(t) ? fmt::format("t = {:g} s", t) : std::string("the end of the run"); }

std::string frame_text(const Target& t, std::size_t covered) {
    const RasterFrame& f = t.frame;
    return fmt::format("{} x {} pixels of {} x {} from ({}, {}), {} with a value; {}", f.columns, f.rows, f.dx, f.dy, f.x0,
                       f.y0, covered, t.crs ? crs_name(*t.crs) : std::string("no coordinate reference system"));
}

// Reads the case, chooses the target, finds the cell of each pixel, resamples and writes. The
// returned lines are printed by the caller, notes first; the PNG is drawn after the GeoTIFF has
// been renamed into place.
std::vector<std::string> single_map(const MapRequest& r, const FieldInfo& info) {
    const CaseField c = read_case_field(r.input, info);
    Target t = choose_target(r, c);
    const auto cell = pixel_cells(c, t);
    const auto values = resample(c, cell);
    const std::size_t covered = std::count_if(cell.begin(), cell.end(), [](int64_t k) { return k >= 0; });
    write_geotiff(r.geotiff, t, values, std::string(info.stored),
                  {{"RIVORA_CASE", c.path}, {"RIVORA_FIELD", std::string(info.stored)}, {"RIVORA_TIME", fmt::format("{}", c.time)}});
    std::vector<std::string> lines = t.notes;
    lines.push_back(fmt::format("wrote {}: {} (\"{}\") of {} at {}, {}", r.geotiff.string(), info.option, info.stored, c.path,
                                time_text(c.time), frame_text(t, covered)));
    if (!r.png.empty()) {
        write_png(r.png, t.frame, values, std::nullopt,
                  fmt::format("{} of {} at {}", info.option, std::filesystem::path(c.path).filename().string(), time_text(c.time)),
                  "grey: no data (outside the grid" + std::string(info.negative_is_none ? ", never wet)" : ")"),
                  std::string(info.label));
        lines.push_back(fmt::format("wrote {}", r.png.string()));
    }
    return lines;
}

// Accumulates sum, extremes and counts per pixel while reading one case at a time, so memory does
// not grow with the number of scenarios. The first usable case fixes the frame for all the others.
// Unfinished cases and those without flood maps are skipped by name, while a case that lacks just
// the requested field ends the whole map with an error.
std::vector<std::string> batch_map(const MapRequest& r, const FieldInfo& info) {
    const auto names = sweep_cases(r.input);
    std::vector<std::string> lines, counted, skipped;
    std::optional<Target> target;
    std::vector<double> sum, low, high;
    std::vector<int> count, above;
    int first_isize = 0, first_jsize = 0;
    std::string first_name;
    for (const auto& name : names) {
        const auto dir = r.input / name;
        const auto file = dir / "case.cgn";
        const std::string status = run_status(dir);
        if (status != "ok") {
            skipped.push_back(fmt::format("{} ({})", name, status));
            continue;
        }
        bool maps = false;
        {
            // The inner block closes the file before read_case_field opens it again.
            const casefile::OutputFile f(file);
            maps = has_flood_maps(f.handle());
        }
        if (!maps) {
            skipped.push_back(fmt::format("{} (no flood maps in case.cgn)", name));
            continue;
        }
        const CaseField c = read_case_field(file, info);
        if (!target) {
            // The frame and the transformations are chosen once and kept, so that pixel p means
            // the same place in each case added below.
            target = choose_target(r, c);
            first_isize = c.isize, first_jsize = c.jsize, first_name = name;
            const std::size_t n = std::size_t(target->frame.columns) * target->frame.rows;
            sum.assign(n, 0.0);
            // Infinite starting values let the first real value replace them; a pixel that never
            // gets one is recognised by its count of 0.
            low.assign(n, std::numeric_limits<double>::infinity());
            high.assign(n, -std::numeric_limits<double>::infinity());
            count.assign(n, 0);
            above.assign(n, 0);
            lines = target->notes;
        } else if (c.isize != first_isize || c.jsize != first_jsize) {
            // Stops instead of skipping, as grids of different size would mix unlike scenarios in
            // one statistic. Node positions may differ; just the counts are compared.
            map_fail(fmt::format("{} has a grid of {} x {} nodes, {} (the first case counted) {} x {}: the cases of a batch "
                                 "map must share one grid",
                                 file.string(), c.isize, c.jsize, first_name, first_isize, first_jsize));
        }
        // The cells are located again for each case because its banks may have moved, so one pixel
        // can fall in different cells.
        const auto values = resample(c, pixel_cells(c, *target));
        for (std::size_t p = 0; p < values.size(); ++p) {
            const double v = values[p];
            if (v == map_no_data) continue;
            ++count[p];
            sum[p] += v;
            low[p] = std::min(low[p], v);
            high[p] = std::max(high[p], v);
            // Strictly above: a value equal to the threshold does not count.
            if (r.exceed && v > *r.exceed) ++above[p];
        }
        counted.push_back(name);
    }
    if (!skipped.empty()) lines.push_back(fmt::format("skipped {} case{}: {}", skipped.size(), skipped.size() > 1 ? "s" : "",
                                                      fmt::join(skipped, ", ")));
    // Past this point at least one case was counted, so target is set and n is not zero.
    if (counted.empty())
        map_fail(fmt::format("no case of {} has flood maps from a completed run: run the cases first (scripts/run-batch {})",
                             r.input.string(), r.input.string()));
    const int n = static_cast<int>(counted.size());
    lines.push_back(fmt::format("N = {} case{} counted: {}", n, n > 1 ? "s" : "", fmt::join(counted, ", ")));

    std::vector<double> out(count.size(), map_no_data);
    std::string what;
    for (std::size_t p = 0; p < out.size(); ++p) {
        if (count[p] == 0) continue;
        // The share is taken of all counted cases, including those without a value at this pixel,
        // whereas the mean divides by the cases that have one. With 10 cases, 4 of them with a
        // value here and 3 above X, the share is 3 / 10 = 0.3, and the mean is over 4. A pixel
        // without any value stays no-data and does not become 0.
        if (r.exceed) out[p] = double(above[p]) / n;
        else if (r.stat == "min") out[p] = low[p];
        else if (r.stat == "max") out[p] = high[p];
        else out[p] = sum[p] / count[p];
    }
    if (r.exceed)
        what = fmt::format("share of the {} scenarios with {} above {:g}", n, info.stored, *r.exceed);
    else
        what = fmt::format("{} of \"{}\" over the {} scenarios", r.stat, info.stored, n);
    const std::size_t covered = std::count_if(count.begin(), count.end(), [](int c) { return c > 0; });
    write_geotiff(r.geotiff, *target, out, what,
                  {{"RIVORA_SWEEP", r.input.string()},
                   {"RIVORA_FIELD", std::string(info.stored)},
                   {"RIVORA_SCENARIOS", fmt::format("{}", n)},
                   {"RIVORA_CASES", fmt::format("{}", fmt::join(counted, " "))}});
    lines.push_back(fmt::format("wrote {}: {}, {}", r.geotiff.string(), what, frame_text(*target, covered)));
    if (!r.png.empty()) {
        std::optional<std::pair<double, double>> range;
        // A fixed range gives a share the same colour in each such map, whatever the threshold or
        // sweep.
        if (r.exceed) range = std::pair{0.0, 1.0};
        write_png(r.png, target->frame, out, range, fmt::format("{} of {}", what, r.input.filename().string()),
                  "grey: no data (outside every grid" + std::string(info.negative_is_none ? ", never wet)" : ")"),
                  r.exceed ? std::string("share of scenarios") : std::string(info.label));
        lines.push_back(fmt::format("wrote {}", r.png.string()));
    }
    return lines;
}

}  // namespace
}  // namespace flood_map

// Built once from the table on the first call and shared afterwards; the views point into the
// constant table, so they stay valid.
const std::vector<std::string_view>& map_field_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const auto& f : flood_map::fields) n.push_back(f.option);
        return n;
    }();
    return names;
}

// Reads six numbers separated by blanks: 500000 3900000 10 10 200 150 is a frame with its upper
// left corner at (500000, 3900000), 2000 units wide and 1500 high. The source text appears in the
// error message alone.
RasterFrame parse_map_frame(std::string_view text, const std::string& source) {
    std::istringstream in{std::string(text)};
    double v[6];
    int n = 0;
    // Stops at the first piece that is no number, leaving n at the count read so far.
    for (; n < 6 && (in >> v[n]); ++n) {
    }
    std::string extra;
    // Looks for anything after the sixth number; trailing blanks are accepted, a seventh word is
    // not.
    const bool tail = static_cast<bool>(in >> extra) || (!in.eof() && n == 6);
    // The range is tested before the conversion to int further down, which is therefore exact; 2.5
    // and NaN both fail.
    const auto whole = [](double x) { return x >= 1 && x <= 100000 && x == std::floor(x); };
    // The count is tested first, so elements that were never read are not looked at. Sizes are
    // tested both for being positive and for being finite, since infinity is greater than zero.
    if (n != 6 || tail || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !(v[2] > 0) || !(v[3] > 0) || !std::isfinite(v[2]) ||
        !std::isfinite(v[3]) || !whole(v[4]) || !whole(v[5]))
        flood_map::map_fail(fmt::format("{} is \"{}\", not a frame \"x0 y0 dx dy columns rows\" (pixel sizes positive, "
                                        "columns and rows whole numbers from 1 to 100000)",
                                        source, text));
    return {v[0], v[1], v[2], v[3], static_cast<int>(v[4]), static_cast<int>(v[5])};
}

// Checks the field and the combination of options before a case is opened, so a mistyped option
// fails at once and not after a long sweep has been read.
std::vector<std::string> write_map(const MapRequest& r) {
    const auto& info = flood_map::field_info(r.field);
    // Must be a named object that lives until the return: it keeps GDAL silent for the whole map
    // and restores the handler on any way out.
    const flood_map::QuietGdal quiet;
    // The input alone decides between the two modes; a path that is no folder is treated as a case
    // file.
    const bool batch = std::filesystem::is_directory(r.input);
    if (batch && !r.exceed && r.stat.empty())
        flood_map::map_fail(fmt::format("{} is a folder: a map over a sweep folder needs --exceed X or --stat min|max|mean",
                                        r.input.string()));
    if (!batch && (r.exceed || !r.stat.empty()))
        flood_map::map_fail(fmt::format("--exceed and --stat combine the cases of a sweep folder; {} is not a folder",
                                        r.input.string()));
    // The command line refuses this pair while parsing; the test covers other callers of this
    // function.
    if (r.exceed && !r.stat.empty()) flood_map::map_fail("give --exceed X or --stat, not both");
    // After this test batch_map can take whatever is not min or max as the mean.
    if (!r.stat.empty() && r.stat != "min" && r.stat != "max" && r.stat != "mean")
        flood_map::map_fail(fmt::format("unknown --stat \"{}\": min, max or mean", r.stat));
    // Written as a negated comparison so that NaN is refused too; frame_around_grid divides by
    // this number.
    if (r.resolution && !(*r.resolution > 0)) flood_map::map_fail("--resolution must be positive");
    return batch ? flood_map::batch_map(r, info) : flood_map::single_map(r, info);
}

}  // namespace rivora::casebuild

// Terrain rasters, lines and polygons read through GDAL: band 1 of a north-up raster with its frame, no-data value
// and coordinate reference system; a line or polygons of one vector layer, transformed into the terrain's
// reference system. Bilinear sampling between pixel centres, the edge pixels held within half a pixel of the edge.
#include "case/geo_input.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <cpl_error.h>
#include <cpl_string.h>
#include <fmt/format.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace rivora::casebuild::geo {

namespace {

// Turns a named file into checked values in memory: read_raster, read_line and read_polygons open
// the dataset, copy what they need and let the handle close on return. Vector reads call
// first_layer, to_crs and terrain_geometry in that order, so features are filtered before they are
// iterated and coordinates are in the target system before they are copied. Raster::at, bilinear
// and pixel then work on the stored window of pixels without touching the file. Problems with the
// input leave through fail() as std::runtime_error, while asking for a pixel outside the window is
// a std::logic_error.
[[noreturn]] void fail(std::string what) { throw std::runtime_error(std::move(what)); }

// GDAL finds no format before its drivers are registered; call_once keeps this to a single
// registration even when several threads open files at once.
void register_drivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL's own messages kept off the console while a file is opened; the last one is quoted in ours.
class QuietErrors {
public:
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // Clears the stored message so that last() cannot quote an error left by an earlier call.
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    // Brings its own leading space and parentheses, so callers append it directly to a message;
    // empty when GDAL reported nothing. Read it before another QuietErrors is constructed, which
    // resets the message.
    static std::string last() {
        const char* m = CPLGetLastErrorMsg();
        return m && *m ? fmt::format(" ({})", m) : std::string();
    }
};

struct DatasetCloser {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// `kind` is GDAL_OF_RASTER or GDAL_OF_VECTOR; it limits the drivers tried and picks the wording of
// the error. The result is never null.
Dataset open(const std::filesystem::path& file, std::string_view name, unsigned kind) {
    register_drivers();
    QuietErrors quiet;
    // Tested before GDAL sees the name, so only paths that exist in the file system are accepted,
    // not GDAL's virtual paths or connection strings.
    if (!std::filesystem::exists(file)) fail(fmt::format("cannot read {}: no such file ({})", name, file.string()));
    CPLStringList options;
    const std::string ext = file.extension().string();
    // A CSV file has no geometry of its own; these options name the columns to build points from.
    // Without a match its features carry no geometry and the readers skip them.
    if ((kind & GDAL_OF_VECTOR) && (ext == ".csv" || ext == ".CSV")) {
        options.AddNameValue("X_POSSIBLE_NAMES", "x,X,easting,Easting,lon*,Lon*");
        options.AddNameValue("Y_POSSIBLE_NAMES", "y,Y,northing,Northing,lat*,Lat*");
    }
    Dataset d(GDALDataset::Open(file.c_str(), kind | GDAL_OF_READONLY, nullptr, options.List(), nullptr));
    if (!d)
        fail(fmt::format("cannot read {} as {}{}", name, kind & GDAL_OF_RASTER ? "a raster" : "vector data",
                         QuietErrors::last()));
    return d;
}

// The transformation from a layer's reference system into `crs`, or none when either is unknown or they agree.
std::unique_ptr<OGRCoordinateTransformation> to_crs(OGRLayer& layer, std::string_view crs, std::string_view name) {
    const OGRSpatialReference* from = layer.GetSpatialRef();
    // A null result means that coordinates are used as they stand, so a layer without a reference
    // system counts as already being in the terrain's.
    if (!from || crs.empty()) return nullptr;
    OGRSpatialReference target;
    if (target.SetFromUserInput(std::string(crs).c_str()) != OGRERR_NONE) return nullptr;
    // Makes x the easting or longitude in both systems. Without it a system such as EPSG:4326
    // expects latitude first, and x and y would be swapped. Both are set before IsSame compares
    // them.
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference source(*from);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (source.IsSame(&target)) return nullptr;
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&source, &target));
    if (!t)
        fail(fmt::format("cannot transform {} from its coordinate reference system into the terrain's{}", name,
                         QuietErrors::last()));
    return t;
}

// A geometry to be transformed that says it is in longitude and latitude but cannot be (a GeoJSON file without
// "crs" is WGS 84 by its standard; older tools wrote projected coordinates into such files).
void check_geographic(const OGRLayer& layer, const OGRGeometry& g, std::string_view name) {
    const OGRSpatialReference* s = const_cast<OGRLayer&>(layer).GetSpatialRef();
    if (!s || !s->IsGeographic()) return;
    OGREnvelope e;
    g.getEnvelope(&e);
    // Longitudes up to 360 are allowed for data counted 0 .. 360 instead of -180 .. 180. An
    // easting of 512300 fails here, before the transformation could turn it into a meaningless
    // position.
    if (e.MinX < -180 || e.MaxX > 360 || e.MinY < -90 || e.MaxY > 90)
        fail(fmt::format("{} says its coordinates are longitude and latitude ({}), but they reach x {:.1f} .. {:.1f}, "
                         "y {:.1f} .. {:.1f}: give the file its coordinate reference system (e.g. ogr2ogr -a_srs "
                         "EPSG:<n> fixed.geojson {}, or a \"crs\" member in GeoJSON)",
                         name, s->GetName() ? s->GetName() : "geographic", e.MinX, e.MaxX, e.MinY, e.MaxY,
                         std::filesystem::path(std::string(name)).filename().string()));
}

// The geometry of feature f in the terrain's coordinate reference system (transformed when `transform` is
// given); null for a feature without one.
OGRGeometry* terrain_geometry(OGRFeature& f, const OGRLayer& layer, OGRCoordinateTransformation* transform,
                              std::string_view name) {
    // The feature keeps ownership of the geometry, so the pointer is valid only while f lives. The
    // transformation changes it in place: call this once per feature, or the coordinates are
    // transformed twice.
    OGRGeometry* g = f.GetGeometryRef();
    if (!g || !transform) return g;
    check_geographic(layer, *g, name);
    if (g->transform(transform) != OGRERR_NONE)
        fail(fmt::format("cannot transform {} into the terrain's coordinate reference system", name));
    return g;
}

// The layer belongs to d and must not outlive it. The filter stays set on the layer, so a later
// loop over it yields only the matching features.
OGRLayer& first_layer(GDALDataset& d, std::string_view name, std::string_view where) {
    OGRLayer* layer = d.GetLayerCount() > 0 ? d.GetLayer(0) : nullptr;
    if (!layer) fail(fmt::format("{} holds no layer", name));
    if (!where.empty() && layer->SetAttributeFilter(std::string(where).c_str()) != OGRERR_NONE)
        fail(fmt::format("{}: the filter where = \"{}\" is not a valid attribute filter{}", name, where,
                         QuietErrors::last()));
    layer->ResetReading();
    return *layer;
}

// Keeps x and y and drops any height; also used for polygon rings, which are line strings to GDAL.
std::vector<Point> points_of(const OGRLineString& l) {
    std::vector<Point> p;
    for (int k = 0; k < l.getNumPoints(); ++k) p.push_back({l.getX(k), l.getY(k)});
    return p;
}

}  // namespace

// c and r count from the corner of the whole raster, not of the window. With c0 = 10, r0 = 20 and
// wc = 5, pixel (12, 21) is values[1 * 5 + 2] = values[7].
double Raster::at(int c, int r) const {
    if (c < c0 || c >= c0 + wc || r < r0 || r >= r0 + wr)
        throw std::logic_error(fmt::format("pixel ({}, {}) of {} was not read", c, r, name));
    return values[std::size_t(r - r0) * wc + (c - c0)];
}

// z is written only when the result is ok. Example in x with x0 = 0, dx = 10: x = 12 gives fc =
// 1.2 and c = 0.7, so columns 0 and 1 weigh 0.3 and 0.7.
Raster::Status Raster::bilinear(double x, double y, double& z) const {
    const double fc = (x - x0) / dx, fr = (y0 - y) / dy;  // in pixels from the top-left corner
    // Written as a negated conjunction so that a NaN coordinate is also outside. The far edges
    // themselves count as within, unlike in pixel().
    if (!(fc >= 0 && fc <= columns && fr >= 0 && fr <= rows)) return Status::outside;
    const auto clamp = [](double v, int n) { return std::min(std::max(v, 0.0), double(n - 1)); };
    // Pixel centres lie at half steps, hence the shift by 0.5. For fc = 0.3 the shifted -0.2 is
    // clamped to 0, which gives the edge pixel the full weight.
    const double c = clamp(fc - 0.5, columns), r = clamp(fr - 0.5, rows);  // between pixel centres
    const int ca = std::min(int(c), columns - 1), ra = std::min(int(r), rows - 1);  // the pixel centres around
    const int cb = std::min(ca + 1, columns - 1), rb = std::min(ra + 1, rows - 1);
    const double tc = c - ca, tr = r - ra;
    double sum = 0;
    for (auto [cc, rr, w] : {std::tuple{ca, ra, (1 - tc) * (1 - tr)}, {cb, ra, tc * (1 - tr)}, {ca, rb, (1 - tc) * tr},
                             {cb, rb, tc * tr}}) {
        // A neighbour without weight is not looked at, so it may be no-data or lie outside the
        // window that was read.
        if (w == 0) continue;
        const double v = at(cc, rr);
        // NaN never compares equal, so a raster whose no-data value is NaN is caught only by
        // isnan.
        if ((no_data && v == *no_data) || std::isnan(v)) return Status::no_data;
        sum += w * v;
    }
    z = sum;
    return Status::ok;
}

Raster::Status Raster::pixel(double x, double y, double& v) const {
    const double fc = (x - x0) / dx, fr = (y0 - y) / dy;
    // The upper bounds are strict because fc == columns would address a column past the last one.
    // Truncation below then equals floor, as both values are non-negative.
    if (!(fc >= 0 && fc < columns && fr >= 0 && fr < rows)) return Status::outside;
    v = at(static_cast<int>(fc), static_cast<int>(fr));
    if ((no_data && v == *no_data) || std::isnan(v)) return Status::no_data;
    return Status::ok;
}

std::string Raster::extent_text() const {
    return fmt::format("x {:.1f} .. {:.1f}, y {:.1f} .. {:.1f}", x0, x0 + columns * dx, y0 - rows * dy, y0);
}

// fmt prints the shortest digits that restore a double exactly, so two texts are equal only when
// the frames are.
std::string Raster::frame_text() const { return fmt::format("{} {} {} {} {} {}", x0, y0, dx, dy, columns, rows); }

Raster read_raster(const std::filesystem::path& file, std::string_view name, const std::optional<Box>& box) {
    Dataset d = open(file, name, GDAL_OF_RASTER);
    QuietErrors quiet;
    double t[6] = {};
    if (d->GetRasterCount() < 1) fail(fmt::format("{} holds no raster band", name));
    if (d->GetGeoTransform(t) != CE_None) fail(fmt::format("{} has no georeference (no pixel frame)", name));
    // t[2] and t[4] are the rotation terms; t[1] is the pixel width and t[5] the height, negative
    // when rows run south. The negated comparisons also refuse NaN.
    if (t[2] != 0 || t[4] != 0 || !(t[1] > 0) || !(t[5] < 0))
        fail(fmt::format("{} is not a north-up raster (its frame is rotated or runs south-up): warp it first, e.g. "
                         "gdalwarp {} north_up.tif",
                         name, file.filename().string()));
    Raster r;
    r.name = std::string(name);
    r.columns = d->GetRasterXSize();
    r.rows = d->GetRasterYSize();
    r.x0 = t[0];
    r.y0 = t[3];
    r.dx = t[1];
    r.dy = -t[5];
    GDALRasterBand* band = d->GetRasterBand(1);
    int has = 0;
    // A number comes back even when the band defines no no-data value, so only the flag tells
    // whether it counts.
    const double nd = band->GetNoDataValue(&has);
    if (has) r.no_data = nd;
    r.wc = r.columns;
    r.wr = r.rows;
    // Bilinear sampling at the box's edge needs one neighbour beyond it, which the margin covers.
    // With x0 = 0, dx = 10 and a box from x = 42 to 58, c0 = 4 - 2 = 2 and the end is 6 + 2 = 8,
    // so wc = 6. Rows count from the north, so the first comes from box->y1.
    if (box) {  // the pixels under the box and two beyond it, clipped to the raster
        // Clamped while still a double, as converting an out-of-range double to int is undefined.
        const auto clip = [](double v, int n) { return static_cast<int>(std::clamp(v, 0.0, double(n))); };
        r.c0 = clip(std::floor((box->x0 - r.x0) / r.dx) - 2, r.columns);
        r.r0 = clip(std::floor((r.y0 - box->y1) / r.dy) - 2, r.rows);
        r.wc = std::max(clip(std::ceil((box->x1 - r.x0) / r.dx) + 2, r.columns) - r.c0, 0);
        r.wr = std::max(clip(std::ceil((r.y0 - box->y0) / r.dy) + 2, r.rows) - r.r0, 0);
    }
    r.values.resize(std::size_t(r.wc) * r.wr);
    // GDAL converts the band's type to double and packs the rows without gaps, as at() expects. A
    // box beside the raster leaves an empty window, for which nothing is read.
    if (!r.values.empty() && band->RasterIO(GF_Read, r.c0, r.r0, r.wc, r.wr, r.values.data(), r.wc, r.wr, GDT_Float64, 0,
                                            0) != CE_None)
        fail(fmt::format("cannot read the values of {}{}", name, QuietErrors::last()));
    r.crs = raster_crs(file, name);
    return r;
}

std::string raster_crs(const std::filesystem::path& file, std::string_view name) {
    Dataset d = open(file, name, GDAL_OF_RASTER);
    std::string crs;
    if (const OGRSpatialReference* s = d->GetSpatialRef()) {
        char* wkt = nullptr;
        const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
        if (s->exportToWkt(&wkt, options) == OGRERR_NONE && wkt) crs = wkt;
        // exportToWkt allocates the text with GDAL's allocator, so it must be released by CPLFree,
        // which accepts null.
        CPLFree(wkt);
    }
    return crs;
}

std::vector<Point> read_line(const std::filesystem::path& file, std::string_view name, std::string_view where,
                             std::string_view crs) {
    Dataset d = open(file, name, GDAL_OF_VECTOR);
    // The handler installed inside open() ended with that call; this one covers the filter, the
    // transformation and the reading.
    QuietErrors quiet;
    OGRLayer& layer = first_layer(*d, name, where);
    const auto transform = to_crs(layer, crs, name);
    std::vector<Point> points, line;
    int lines = 0;
    for (auto& f : layer) {
        OGRGeometry* g = terrain_geometry(*f, layer, transform.get(), name);
        if (!g) continue;
        // Flattening drops the Z and M variants, so a 3D line is treated like a 2D one.
        const auto type = wkbFlatten(g->getGeometryType());
        if (type == wkbPoint) {
            points.push_back({g->toPoint()->getX(), g->toPoint()->getY()});
        } else if (type == wkbLineString) {
            ++lines;
            line = points_of(*g->toLineString());
        } else if (type == wkbMultiLineString && g->toMultiLineString()->getNumGeometries() == 1) {
            ++lines;
            line = points_of(*g->toMultiLineString()->getGeometryRef(0));
        } else {
            fail(fmt::format("{} holds a {}: give a line, or points in order along it", name, g->getGeometryName()));
        }
    }
    // Checked after the loop so that the message can give the full number of lines; `line` holds
    // just the last one until then.
    if (lines > 1)
        fail(fmt::format("{} holds {} lines: keep one, or choose it with where = \"<attribute filter>\"", name, lines));
    if (lines == 1 && !points.empty()) fail(fmt::format("{} holds both points and a line: give one of them", name));
    if (lines == 0) line = std::move(points);
    if (line.size() < 2) fail(fmt::format("{} holds no line (fewer than two points)", name));
    return line;
}

std::vector<Polygon> read_polygons(const std::filesystem::path& file, std::string_view name, std::string_view where,
                                   std::string_view field, double constant, std::string_view crs) {
    Dataset d = open(file, name, GDAL_OF_VECTOR);
    QuietErrors quiet;
    OGRLayer& layer = first_layer(*d, name, where);
    const auto transform = to_crs(layer, crs, name);
    int field_index = -1;
    if (!field.empty()) {
        // Looked up once for the layer; an index of -1 from here on means that every polygon takes
        // `constant`.
        field_index = layer.GetLayerDefn()->GetFieldIndex(std::string(field).c_str());
        if (field_index < 0) {
            std::string names;
            for (int k = 0; k < layer.GetLayerDefn()->GetFieldCount(); ++k)
                names += fmt::format("{}{}", k ? ", " : "", layer.GetLayerDefn()->GetFieldDefn(k)->GetNameRef());
            fail(fmt::format("{} has no field \"{}\" (fields: {})", name, field, names.empty() ? "none" : names));
        }
    }
    std::vector<Polygon> out;
    for (auto& f : layer) {
        OGRGeometry* g = terrain_geometry(*f, layer, transform.get(), name);
        if (!g) continue;
        Polygon p;
        if (field_index >= 0) {
            // An unset or null field would be read as 0 and pass for a real value.
            if (!f->IsFieldSetAndNotNull(field_index))
                fail(fmt::format("{}: feature {} has no value in field \"{}\"", name, f->GetFID(), field));
            p.value = f->GetFieldAsDouble(field_index);
        } else {
            p.value = constant;
        }
        // Gathers outer rings and holes of all parts into one list without marking which is which;
        // contains() needs only the parity of crossings.
        const auto add = [&](const OGRPolygon& poly) {
            for (const OGRLinearRing* ring : poly) p.rings.push_back(points_of(*ring));
        };
        const auto type = wkbFlatten(g->getGeometryType());
        if (type == wkbPolygon) add(*g->toPolygon());
        else if (type == wkbMultiPolygon)
            for (const OGRPolygon* part : *g->toMultiPolygon()) add(*part);
        else fail(fmt::format("{} holds a {}: zones are polygons", name, g->getGeometryName()));
        out.push_back(std::move(p));
    }
    if (out.empty()) fail(fmt::format("{} holds no polygon{}", name, where.empty() ? "" : " that the filter keeps"));
    return out;
}

bool Polygon::contains(Point p) const {
    // Counts the edges crossed by a ray from p towards larger x. In a square 0 .. 10 with a hole 4
    // .. 6, the point (2, 5) crosses x = 4, 6 and 10, an odd number, so it is inside; (5, 5)
    // crosses 6 and 10 and is outside.
    bool inside = false;
    // The test on y counts a vertex on the ray for one side only and skips horizontal edges, which
    // also keeps the division from meeting zero. An empty ring runs no iteration, although b wraps
    // around.
    for (const auto& ring : rings)
        for (std::size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++)
            if ((ring[a].y > p.y) != (ring[b].y > p.y) &&
                p.x < (ring[b].x - ring[a].x) * (p.y - ring[a].y) / (ring[b].y - ring[a].y) + ring[a].x)
                inside = !inside;
    return inside;
}

}  // namespace rivora::casebuild::geo

// Cases from terrain and lines: the grid of a tight bend keeps every cell convex with positive area and no node
// lines crossing; the channel follows a width table; node elevations are the terrain's at pixel centres and a
// plane terrain is reproduced anywhere; the levee band, breach, trigger and land-side breach bottom; the example
// builds with its coordinate reference system and frame; lines in another system are transformed into the
// terrain's; every input error names the input and the fix.
// Keys: radozuv_erosion, kekkai_wl, eta_kiban, j_hanran and the attributes the river preset writes.
#include <cgnslib.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>

#include <fmt/format.h>
#include <ogr_spatialref.h>

#include "case/casebuild.hpp"
#include "case/geo_input.hpp"
#include "casebuild/river_valley.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using cb::testing::bend_line;
using cb::testing::Valley;
using cb::testing::XY;
using rivora::testing::TempDir;

namespace {

XY node(const cb::CaseSpec& c, int i, int j) { return {c.x[c.node(i, j)], c.y[c.node(i, j)]}; }

double turn(XY a, XY b, XY c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Whether segments ab and cd cross (touching at an end counts).
bool cross(XY a, XY b, XY c, XY d) {
    return turn(a, b, c) * turn(a, b, d) <= 0 && turn(c, d, a) * turn(c, d, b) <= 0;
}

// Every cell a convex quadrilateral of positive area, and no two node lines across crossing anywhere.
void expect_sound_grid(const cb::CaseSpec& c) {
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            const XY a = node(c, i, j), b = node(c, i + 1, j), d = node(c, i + 1, j + 1), e = node(c, i, j + 1);
            EXPECT_TRUE(turn(a, b, d) > 0 && turn(b, d, e) > 0 && turn(d, e, a) > 0 && turn(e, a, b) > 0)
                << "cell (" << i << ", " << j << ")";
        }
    int crossings = 0;
    for (int i1 = 1; i1 <= c.isize; ++i1)
        for (int i2 = i1 + 1; i2 <= c.isize; ++i2)
            for (int j1 = 1; j1 < c.jsize; ++j1)
                for (int j2 = 1; j2 < c.jsize; ++j2)
                    crossings += cross(node(c, i1, j1), node(c, i1, j1 + 1), node(c, i2, j2), node(c, i2, j2 + 1));
    EXPECT_EQ(crossings, 0);
}

void expect_error(const std::function<void()>& f, const std::vector<std::string>& parts) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << parts.front();
    } catch (const std::runtime_error& e) {
        for (const auto& p : parts) EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << "got: " << e.what();
    }
}

cb::CaseSpec build(const TempDir& dir, const std::string& toml) {
    std::ofstream(dir / "case.toml") << toml;
    return cb::from_toml_file(dir / "case.toml");
}

// A 20 m channel of 40 cells along centreline.geojson over dem.asc, a land strip on either bank; no levee.
std::string channel_between_strips(int channel_cells, double strip_width, int strip_cells) {
    return fmt::format(R"(preset = "river"
[river]
centreline = "centreline.geojson"
dem = "dem.asc"
cells_along = 40
width = 20.0
channel_cells = {}
left_width = {}
left_cells = {}
right_width = {}
right_cells = {}
[hydrograph]
time = [0.0, 60.0]
discharge = [20.0, 20.0]
)",
                       channel_cells, strip_width, strip_cells, strip_width, strip_cells);
}

// A straight valley 600 m long.
Valley straight() { return Valley(bend_line(600, 1, 0, 0, 20)); }

}  // namespace

TEST(River, BendOfRadiusOneAndAHalfWidthsKeepsEveryCellConvexAndNoLinesCross) {
    // a 20 m channel turning 120 degrees on a 30 m radius, digitised every 10 m, land strips of 8 m on both banks
    TempDir dir;
    Valley v(bend_line(80, 30, 120, 80, 10));
    v.levee_in_dem = false;
    v.write(dir.path());
    const auto c = build(dir, channel_between_strips(6, 8.0, 2));
    ASSERT_EQ(c.isize, 41);
    ASSERT_EQ(c.jsize, 11);
    expect_sound_grid(c);
    for (const auto& p : cb::check(c)) EXPECT_FALSE(p.error) << p.text;
}

TEST(River, ChannelWidthFollowsItsTableByChainage) {
    TempDir dir;
    Valley v = straight();
    v.write(dir.path());
    auto text = v.toml(300);
    text.replace(text.find("width = 20"), 10, "width = [[0.0, 10.0], [400.0, 30.0]]");
    const auto c = build(dir, text);
    // node column k (1-based) at chainage 20 (k - 1); channel edges at node lines 3 and 7
    for (int k = 1; k <= c.isize; ++k) {
        const double s = 20.0 * (k - 1), w = s >= 400 ? 30.0 : 10.0 + 20.0 * s / 400;
        EXPECT_NEAR(c.y[c.node(k, 7)] - c.y[c.node(k, 3)], w, 1e-9) << "node column " << k;
    }
}

TEST(River, NodeElevationsAreTheTerrainAtPixelCentresAndAPlaneAnywhere) {
    TempDir dir;
    // pixels of 10 m from (0, 0) with values exact in single precision (the ASCII grid is read as 32-bit reals);
    // nodes every 10 m on the pixel centres (x = 55, 65, ..; y = 275 .. 335)
    const auto pixel = [](int col, int row) { return 50 + 0.125 * ((col * 7 + row * 13) % 17) + 0.0625 * ((col * row) % 5); };
    const auto plane = [](double x, double y) { return 20 + 0.0625 * x - 0.03125 * y; };
    {
        std::string dem = "ncols 60\nnrows 60\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n", flat = dem;
        for (int r = 0; r < 60; ++r) {
            for (int col = 0; col < 60; ++col) {
                dem += fmt::format("{} ", pixel(col, r));
                flat += fmt::format("{} ", plane(10 * col + 5, 595 - 10 * r));
            }
            dem += "\n";
            flat += "\n";
        }
        std::ofstream(dir / "dem.asc") << dem;
        std::ofstream(dir / "plane.asc") << flat;
        Valley::write_line(dir / "centreline.geojson", {{55, 305}, {455, 305}});
        auto curve = bend_line(100, 60, 70, 60, 7);
        for (auto& q : curve) q = {q.x + 100, q.y + 300};
        Valley::write_line(dir / "curve.geojson", curve);
    }
    const std::string river = channel_between_strips(2, 20.0, 2);
    const auto c = build(dir, river);
    ASSERT_EQ(c.jsize, 7);
    for (int j = 1; j <= c.jsize; ++j)
        for (int i = 1; i <= c.isize; ++i)
            EXPECT_NEAR(c.elevation[c.node(i, j)], pixel(5 + (i - 1), 32 - (j - 1)), 1e-9) << "node (" << i << ", " << j << ")";
    // a plane under a curved grid: bilinear sampling reproduces it at every node
    std::string curved = river;
    curved.replace(curved.find("centreline.geojson"), 18, "curve.geojson");
    curved.replace(curved.find("dem.asc"), 7, "plane.asc");
    const auto p = build(dir, curved);
    for (std::size_t k = 0; k < p.x.size(); ++k) EXPECT_NEAR(p.elevation[k], plane(p.x[k], p.y[k]), 1e-9) << "node " << k;
}

TEST(River, LeveeBandBreachTriggerAndLandBottomOnEitherBank) {
    for (int bank : {1, -1}) {
        SCOPED_TRACE(bank > 0 ? "left bank" : "right bank");
        TempDir dir;
        Valley v = straight();
        v.bank = bank;
        v.write(dir.path());
        const auto c = build(dir, v.toml(300));
        for (const auto& p : cb::check(c)) EXPECT_FALSE(p.error) << p.text;
        // rows: the levee's strip of 8 cells (a foreshore of 9 m in 2 cells about as wide as the band's 4 m cells,
        // the band of 3, land of 3), channel 4, the other strip 2
        const int b0 = bank > 0 ? 2 + 4 + 2 + 1 : 3 + 1;  // first band row, counted from j = 1
        int band_rows = 0;
        for (int j = 1; j <= c.ny(); ++j) band_rows += c.bank_cell[c.cell(10, j)];
        EXPECT_EQ(band_rows, 3);
        for (int j = 1; j <= c.ny(); ++j) EXPECT_EQ(c.bank_cell[c.cell(10, j)], j >= b0 && j < b0 + 3) << "row " << j;
        // breach: cells 15..17 (chainage 300 m in cells of 20 m), the trigger on the band's river-side row
        const int river_row = bank > 0 ? b0 : b0 + 2, land_row = bank > 0 ? b0 + 3 : b0 - 1;
        for (int i = 1; i <= c.nx(); ++i)
            EXPECT_EQ(c.kekkai_cell[c.cell(i, river_row)], i >= 15 && i <= 17) << "column " << i;
        EXPECT_EQ(c.shitei_cell[c.cell(16, river_row)], 1);
        EXPECT_NEAR(c.get_real("kekkai_wl"), c.cell_bed(16, river_row) + 0.2, 1e-12);
        EXPECT_EQ(c.get_int("radozuv_erosion"), 3);
        EXPECT_EQ(c.get_int("j_hanran"), bank > 0 ? b0 + 2 : b0 - 1);
        // the breach bottom of every levee cell is the land beside it, and the levee stands above it
        ASSERT_EQ(c.eta_kiban_cell.size(), c.roughness_cell.size());
        for (int i = 1; i <= c.nx(); ++i)
            for (int j = b0; j < b0 + 3; ++j) {
                if (!c.bank_cell[c.cell(i, j)]) continue;
                EXPECT_DOUBLE_EQ(c.eta_kiban_cell[c.cell(i, j)], c.cell_bed(i, land_row));
                EXPECT_GT(c.cell_bed(i, j), c.eta_kiban_cell[c.cell(i, j)] + 0.5);
            }
        // the land falls with the valley: the first column's land lies higher than the single level
        EXPECT_GT(c.cell_bed(1, land_row), c.get_real("eta_kiban") + 1.0);
    }
}

TEST(River, ExampleBuildsWithItsCoordinateReferenceSystemAndFrame) {
    const auto c = cb::from_toml_file(std::filesystem::path(RIVORA_SOURCE_DIR) / "examples" / "river.toml");
    for (const auto& p : cb::check(c)) EXPECT_FALSE(p.error) << p.text;
    EXPECT_EQ(c.map_frame, "452000 5101800 15 15 220 120");
    EXPECT_NE(c.crs.find("UTM zone 33N"), std::string::npos) << c.crs;
    EXPECT_EQ(std::count(c.shitei_cell.begin(), c.shitei_cell.end(), 1), 1);
    TempDir dir;
    cb::write_case(c, dir.file("river.cgn"));
    int fn = -1;
    ASSERT_EQ(cg_open(dir.file("river.cgn").c_str(), CG_MODE_READ, &fn), CG_OK);
    ASSERT_EQ(cg_gopath(fn, "/Ovra"), CG_OK);
    int n = 0;
    cg_ndescriptors(&n);
    std::map<std::string, std::string> found;
    for (int d = 1; d <= n; ++d) {
        char name[33];
        char* text = nullptr;
        ASSERT_EQ(cg_descriptor_read(d, name, &text), CG_OK);
        found[name] = text;
        cg_free(text);
    }
    cg_close(fn);
    EXPECT_EQ(found["MapFrame"], c.map_frame);
    EXPECT_EQ(found["CoordinateReferenceSystem"], c.crs);
}

TEST(River, InputErrorsNameTheInputAndTheFix) {
    struct Case {
        const char* what;
        std::function<void(Valley&)> valley;          // changes to the terrain and lines
        std::function<void(std::string&)> edit;       // changes to the description
        std::vector<std::string> message;
        bool from_check = false;                      // found by the check before writing, not by the builder
    };
    const auto replace = [](std::string from, std::string to) {
        return [from, to](std::string& t) { t.replace(t.find(from), from.size(), to); };
    };
    // the levee declared on the right bank, whose strip is then the wide one
    const auto swap_banks = [](std::string& t) {
        const std::string left = "left_width = 70.0\nleft_cells = 8\nright_width = 20.0\nright_cells = 2";
        t.replace(t.find(left), left.size(), "right_width = 70.0\nright_cells = 8\nleft_width = 20.0\nleft_cells = 2");
        t.replace(t.find("bank = \"left\""), 13, "bank = \"right\"");
    };
    const std::vector<Case> cases = {
        {"centreline shorter than the grid", nullptr, replace("cells_along = 30", "cells_along = 30\ncell_length = 25.0"),
         {"the centreline centreline.geojson is 600.0 m long; the grid asks for 750.0 m", "extend the centreline"}},
        {"DEM short of the grid", [](Valley& v) { v.margin = 30; }, nullptr,
         {"the grid's upstream left corner (", "lies outside the DEM dem.asc (extent", "extend the DEM"}},
        {"no data under the grid", [](Valley&) {}, nullptr, {"the DEM dem.asc has no data under grid node", "fill the hole"}},
        {"levee line on the other bank", nullptr, swap_banks,
         {"the levee line levee.geojson ([[levees]] 1) does not meet the grid", "give bank = \"left\""}},
        {"cells folded in a tight bend",
         [](Valley& v) { v.centre = bend_line(200, 40, 150, 200, 10); },
         replace("levee_width", "smoothing = 20.0\nlevee_width"),
         {"grid cell (", "has a negative or folded area", "Narrow the left strip (left_width)"}},
        {"levee band wider than its room", nullptr, replace("levee_width = 12", "levee_width = 40"),
         {"the levee band (40.0 m wide) at chainage 0.0 m, 25.0 m left of the centreline, does not fit",
          "narrow levee_width"}},
        {"two lines in the levee file", [](Valley&) {}, replace("file = \"levee.geojson\"", "file = \"two.geojson\""),
         {"two.geojson holds 2 lines: keep one, or choose it with where ="}},
        {"projected lines in a file that says longitude and latitude", nullptr, nullptr,
         {"centreline.geojson says its coordinates are longitude and latitude (WGS 84), but they reach x 0.0 .. 600.0",
          "give the file its coordinate reference system (e.g. ogr2ogr -a_srs"}},
        {"breach at the grid's end", nullptr, replace("chainage = 300", "chainage = 10"),
         {"[breach] chainage 10.0 m puts the breach on cells 0..2", "move the breach"}},
        {"levee below the land", [](Valley& v) { v.levee_in_dem = false; }, replace("crest = \"dem\"", "crest = 10.0"),
         {"stands at", "not above the land beside it", "raise the crest"}},
        {"trigger above any flood", nullptr, replace("discharge = [20.0, 120, 120]", "discharge = [5.0, 8.0, 8.0]"),
         {"does not exceed \"kekkai_wl\"", "raise the discharge or lower \"trigger_height\""}, true},
        {"centreline drawn upstream", nullptr, swap_banks,
         {"the channel bed does not fall downstream", "runs downstream"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        Valley v = straight();
        if (k.valley) k.valley(v);
        const bool hole = std::string(k.what) == "no data under the grid";
        v.write(dir.path(), hole ? 301.0 : NAN, hole ? 0.0 : NAN);
        if (std::string(k.what) == "projected lines in a file that says longitude and latitude")  // a projected DEM
            std::filesystem::copy_file(std::filesystem::path(RIVORA_SOURCE_DIR) / "examples" / "river" / "dem.prj",
                                       dir / "dem.prj");
        if (std::string(k.what) == "two lines in the levee file")
            std::ofstream(dir / "two.geojson") << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, 25], [600, 25]]}},
 {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[0, 35], [600, 35]]}}]})";
        if (std::string(k.what) == "centreline drawn upstream") {  // the same line, its points in reverse order
            std::reverse(v.centre.begin(), v.centre.end());
            Valley::write_line(dir / "centreline.geojson", v.centre);
        }
        std::string text = v.toml(300);
        if (k.edit) k.edit(text);
        if (k.from_check) {
            const auto c = build(dir, text);
            std::string all;
            for (const auto& p : cb::check(c)) all += p.text + "\n";
            for (const auto& m : k.message) EXPECT_NE(all.find(m), std::string::npos) << all;
        } else {
            expect_error([&] { build(dir, text); }, k.message);
        }
    }
}

TEST(River, ZonesSetCellAttributesFromPolygonsAndRasters) {
    TempDir dir;
    Valley v = straight();
    v.write(dir.path());
    // a square with a square hole (value from its field), a second polygon later in the file (a constant), and a
    // raster of 0 west and 1 east of x = 300 (fixed bed)
    std::ofstream(dir / "zones.geojson") << R"({"type": "FeatureCollection", "features": [
 {"type": "Feature", "properties": {"n": 0.07}, "geometry": {"type": "Polygon", "coordinates": [
   [[100, -50], [300, -50], [300, 50], [100, 50], [100, -50]], [[180, -50], [220, -50], [220, 50], [180, 50], [180, -50]]]}},
 {"type": "Feature", "properties": {"n": 0.09}, "geometry": {"type": "Polygon", "coordinates": [
   [[400, -50], [500, -50], [500, 50], [400, 50], [400, -50]]]}}]})";
    {
        std::ofstream f(dir / "fixed.asc");
        f << "ncols 8\nnrows 4\nxllcorner -100\nyllcorner -200\ncellsize 100\nNODATA_value -9999\n";
        for (int r = 0; r < 4; ++r) f << (r == 0 ? "-9999 0 0 0 1 1 1 1\n" : "0 0 0 0 1 1 1 1\n");
    }
    const auto c = build(dir, v.toml(300) + R"(
[[zones]]
attribute = "roughness_cell"
polygons = "zones.geojson"
field = "n"
[[zones]]
attribute = "vegetation"
polygons = "zones.geojson"
where = "n > 0.08"
value = 0.5
[[zones]]
attribute = "Fix_movable"
raster = "fixed.asc"
)");
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            double x = 0, y = 0;
            for (auto [a, b] : {std::pair{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}) {
                x += c.x[c.node(a, b)] / 4;
                y += c.y[c.node(a, b)] / 4;
            }
            const bool in_first = x > 100 && x < 300 && std::abs(y) < 50 && !(x > 180 && x < 220);
            const bool in_second = x > 400 && x < 500 && std::abs(y) < 50;
            const double n = c.roughness_cell[c.cell(i, j)];
            EXPECT_TRUE(in_first ? n == 0.07 : in_second ? n == 0.09 : n < 0.06) << i << ", " << j << ": " << n;
            EXPECT_EQ(c.vegetation[c.cell(i, j)], in_second ? 0.5 : 0.0) << i << ", " << j;
            EXPECT_EQ(c.fix_movable[c.cell(i, j)], x > 300 ? 1 : 0) << i << ", " << j;
        }
}

TEST(River, CentrelineFromACsvOfPointsGivesTheSameGrid) {
    TempDir dir;
    Valley v(bend_line(100, 60, 70, 120, 10));
    v.write(dir.path());
    {
        std::ofstream f(dir / "centreline.csv");
        f << "x,y\n";
        for (const XY& p : v.centre) f << fmt::format("{:.6f},{:.6f}\n", p.x, p.y);
    }
    const auto from_json = build(dir, v.toml(150));
    auto text = v.toml(150);
    text.replace(text.find("centreline.geojson"), 18, "centreline.csv");
    const auto from_csv = build(dir, text);
    ASSERT_EQ(from_csv.x.size(), from_json.x.size());
    for (std::size_t k = 0; k < from_csv.x.size(); ++k) {
        EXPECT_DOUBLE_EQ(from_csv.x[k], from_json.x[k]);
        EXPECT_DOUBLE_EQ(from_csv.y[k], from_json.y[k]);
    }
}

TEST(River, LandCellsWidenAwayFromTheRiverFromTheWidthOfTheCellBesideThem) {
    TempDir dir;
    Valley v = straight();
    v.levee_in_dem = false;
    v.write(dir.path());
    // channel cells of 5 m; 60 m of land in 6 cells on either bank
    const auto c = build(dir, channel_between_strips(4, 60.0, 6));
    ASSERT_EQ(c.jsize, 17);
    for (int side : {1, -1}) {
        SCOPED_TRACE(side > 0 ? "left" : "right");
        std::vector<double> w;  // from the channel outward
        for (int m = 0; m < 6; ++m) {
            const int j = side > 0 ? 11 + m : 7 - m;  // node lines: the channel 7..11
            w.push_back(std::abs(c.y[c.node(1, j + side)] - c.y[c.node(1, j)]));
        }
        EXPECT_NEAR(w[0], 5.0, 1e-6);
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 60.0, 1e-9);
        for (int m = 1; m < 6; ++m) EXPECT_NEAR(w[m] / w[m - 1], w[1] / w[0], 1e-9);
        EXPECT_GT(w[1] / w[0], 1.2);
    }
}

TEST(River, LinesInLongitudeAndLatitudeAreTransformedIntoTheTerrainsSystem) {
    // the example's terrain (UTM zone 33N) with its centreline once in UTM and once in WGS 84 longitude and latitude
    TempDir dir;
    const auto example = std::filesystem::path(RIVORA_SOURCE_DIR) / "examples" / "river";
    for (const char* f : {"dem.asc", "dem.prj"}) std::filesystem::copy_file(example / f, dir / f);
    OGRSpatialReference utm, wgs;
    utm.importFromEPSG(32633);
    wgs.importFromEPSG(4326);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> to_wgs(OGRCreateCoordinateTransformation(&utm, &wgs));
    ASSERT_TRUE(to_wgs);
    std::string utm_coords, wgs_coords;
    for (int k = 0; k <= 30; ++k) {
        double x = 452100 + 100.0 * k, y = 5100700 + 60 * std::sin(k / 3.0);
        utm_coords += fmt::format("{}[{:.3f}, {:.3f}]", k ? ", " : "", x, y);
        ASSERT_TRUE(to_wgs->Transform(1, &x, &y));
        wgs_coords += fmt::format("{}[{:.10f}, {:.10f}]", k ? ", " : "", x, y);
    }
    const auto line = [](const std::string& crs, const std::string& coords) {
        return R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": ")" + crs +
               R"("}}, "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [)" +
               coords + "]}}]}";
    };
    std::ofstream(dir / "centreline.geojson") << line("urn:ogc:def:crs:EPSG::32633", utm_coords);
    std::ofstream(dir / "lonlat.geojson") << line("urn:ogc:def:crs:OGC:1.3:CRS84", wgs_coords);
    const std::string text = channel_between_strips(4, 100.0, 4);
    const auto a = build(dir, text);
    std::string other = text;
    other.replace(other.find("centreline.geojson"), 18, "lonlat.geojson");
    const auto b = build(dir, other);
    ASSERT_EQ(a.x.size(), b.x.size());
    for (std::size_t k = 0; k < a.x.size(); ++k) {
        EXPECT_NEAR(a.x[k], b.x[k], 1e-3);
        EXPECT_NEAR(a.y[k], b.y[k], 1e-3);
    }
}

TEST(River, TerrainIsReadOnlyUnderTheGridAndSampledAsWhole) {
    namespace geo = cb::geo;
    const auto dem = std::filesystem::path(RIVORA_SOURCE_DIR) / "examples" / "river" / "dem.asc";
    const auto whole = geo::read_raster(dem, "dem.asc");
    const auto part = geo::read_raster(dem, "dem.asc", geo::Box{453000, 5100500, 453300, 5100700});
    EXPECT_EQ(whole.values.size(), 220u * 120u);
    EXPECT_EQ(part.wc, 21 + 4);  // the 21 pixels of 15 m that the 300 m touch, and two beyond either side
    EXPECT_LT(part.values.size(), whole.values.size() / 40);
    EXPECT_EQ(part.frame_text(), whole.frame_text());
    for (double x = 453000; x <= 453300; x += 37.5)
        for (double y = 5100500; y <= 5100700; y += 23.0) {
            double a = 0, b = 0;
            ASSERT_EQ(whole.bilinear(x, y, a), geo::Raster::Status::ok);
            ASSERT_EQ(part.bilinear(x, y, b), geo::Raster::Status::ok);
            EXPECT_EQ(a, b);
        }
    double z = 0;
    EXPECT_THROW(part.bilinear(452100, 5101700, z), std::logic_error);  // within the raster, not read
}

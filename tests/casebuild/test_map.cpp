// Flood maps: pixels hold the value of the cell their centre lies in (straight and curved reaches, every
// statistic, the last output's grid), the frame and coordinate reference system read back through GDAL, maps
// over a sweep folder equal to what the single maps give, and every error's message.
// Reads: "/Ovra/FloodMaps", "MapFrame", "CoordinateReferenceSystem".
#include <gtest/gtest.h>

#include <fstream>

#include "case/casebuild.hpp"
#include "case/map.hpp"
#include "casebuild/map_fixture.hpp"
#include "support/run_solver.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using namespace cb::testing;
using rivora::testing::run_command;
using rivora::testing::SolverRun;
using rivora::testing::TempDir;

namespace {

// The tool runs inside the temporary folder, so the arguments can use relative names, and the
// messages expected below repeat those names exactly. `run.out` also carries the error messages.
SolverRun map_tool(const TempDir& dir, const std::string& args) {
    return run_command(std::string(RIVORA_CASE_EXE) + " map " + args, dir.path().string());
}

// Keeps what was written next to the file it was written to, so the tests can compare a map with
// the source values instead of reading them back from the case.
struct GeoCase {
    cb::CaseSpec spec;
    std::filesystem::path file;
    std::string frame;  // "MapFrame" text
    FloodValues values;
};

// A small breach case with flood statistics; with `georeferenced` also its terrain raster (dem.asc beside it),
// "MapFrame" and "CoordinateReferenceSystem".
GeoCase geo_case(const std::filesystem::path& folder, double angle = 0, double seed = 0, bool georeferenced = true) {
    GeoCase g{small_breach(angle), folder / "case.cgn", "", {}};
    // The folder has to exist before `write_case`, which fails on a missing one.
    std::filesystem::create_directories(folder);
    cb::write_case(g.spec, g.file);
    // `seed` varies the pattern, so the cases of a batch get different values on the same grid.
    g.values = patterned_values(g.spec, seed);
    write_flood_maps(g.file, g.values);
    // The raster is written even when `georeferenced` is false. The options test needs this: its
    // case has no frame of its own but can still name dem.asc with `--like`.
    g.frame = write_dem(g.spec, folder / "dem.asc");
    if (georeferenced) {
        write_descriptor(g.file, rivora::casefile::map_frame_descriptor, g.frame);
        write_descriptor(g.file, rivora::casefile::crs_descriptor, "EPSG:32654");
    }
    return g;
}

// Centre of cell (i, j) (1-based): the mean of its corners.
std::pair<double, double> centre(const cb::CaseSpec& c, int i, int j) {
    double x = 0, y = 0;
    // `node` takes 1-based indices and returns a position in the coordinate vectors. Corners at x
    // 0, 5, 5, 0 give 2.5. The mean also lies inside the slanted cells of a curved reach, where a
    // pixel is looked up.
    for (const auto n : {c.node(i, j), c.node(i + 1, j), c.node(i + 1, j + 1), c.node(i, j + 1)}) x += c.x[n] / 4, y += c.y[n] / 4;
    return {x, y};
}

const std::vector<double>& values_of(const FloodValues& v, const std::string& field) {
    // The last branch takes every other name, so it serves "bed-change" but would also hide a new
    // field: add a branch here when the tool gains one.
    return field == "max-depth"  ? v.depth
           : field == "max-speed" ? v.speed
           : field == "hazard"    ? v.hazard
           : field == "arrival"   ? v.arrival
           : field == "duration"  ? v.duration
                                  : v.bed;
}

void write_sweep_folder(const std::filesystem::path& dir, int cases) {
    // Writes only the list of cases, numbered case_001 onwards. The folders themselves are made by
    // the caller, which lets a test list a case that has not been run.
    std::ofstream csv(dir / "cases.csv");
    csv << "case,grid.breach_i\n";
    for (int k = 1; k <= cases; ++k) csv << fmt::format("case_{:03},{}\n", k, k);
}

// Status 0 marks a completed run. A listed case without this file is skipped by the batch maps as
// not run. The temporary stream closes at the end of the statement, so the file is complete when
// the tool starts.
void mark_run(const std::filesystem::path& case_dir, int status) { std::ofstream(case_dir / "exit_status") << status << "\n"; }

}  // namespace

TEST(FloodMap, PixelsAtCellCentresHoldTheCellValuesOnTheTerrainFrame) {
    // Angle 0 gives a straight reach with cells along the axes; 60 degrees turns them, so finding
    // a pixel's cell needs more than a column and row index.
    for (const double angle : {0.0, 60.0}) {
        TempDir dir;
        const GeoCase g = geo_case(dir.path(), angle);
        const auto dem = read_raster(dir / "dem.asc");
        ASSERT_TRUE(dem.ok);
        for (const auto name : cb::map_field_names()) {
            const std::string field(name);
            const SolverRun run = map_tool(dir, "case.cgn --field " + field + " --geotiff map.tif");
            EXPECT_EQ(run.status, 0) << run.out;
            // Moves on to the next field, because map.tif may still be the previous field's map
            // and would give misleading failures.
            if (run.status != 0) continue;
            EXPECT_NE(run.out.find("wrote map.tif: " + field), std::string::npos) << run.out;
            const Raster r = read_raster(dir / "map.tif");
            ASSERT_TRUE(r.ok) << field;
            // the terrain raster's frame and coordinate reference system
            for (int k = 0; k < 6; ++k) EXPECT_EQ(r.gt[k], dem.gt[k]) << k;
            // Origin, pixel size and raster size must all equal the terrain raster's, so map and
            // terrain can be combined pixel by pixel.
            EXPECT_EQ(r.columns, dem.columns);
            EXPECT_EQ(r.rows, dem.rows);
            EXPECT_TRUE(same_crs(r.crs.get(), "EPSG:32654"));
            EXPECT_EQ(r.type, GDT_Float64);
            EXPECT_TRUE(r.has_no_data);
            EXPECT_EQ(r.no_data, cb::map_no_data);
            // The terrain frame reaches beyond the grid, so its corner pixel lies in no cell.
            EXPECT_EQ(r.at(0, 0), cb::map_no_data) << "outside the grid";
            const auto& stored = values_of(g.values, field);
            int never = 0;
            for (int j = 1; j < g.spec.jsize; ++j)
                for (int i = 1; i < g.spec.isize; ++i) {
                    const auto [x, y] = centre(g.spec, i, j);
                    // The pixel must equal the cell's value exactly: values are taken over as they
                    // are, not interpolated between neighbouring cells.
                    double want = stored[g.spec.cell(i, j)];
                    // A negative arrival time marks a cell that never became wet. The map must
                    // show no data there, not a negative time.
                    if (field == "arrival" && want < 0) want = cb::map_no_data, ++never;
                    ASSERT_EQ(r.sample(x, y), want) << field << " angle " << angle << " cell " << i << ", " << j;
                }
            // Guards the test itself: without such cells in the pattern, the no-data rule for
            // arrival would go unchecked.
            EXPECT_TRUE(field != "arrival" || never > 0) << "cells that never became wet";
        }
    }
}

TEST(FloodMap, TheGridOfTheLastOutputIsUsed) {
    TempDir dir;
    const GeoCase g = geo_case(dir.path());
    // two outputs, the last with the grid moved 3 m east (as a shifted bank line would move nodes)
    int fn = 0, sol = 0, grid = 0;
    ASSERT_EQ(cg_open(g.file.c_str(), CG_MODE_MODIFY, &fn), CG_OK);
    // Only x changes, so a map drawn from the zone's own coordinates would put each value 3 m too
    // far west.
    std::vector<double> x = g.spec.x;
    for (double& v : x) v += 3;
    for (int k = 1; k <= 2; ++k) {
        ASSERT_EQ(cg_sol_write(fn, 1, 1, fmt::format("FlowSolution{}", k).c_str(), CGNS_ENUMV(Vertex), &sol), CG_OK);
        ASSERT_EQ(cg_grid_write(fn, 1, 1, fmt::format("GridCoordinatesForSolution{}", k).c_str(), &grid), CG_OK);
        // `cg_array_write` writes below the current node, so the position must be set to the new
        // grid node before its two arrays.
        ASSERT_EQ(cg_goto(fn, 1, "Zone_t", 1, "GridCoordinates_t", grid, "end"), CG_OK);
        const cgsize_t dims[2] = {g.spec.isize, g.spec.jsize};
        // Output 1 keeps the original coordinates and only output 2 is moved. A tool that took the
        // first output's grid would therefore fail as well.
        ASSERT_EQ(cg_array_write("CoordinateX", CGNS_ENUMV(RealDouble), 2, dims, (k == 2 ? x : g.spec.x).data()), CG_OK);
        ASSERT_EQ(cg_array_write("CoordinateY", CGNS_ENUMV(RealDouble), 2, dims, g.spec.y.data()), CG_OK);
    }
    cg_close(fn);
    const SolverRun run = map_tool(dir, "case.cgn --field max-depth --geotiff map.tif");
    ASSERT_EQ(run.status, 0) << run.out;
    const Raster r = read_raster(dir / "map.tif");
    for (int j = 1; j < g.spec.jsize; ++j)
        for (int i = 1; i < g.spec.isize; ++i) {
            const auto [cx, cy] = centre(g.spec, i, j);
            // The flood values belong to cells, not to positions, so cell (i, j) keeps its value
            // while its centre moves 3 m east.
            ASSERT_EQ(r.sample(cx + 3, cy), g.values.depth[g.spec.cell(i, j)]) << i << ", " << j;
        }
}

TEST(FloodMap, FrameAndReferenceSystemFromTheOptions) {
    TempDir dir;
    const GeoCase g = geo_case(dir.path(), 0, 0, false);  // no descriptors
    // One inner cell serves as the reference point for all option sets, as each map must show the
    // same value at the same place.
    const auto [cx, cy] = centre(g.spec, 6, 5);
    const double want = g.values.depth[g.spec.cell(6, 5)];
    struct Case {
        std::string options;
        std::string crs;   // expected, empty: none
        std::string note;  // on the console
    };
    const Case cases[] = {
        {"--like dem.asc", "EPSG:32654", "case.cgn names no coordinate reference system: its coordinates are taken to be in"},
        {"--resolution 2 --crs EPSG:32654", "EPSG:32654", "taken to be in EPSG:32654"},
        {"--resolution 2", "", "case.cgn names no coordinate reference system and none was given (--crs, --like): map.tif is written without one"},
    };
    for (const auto& c : cases) {
        // Each round writes over map.tif; the status is asserted before the file is read, so an
        // older map is not taken for the new one.
        const SolverRun run = map_tool(dir, "case.cgn --field max-depth --geotiff map.tif " + c.options);
        ASSERT_EQ(run.status, 0) << c.options << "\n" << run.out;
        EXPECT_NE(run.out.find(c.note), std::string::npos) << c.options << "\n" << run.out;
        const Raster r = read_raster(dir / "map.tif");
        ASSERT_TRUE(r.ok);
        if (c.crs.empty()) {
            // Without any source for the reference system the map is still written, just without
            // one, and the console note has to say so.
            EXPECT_EQ(r.crs, nullptr) << c.options;
        } else {
            EXPECT_TRUE(same_crs(r.crs.get(), c.crs)) << c.options;
        }
        EXPECT_EQ(r.sample(cx, cy), want) << c.options;
        if (c.options.find("--resolution 2") != std::string::npos) {
            // the grid's bounding box, edges on whole multiples of 2 m
            const auto [xa, xb] = std::minmax_element(g.spec.x.begin(), g.spec.x.end());
            const auto [ya, yb] = std::minmax_element(g.spec.y.begin(), g.spec.y.end());
            // In GDAL's geotransform, entries 0 and 3 are the left and top edges, 1 the pixel
            // width and 5 the row step, negative because rows run downwards.
            EXPECT_EQ(r.gt[1], 2);
            EXPECT_EQ(r.gt[5], -2);
            EXPECT_EQ(std::fmod(r.gt[0], 2.0), 0);
            EXPECT_EQ(std::fmod(r.gt[3], 2.0), 0);
            EXPECT_LE(r.gt[0], *xa);
            // The frame must be tight: moving the left edge one pixel inwards would cut the grid.
            // With the grid from x 500010 to 500070 the edge is 500010, and 30 columns of 2 m
            // reach the other side exactly.
            EXPECT_GT(r.gt[0] + 2, *xa);
            EXPECT_GE(r.gt[0] + 2 * r.columns, *xb);
            // One column fewer would end short of the grid, so no column is spare.
            EXPECT_LT(r.gt[0] + 2 * (r.columns - 1), *xb);
            EXPECT_GE(r.gt[3], *yb);
            // Subtracting all rows from the top edge gives the bottom edge, which must lie at or
            // below the lowest node.
            EXPECT_LE(r.gt[3] - 2 * r.rows, *ya);
        }
    }
    // another system than the case's: pixel centres transformed into the grid's coordinates
    write_descriptor(g.file, rivora::casefile::crs_descriptor, "EPSG:32654");
    // The resolution is in the units of the map's own system, here degrees: 0.00001 is about 1 m,
    // fine enough to separate the cells.
    const SolverRun run = map_tool(dir, "case.cgn --field max-depth --geotiff geo.tif --crs EPSG:4326 --resolution 0.00001");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("are transformed into"), std::string::npos) << run.out;
    const Raster r = read_raster(dir / "geo.tif");
    ASSERT_TRUE(same_crs(r.crs.get(), "EPSG:4326"));
    OGRSpatialReference utm, wgs;
    utm.SetFromUserInput("EPSG:32654");
    wgs.SetFromUserInput("EPSG:4326");
    // From GDAL 3 on, EPSG:4326 has latitude first by default. The traditional order makes the
    // result x = longitude, y = latitude, which is what `sample` expects.
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&utm, &wgs));
    // `Transform` overwrites its arguments, so the variables start as the cell's easting and
    // northing and end as longitude and latitude.
    double lon = cx, lat = cy;
    ASSERT_TRUE(t->Transform(1, &lon, &lat));
    EXPECT_EQ(r.sample(lon, lat), want);
}

TEST(FloodMap, SharesOverABatchEqualTheCountsOfTheSingleMaps) {
    TempDir dir;
    const int runs = 4;
    // The list names five cases, of which four get an exit status. All five have flood maps, so
    // case_005 can be left out only because of its missing status.
    write_sweep_folder(dir.path(), runs + 1);
    for (int k = 1; k <= runs + 1; ++k) {
        const auto folder = dir / fmt::format("case_{:03}", k);
        geo_case(folder, 0, k);
        if (k <= runs) mark_run(folder, 0);  // the last one not run yet
    }
    // single maps
    std::vector<Raster> depth, arrival;
    // The single maps, covered by the tests above, serve as the reference. All cases share one
    // grid and frame, so index p means the same place in each raster.
    for (int k = 1; k <= runs; ++k) {
        const std::string c = fmt::format("case_{:03}/case.cgn", k);
        ASSERT_EQ(map_tool(dir, c + " --field max-depth --geotiff d.tif").status, 0);
        // The raster is loaded into memory at once, since the next case writes over d.tif.
        depth.push_back(read_raster(dir / "d.tif"));
        ASSERT_EQ(map_tool(dir, c + " --field arrival --geotiff a.tif").status, 0);
        arrival.push_back(read_raster(dir / "a.tif"));
    }
    const auto folder = dir.path().string();
    SolverRun run = map_tool(dir, folder + " --field max-depth --exceed 0.5 --geotiff share.tif --png share.png");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("skipped 1 case: case_005 (not run)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("N = 4 cases counted: case_001, case_002, case_003, case_004"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "share.png"));
    const Raster share = read_raster(dir / "share.tif");
    ASSERT_TRUE(share.ok);
    int seen[runs + 1] = {};
    for (std::size_t p = 0; p < share.values.size(); ++p) {
        // The first case can stand for all: on a common grid, a pixel outside one case is outside
        // the others too.
        if (depth[0].values[p] == cb::map_no_data) {
            ASSERT_EQ(share.values[p], cb::map_no_data);
            continue;
        }
        int count = 0;
        // Strictly greater: a depth of exactly 0.5 does not count as exceeding 0.5.
        for (const auto& d : depth) count += d.values[p] > 0.5;
        // The divisor is the number of cases counted, not listed: 3 of 4 gives 0.75, where 5 would
        // give 0.6. Quarters are exact in binary, so plain equality works.
        ASSERT_EQ(share.values[p], count / 4.0) << p;
        ++seen[count];
    }
    // Each share from 0 to 4 of 4 must occur somewhere; otherwise the comparison could pass on a
    // map with hardly any variety.
    for (int k = 0; k <= runs; ++k) EXPECT_GT(seen[k], 0) << "no pixel with " << k << " of 4";

    // the earliest arrival over the scenarios that got wet; no data where none did
    run = map_tool(dir, folder + " --field arrival --stat min --geotiff first.tif");
    ASSERT_EQ(run.status, 0) << run.out;
    const Raster first = read_raster(dir / "first.tif");
    int none = 0;
    for (std::size_t p = 0; p < first.values.size(); ++p) {
        // The no-data value doubles as "nothing found yet". Arrivals of no data, 120 and 90 give
        // 90, and a pixel that is dry in all cases keeps no data.
        double want = cb::map_no_data;
        for (const auto& a : arrival)
            if (a.values[p] != cb::map_no_data) want = want == cb::map_no_data ? a.values[p] : std::min(want, a.values[p]);
        ASSERT_EQ(first.values[p], want) << p;
        // Counts pixels inside the grid that stay dry in the first case. Depth has a value in each
        // cell, so it tells a dry cell from a place outside the grid.
        none += arrival[0].values[p] == cb::map_no_data && depth[0].values[p] != cb::map_no_data;
    }
    EXPECT_GT(none, 0);
    for (const char* stat : {"max", "mean"}) {
        run = map_tool(dir, folder + " --field max-depth --stat " + stat + " --geotiff s.tif");
        ASSERT_EQ(run.status, 0) << run.out;
        const Raster s = read_raster(dir / "s.tif");
        for (std::size_t p = 0; p < s.values.size(); ++p) {
            if (depth[0].values[p] == cb::map_no_data) continue;
            double hi = depth[0].values[p], sum = 0;
            // The sum runs in case order, and the mean is compared without a tolerance, so the
            // tool has to add the cases in the same order if rounding matters.
            for (const auto& d : depth) hi = std::max(hi, d.values[p]), sum += d.values[p];
            ASSERT_EQ(s.values[p], std::string(stat) == "max" ? hi : sum / 4) << stat << " " << p;
        }
    }
}

TEST(FloodMap, ErrorsNameTheFault) {
    TempDir dir;
    // The intact case, used where the fault lies in the options. Each folder below adds one fault,
    // so its message cannot be hidden by another.
    geo_case(dir / "ok");
    // a case file without flood statistics
    std::filesystem::create_directories(dir / "bare");
    cb::write_case(small_breach(), dir / "bare" / "case.cgn");
    // flood statistics of the wrong length
    {
        auto c = small_breach();
        std::filesystem::create_directories(dir / "short");
        cb::write_case(c, dir / "short" / "case.cgn");
        auto v = patterned_values(c);
        // The grid has 13 x 11 nodes, hence 12 x 10 = 120 cells; dropping one value leaves the 119
        // named in the message.
        v.depth.pop_back();
        write_flood_maps(dir / "short" / "case.cgn", v);
    }
    // frames far from the grid, or malformed; no frame at all
    geo_case(dir / "far");
    // The frame text gives the left and top edges first: x runs from 0 to 50 and y from 100 down
    // to 50, far from coordinates around 500010.
    write_descriptor(dir / "far" / "case.cgn", rivora::casefile::map_frame_descriptor, "0 100 1 1 50 50");
    geo_case(dir / "bad");
    // The row step is given as a positive number, so -2 makes this frame malformed.
    write_descriptor(dir / "bad" / "case.cgn", rivora::casefile::map_frame_descriptor, "500000 3900060 2 -2 40 30");
    geo_case(dir / "noframe", 0, 0, false);
    geo_case(dir / "huge");
    // 20000 x 20000 pixels are 400 million, four times the limit. The tool has to refuse before it
    // fills such a raster.
    write_descriptor(dir / "huge" / "case.cgn", rivora::casefile::map_frame_descriptor, "500000 3900060 0.01 0.01 20000 20000");
    // a batch with a case of another grid size
    std::filesystem::create_directories(dir / "mixed");
    write_sweep_folder(dir / "mixed", 2);
    geo_case(dir / "mixed" / "case_001");
    mark_run(dir / "mixed" / "case_001", 0);
    {
        cb::Options o;
        // A shorter and coarser breach case with 11 x 25 nodes against 13 x 11. Its values fit its
        // own grid, so only the comparison with the first case can fail.
        const auto c = cb::preset("breach", o.set("nx", 10.0).set("length", 50.0));
        std::filesystem::create_directories(dir / "mixed" / "case_002");
        cb::write_case(c, dir / "mixed" / "case_002" / "case.cgn");
        write_flood_maps(dir / "mixed" / "case_002" / "case.cgn", patterned_values(c));
        // Both cases must count as completed, otherwise the second would be skipped and the grid
        // sizes not compared.
        mark_run(dir / "mixed" / "case_002", 0);
    }
    std::filesystem::create_directories(dir / "unrun");
    write_sweep_folder(dir / "unrun", 1);
    // This case has flood maps but no exit status: stored maps alone do not make a completed run.
    geo_case(dir / "unrun" / "case_001");

    struct Bad {
        std::string args;
        std::string message;
    };
    // The messages are matched as parts of the output. Those ending in a colon and a blank leave
    // the reason that follows open, and "60000 x " leaves out the row count: 60 m at 0.001 m per
    // pixel gives the 60000 columns.
    const Bad bad[] = {
        {"bare/case.cgn --field max-depth --geotiff m.tif", "bare/case.cgn holds no flood maps (\"/Ovra/FloodMaps\"): run the solver on it first"},
        {"ok/case.cgn --field depth --geotiff m.tif",
         "unknown field \"depth\": the flood maps are max-depth, max-speed, hazard, arrival, duration, bed-change"},
        {"ok/case.cgn --field max-depth --geotiff no/folder/m.tif", "cannot write no/folder/m.tif: "},
        {"far/case.cgn --field max-depth --geotiff m.tif",
         "the map's frame (x 0 to 50, y 50 to 100) does not overlap the grid of far/case.cgn (x 500010 to 500070, y"},
        {"bad/case.cgn --field max-depth --geotiff m.tif",
         "bad/case.cgn: \"MapFrame\" is \"500000 3900060 2 -2 40 30\", not a frame \"x0 y0 dx dy columns rows\""},
        {"noframe/case.cgn --field max-depth --geotiff m.tif",
         "noframe/case.cgn has no \"MapFrame\" (it was not built from a terrain raster): give the map's frame with --resolution R or --like RASTER"},
        {"ok/case.cgn --field max-depth --geotiff m.tif --crs EPSG:4326",
         "--crs EPSG:4326 differs from the coordinate reference system of ok/case.cgn (EPSG:32654 (WGS 84 / UTM zone 54N))"},
        {"huge/case.cgn --field max-depth --geotiff m.tif",
         "the map's frame has 20000 x 20000 pixels, more than 100 million: give a coarser frame with --resolution R or --like RASTER"},
        {"ok/case.cgn --field max-depth --geotiff m.tif --resolution 0.001", "--resolution 0.001 gives 60000 x "},
        {"ok/case.cgn --field max-depth --geotiff m.tif --crs EPSG:999999", "--crs: \"EPSG:999999\" is no coordinate reference system GDAL knows"},
        {"ok/case.cgn --field max-depth --geotiff m.tif --like missing.tif", "cannot read missing.tif: "},
        {"short/case.cgn --field max-depth --geotiff m.tif",
         "short/case.cgn: \"/Ovra/FloodMaps/MaxDepth(m)\" holds 119 values, expected 120 (one per cell)"},
        {"ok/case.cgn --field max-depth --geotiff m.tif --exceed 0.5", "--exceed and --stat combine the cases of a sweep folder; ok/case.cgn is not a folder"},
        {"mixed --field max-depth --geotiff m.tif", "mixed is a folder: a map over a sweep folder needs --exceed X or --stat min|max|mean"},
        {"mixed --field max-depth --geotiff m.tif --stat median", "unknown --stat \"median\": min, max or mean"},
        {"mixed --field max-depth --geotiff m.tif --exceed 0.5",
         "mixed/case_002/case.cgn has a grid of 11 x 25 nodes, case_001 (the first case counted) 13 x 11"},
        {"unrun --field max-depth --geotiff m.tif --exceed 0.5",
         "no case of unrun has flood maps from a completed run: run the cases first (scripts/run-batch unrun)"},
        {"ok --field max-depth --geotiff m.tif --exceed 0.5", "cannot read ok/cases.csv: not a sweep folder"},
    };
    for (const auto& b : bad) {
        const SolverRun run = map_tool(dir, b.args);
        EXPECT_EQ(run.status, 1) << b.args << "\n" << run.out;
        EXPECT_NE(run.out.find("rivora-case: " + b.message), std::string::npos) << b.args << "\n" << run.out;
        // All entries share the folder and must fail, so a file left by one would also show up in
        // those after it. Neither the map nor the .part file may remain after an error.
        EXPECT_FALSE(std::filesystem::exists(dir / "m.tif")) << b.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "m.tif.part")) << b.args;
    }
}

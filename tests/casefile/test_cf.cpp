// Case-file layer tests: small case files written here with the CGNS API, in ADF and HDF5 storage.
// Lookup trims and cuts names, conversions follow the wanted type, old results go, outputs append.
// Reads: the fixture's own conditions, tables and grid attributes.
#include <gtest/gtest.h>

#include <cgnslib.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "casefile/cf.hpp"
#include "casefile/layout.hpp"
#include "support/temp_dir.hpp"

namespace rivora::casefile {
namespace {

// 4 x 3 nodes make 12 nodes and 3 x 2 = 6 cells. The two directions differ in size, so swapped
// dimensions do not go unnoticed.
constexpr int isize = 4, jsize = 3;
constexpr int nodes = isize * jsize, cells = (isize - 1) * (jsize - 1);
// Exactly 32 characters, the longest name a CGNS node can have; the name tests append to it to go
// past the limit.
const std::string key32 = "abcdefghijklmnopqrstuvwxyz_12345";

// Turns a failed CGNS call into an exception carrying the library's message. It serves set-up and
// read-back, while the layer's own status codes are compared with EXPECT_EQ or ASSERT_EQ.
void must(int status) {
    if (status != CG_OK) throw std::runtime_error(cg_get_error());
}

// Nodes are counted from 0 with i running fastest. Node 5 is the second in both directions, so x =
// 10.5, y = 5 and the elevation is 101.1. Rows are shifted by 0.5, so x depends on both
// directions.
double x_at(int n) { return 10.0 * (n % isize) + 0.5 * (n / isize); }
double y_at(int n) { return 5.0 * (n / isize); }
double elevation_at(int n) { return 100.0 + (n % isize) + 0.1 * (n / isize); }
int32_t obstacle_at(int c) { return c % 2; }
// Kept in single precision on purpose: the value read back as a double must equal this float
// widened, not the decimal number.
float roughness_at(int c) { return 0.025f + 0.001f * c; }

std::vector<double> node_values(double (*f)(int)) {
    std::vector<double> v(nodes);
    for (int n = 0; n < nodes; ++n) v[n] = f(n);
    return v;
}

// What the fixture puts into a case file.
struct CaseOptions {
    bool conditions = true;                     // "CalculationConditions" with its keys
    bool grid_conditions = true;                // "GridConditions" with its attributes
    bool old_results = false;                   // results of an earlier run
    std::vector<std::string> bases_before;      // bases (each with a zone "OvraZone") before "Ovra"
    std::vector<std::string> zones_before;      // zones of "Ovra" before "OvraZone"
    // Any other name leaves "Ovra" without the zone that the layer looks for, which is how the
    // tests provoke that failure.
    std::string zone = "OvraZone";
};

// Writes array `name` at the current position.
void put(const char* name, DataType_t type, std::vector<cgsize_t> dims, const void* data) {
    // The data pointer carries no type, so the type and dims given must describe the memory behind
    // it. The first dimension runs fastest, hence {isize, jsize} for node arrays.
    must(cg_array_write(name, type, static_cast<int>(dims.size()), dims.data(), data));
}

// Makes user-defined node `name` under the path and moves into it.
void user_node(int fn, const std::string& parent, const std::string& name) {
    // The parent must already exist. The position stays in the new node, so the calls of put that
    // follow write into it.
    must(cg_gopath(fn, parent.c_str()));
    must(cg_user_data_write(name.c_str()));
    must(cg_gopath(fn, (parent + "/" + name).c_str()));
}

int write_zone(int fn, int B, const std::string& name) {
    // A structured zone in two dimensions takes six numbers: nodes per direction, cells per
    // direction, and two zeros.
    const cgsize_t size[6] = {isize, jsize, isize - 1, jsize - 1, 0, 0};
    int Z = 0;
    must(cg_zone_write(fn, B, name.c_str(), size, Structured, &Z));
    return Z;
}

void write_conditions(int fn, const std::string& base) {
    const std::string cc = base + "/CalculationConditions";
    must(cg_gopath(fn, base.c_str()));
    must(cg_user_data_write("CalculationConditions"));
    // A scalar condition is a node named after its key that holds a one-element array "Value".
    auto scalar = [&](const std::string& key, DataType_t type, const void* v) {
        user_node(fn, cc, key);
        put("Value", type, {1}, v);
    };
    const int32_t j_cip = 2, tuk = 7, k32 = 32;
    const double dt = 0.25, j_conv = 3.0;
    // Larger than a 32-bit integer can hold, so only a true 64-bit read returns it intact.
    const cglong_t seed = 5000000000;
    scalar("j_cip", Integer, &j_cip);
    scalar("dt", RealDouble, &dt);
    scalar("j_conv", RealDouble, &j_conv);  // integer key the host stored as a real
    scalar("tuk", Integer, &tuk);           // real key the host stored as an integer
    scalar("seed", LongInteger, &seed);
    scalar(key32, Integer, &k32);
    // Stored with three trailing blanks as 12 characters; the layer must return the 9 of
    // "river.txt".
    const std::string text = "river.txt   ";
    user_node(fn, cc, "tmp_name");
    put("Value", Character, {static_cast<cgsize_t>(text.size())}, text.data());

    const double time[] = {0, 600, 1200, 3600}, discharge[] = {10, 50, 40, 12};
    // This table names its arrays "time" and "discharge", so it is read by array name, unlike
    // "mixfile" with its "Param" and "Value".
    user_node(fn, cc, "discharge_waterlevel");
    put("time", RealDouble, {4}, time);
    put("discharge", RealDouble, {4}, discharge);
    const double param[] = {0.1, 1, 10}, value[] = {0, 40, 100};
    user_node(fn, cc, "mixfile");
    put("Param", RealDouble, {3}, param);
    put("Value", RealDouble, {3}, value);
    // Two damaged entries for the failure tests: this one has "Param" but no "Value", the next is
    // a node without arrays.
    user_node(fn, cc, "half_table");
    put("Param", RealDouble, {2}, param);
    user_node(fn, cc, "no_arrays");
}

// Stores one attribute each as double, integer and single precision, so the readers have to
// convert. Node attributes have isize x jsize values, cell attributes one fewer in each direction.
void write_grid_conditions(int fn, const std::string& zone) {
    const std::string gc = zone + "/GridConditions";
    must(cg_gopath(fn, zone.c_str()));
    must(cg_user_data_write("GridConditions"));
    const auto elevation = node_values(elevation_at);
    std::vector<int32_t> obstacle(cells);
    std::vector<float> roughness(cells);
    for (int c = 0; c < cells; ++c) {
        obstacle[c] = obstacle_at(c);
        roughness[c] = roughness_at(c);
    }
    user_node(fn, gc, "Elevation");
    put("Value", RealDouble, {isize, jsize}, elevation.data());
    user_node(fn, gc, "Obstacle");
    put("Value", Integer, {isize - 1, jsize - 1}, obstacle.data());
    user_node(fn, gc, "roughness_cell");
    put("Value", RealSingle, {isize - 1, jsize - 1}, roughness.data());
}

// A long iteration record, four solutions and three solution grids left by an earlier run.
void write_old_results(int fn, int B, int Z, const std::string& zone) {
    constexpr int old_steps = 12;
    std::vector<double> t(old_steps, 1.0);
    must(cg_biter_write(fn, B, "BaseIterativeData", old_steps));
    must(cg_goto(fn, B, "BaseIterativeData_t", 1, "end"));
    // "OldSeries" is a name that no new output writes, so it cannot vanish by being overwritten;
    // the clean-up has to remove it.
    for (const char* name : {"TimeValues", "DischValues", "OldSeries"}) put(name, RealDouble, {old_steps}, t.data());
    must(cg_ziter_write(fn, B, Z, "ZoneIterativeData"));
    must(cg_goto(fn, B, "Zone_t", Z, "ZoneIterativeData_t", 1, "end"));
    const std::string pointers(32 * old_steps, 'x');  // the library checks the size against the steps
    put("FlowSolutionPointers", Character, {32, old_steps}, pointers.data());
    const std::vector<double> depth(nodes, 1.5);
    for (int s = 1; s <= 4; ++s) {
        int S = 0, F = 0;
        must(cg_sol_write(fn, B, Z, ("FlowSolution" + std::to_string(s)).c_str(), Vertex, &S));
        must(cg_field_write(fn, B, Z, S, RealDouble, "Depth(m)", depth.data(), &F));
    }
    for (int g = 1; g <= 3; ++g) {
        int G = 0;
        must(cg_grid_write(fn, B, Z, ("GridCoordinatesForSolution" + std::to_string(g)).c_str(), &G));
        // cg_grid_write only creates the named grid node; its coordinate arrays are stored at the
        // current position, so the path must lead there first.
        must(cg_gopath(fn, (zone + "/GridCoordinatesForSolution" + std::to_string(g)).c_str()));
        put("CoordinateX", RealDouble, {isize, jsize}, depth.data());
        put("CoordinateY", RealDouble, {isize, jsize}, depth.data());
    }
}

void write_case(const std::string& path, int file_type, const CaseOptions& o) {
    // The file type is a global setting of the library that applies to files created afterwards,
    // so it is set before each opening.
    must(cg_set_file_type(file_type));
    int fn = 0, B = 0, Z = 0, C = 0;
    must(cg_open(path.c_str(), CG_MODE_WRITE, &fn));
    for (const auto& name : o.bases_before) {
        must(cg_base_write(fn, name.c_str(), 2, 2, &B));
        write_zone(fn, B, "OvraZone");
    }
    // From here B is the index of "Ovra", after any bases written before it; the index left by the
    // loop is no longer used.
    must(cg_base_write(fn, "Ovra", 2, 2, &B));
    for (const auto& name : o.zones_before) write_zone(fn, B, name);
    Z = write_zone(fn, B, o.zone);
    const auto x = node_values(x_at), y = node_values(y_at);
    // Creates the input grid "GridCoordinates" ahead of any old results, whose grids are separate
    // nodes with their own names.
    must(cg_coord_write(fn, B, Z, RealDouble, "CoordinateX", x.data(), &C));
    must(cg_coord_write(fn, B, Z, RealDouble, "CoordinateY", y.data(), &C));
    const std::string zone = "/Ovra/" + o.zone;
    if (o.conditions) write_conditions(fn, "/Ovra");
    if (o.grid_conditions) write_grid_conditions(fn, zone);
    if (o.old_results) write_old_results(fn, B, Z, zone);
    must(cg_close(fn));
}

// Finds the array of that name at the current position: its index, dimensions and length.
int find_here(const std::string& name, std::vector<cgsize_t>& dims, std::size_t& size) {
    // Array indices at the current position run from 1. Names are compared exactly, and a missing
    // array throws, so callers can use the index unchecked.
    int n = 0;
    must(cg_narrays(&n));
    for (int A = 1; A <= n; ++A) {
        // 32 characters and the closing zero.
        char found[33];
        DataType_t type;
        int ndim = 0;
        // 12 is the largest number of dimensions that the library allows for an array.
        cgsize_t d[12];
        must(cg_array_info(A, found, &type, &ndim, d));
        if (name != found) continue;
        dims.assign(d, d + ndim);
        // The length is the product of the dimensions: {32, 3} gives 96.
        size = 1;
        for (const auto e : dims) size *= static_cast<std::size_t>(e);
        return A;
    }
    throw std::runtime_error("no array " + name);
}

// Reads a whole numeric array at the current position as doubles.
std::vector<double> read_here(const std::string& name) {
    // The library converts while reading, so integer fields such as "IBC" can be compared through
    // the same function.
    std::vector<cgsize_t> dims;
    std::size_t size = 0;
    const int A = find_here(name, dims, size);
    std::vector<double> v(size);
    must(cg_array_read_as(A, RealDouble, v.data()));
    return v;
}

// Reads a Character array at the current position, with its dimensions.
std::string read_text_here(const std::string& name, std::vector<cgsize_t>& dims) {
    // The text comes back raw with its padding, so lists of fixed-width names can be compared as a
    // whole.
    std::size_t size = 0;
    const int A = find_here(name, dims, size);
    std::string s(size, '\0');
    must(cg_array_read(A, s.data()));
    return s;
}

int narrays_here() {
    int n = 0;
    must(cg_narrays(&n));
    return n;
}

// Fills a name up to the 32 characters of a pointer entry. s must not be longer: the unsigned
// difference would wrap round to a huge length.
std::string padded(const std::string& s) { return s + std::string(32 - s.size(), ' '); }

// Writes n outputs as the solver does: time, discharge, grid, one real and one integer field.
void write_outputs(CfLayer& cf, int n) {
    // The values depend on both the output number and the node, so a field stored under the wrong
    // output is detected. The grid moves by k in x and stays the same in y.
    std::vector<double> x = node_values(x_at), y = node_values(y_at), depth(nodes);
    std::vector<int32_t> wet(nodes);
    for (int k = 1; k <= n; ++k) {
        for (int p = 0; p < nodes; ++p) {
            depth[p] = 0.1 * k + p;
            wet[p] = (k + p) % 2;
            x[p] = x_at(p) + k;
        }
        // Must come first in each round: it starts the output to which the following calls add.
        // Output k gets time 60 k and discharge 100 + k.
        ASSERT_EQ(cf_write_sol_time(cf, 60.0 * k), 0) << cg_get_error();
        ASSERT_EQ(cf_write_sol_base_iterative_real(cf, "DischValues", 100.0 + k), 0) << cg_get_error();
        ASSERT_EQ(cf_write_sol_grid_coords_2d(cf, x.data(), y.data()), 0) << cg_get_error();
        ASSERT_EQ(cf_write_sol_real(cf, "Depth(m)", depth.data()), 0) << cg_get_error();
        ASSERT_EQ(cf_write_sol_integer(cf, "IBC", wet.data()), 0) << cg_get_error();
    }
}

// The parameter is the CGNS file type, so each test of this class runs on both storages.
class CaseFile : public ::testing::TestWithParam<int> {
protected:
    // Every call writes to the same path and replaces the previous file, so a file must be closed
    // before the next one is made.
    std::string make_case(const CaseOptions& o = {}) {
        const std::string path = dir_.file("case.cgn");
        write_case(path, GetParam(), o);
        return path;
    }
    // Returns an open file that the caller must close.
    static int open(const std::string& path, int mode) {
        int fn = 0;
        must(cg_open(path.c_str(), mode, &fn));
        return fn;
    }
    // Opens a case for modification and binds a layer to it, grid size read.
    CfLayer open_layer(const std::string& path) {
        // The grid size is read after cf_init_modify has found the base and zone, and before the
        // conditions are bound. Failures are recorded but the layer is returned all the same; the
        // caller closes cf.fn.
        CfLayer cf;
        const int fn = open(path, CG_MODE_MODIFY);
        EXPECT_EQ(cf_init_modify(cf, fn), 0) << cg_get_error();
        int is = 0, js = 0;
        EXPECT_EQ(cf_get_grid_size_2d(cf, is, js), 0);
        EXPECT_EQ(cf_init_read(cf, fn), 0);
        return cf;
    }

    rivora::testing::TempDir dir_;
};

TEST(CaseFileName, TrimsAndCuts) {
    struct Case { std::string key, want; };
    // Only trailing blanks go, leading ones stay. The name is cut before it is trimmed: the fifth
    // key has 31 characters and two blanks, so the cut at 32 still leaves one blank, which the
    // trimming then removes.
    const Case cases[] = {
        {"j_cip", "j_cip"},
        {"j_cip    ", "j_cip"},
        {"  j_cip", "  j_cip"},
        {key32 + "EXTRA678", key32},
        {"abcdefghijklmnopqrstuvwxyz_1234  and more", "abcdefghijklmnopqrstuvwxyz_1234"},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cf_name(c.key), c.want) << '"' << c.key << '"';
}

TEST(CaseFileName, CaseBaseSearchPassesOverBasesWithoutTheZone) {
    // Two sibling bases cannot share a name in a file, so the rule is checked on the name lists.
    struct Case { std::vector<CfBaseZones> bases; std::pair<int, int> want; };
    // The result is the base and zone index, both counted from 1, or {0, 0} when nothing fits.
    // Names are compared exactly: in the second row "ovra" is passed over, and so are "OvraZone2"
    // and "ovrazone", which gives {2, 3}.
    const Case cases[] = {
        {{{"Ovra", {"Other"}}, {"Ovra", {"OvraZone"}}}, {2, 1}},
        {{{"ovra", {"OvraZone"}}, {"Ovra", {"OvraZone2", "ovrazone", "OvraZone"}}}, {2, 3}},
        {{{"Ovra", {}}}, {0, 0}},
        {{{"Base", {"OvraZone"}}}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(cf_find_case_zone(c.bases), c.want);
}

TEST_P(CaseFile, ReadsScalarConditionsWithConversion) {
    CfLayer cf = open_layer(make_case());
    const std::string key40 = key32 + "EXTRA678";
    struct IntCase { std::string key; int want_status; int32_t want; };
    // A 40-character key is cut to 32 and finds the value 32. "J_CIP" shows that case matters, and
    // "half_table" that a node without "Value" counts as missing.
    const IntCase ints[] = {
        {"j_cip", 0, 2}, {"j_cip   ", 0, 2}, {"j_conv", 0, 3},  {key40, 0, 32},     {key32 + "  ", 0, 32},
        {"J_CIP", 1, -9}, {"nokey", 1, -9}, {"no_arrays", 1, -9}, {"half_table", 1, -9},
    };
    for (const auto& c : ints) {
        // A start value that no condition has, so a failed read that touches its output is
        // noticed.
        int32_t v = -9;
        EXPECT_EQ(cf_read_integer(cf, c.key, v), c.want_status) << c.key;
        EXPECT_EQ(v, c.want) << c.key;
    }
    struct RealCase { std::string key; int want_status; double want; };
    const RealCase reals[] = {{"dt", 0, 0.25}, {"tuk", 0, 7.0}, {"j_cip ", 0, 2.0}, {"nokey", 1, -9.0}};
    for (const auto& c : reals) {
        double v = -9.0;
        EXPECT_EQ(cf_read_real(cf, c.key, v), c.want_status) << c.key;
        EXPECT_EQ(v, c.want) << c.key;
    }
    int64_t big = 0;
    EXPECT_EQ(cf_read_integer64(cf, "seed", big), 0);
    EXPECT_EQ(big, 5000000000);
    // The 64-bit reader accepts keys stored in 32 bits too.
    EXPECT_EQ(cf_read_integer64(cf, "j_cip", big), 0);
    EXPECT_EQ(big, 2);

    std::string text = "unchanged";
    EXPECT_EQ(cf_read_string(cf, "tmp_name  ", text), 0);
    EXPECT_EQ(text, "river.txt");
    text = "unchanged";
    // Here any non-zero status will do, whereas a missing key must give exactly 1. Neither may
    // change the text.
    EXPECT_NE(cf_read_string(cf, "j_cip", text), 0);  // a number is no text
    EXPECT_EQ(cf_read_string(cf, "nokey", text), 1);
    EXPECT_EQ(text, "unchanged");
    must(cg_close(cf.fn));
}

TEST_P(CaseFile, ReadsTables) {
    CfLayer cf = open_layer(make_case());
    int n = -1;
    EXPECT_EQ(cf_read_functional_size(cf, "discharge_waterlevel", n), 0);
    EXPECT_EQ(n, 4);
    std::vector<double> time, discharge;
    EXPECT_EQ(cf_read_functional_with_name(cf, "discharge_waterlevel", "time", time), 0);
    // Trailing blanks are ignored in the table name and in the array name alike.
    EXPECT_EQ(cf_read_functional_with_name(cf, "discharge_waterlevel ", "discharge  ", discharge), 0);
    EXPECT_EQ(time, (std::vector<double>{0, 600, 1200, 3600}));
    EXPECT_EQ(discharge, (std::vector<double>{10, 50, 40, 12}));

    std::vector<double> param, value;
    EXPECT_EQ(cf_read_functional_size(cf, "mixfile", n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(cf_read_functional(cf, "mixfile", param, value), 0);
    EXPECT_EQ(param, (std::vector<double>{0.1, 1, 10}));
    EXPECT_EQ(value, (std::vector<double>{0, 40, 100}));

    // Failures leave the caller's vectors as they were.
    const std::vector<double> before{-1.0};
    param = value = time = before;
    n = -1;
    // The table has a readable "Param", yet param must stay untouched: nothing may be handed over
    // before both arrays are known to be good.
    EXPECT_EQ(cf_read_functional(cf, "half_table", param, value), 1);
    EXPECT_EQ(cf_read_functional(cf, "nokey", param, value), 1);
    // "Time" differs from the stored "time" only in case, which is enough to make it missing.
    EXPECT_EQ(cf_read_functional_with_name(cf, "discharge_waterlevel", "Time", time), 1);
    EXPECT_EQ(cf_read_functional_size(cf, "no_arrays", n), 1);
    EXPECT_EQ(param, before);
    EXPECT_EQ(value, before);
    EXPECT_EQ(time, before);
    EXPECT_EQ(n, -1);
    must(cg_close(cf.fn));
}

// The fixture's input grid and attributes, read through the layer.
void expect_input_grid(CfLayer& cf) {
    // Shared by the plain reading test and by the one that removes old results, so both demand the
    // same input. Coordinates and elevation are stored as doubles without conversion and can be
    // compared exactly.
    std::vector<double> x, y, elevation, roughness;
    std::vector<int32_t> obstacle;
    EXPECT_EQ(cf_get_grid_coords_2d(cf, x, y), 0);
    EXPECT_EQ(x, node_values(x_at));
    EXPECT_EQ(y, node_values(y_at));
    EXPECT_EQ(cf_read_grid_real_node(cf, "Elevation", elevation), 0);
    EXPECT_EQ(elevation, node_values(elevation_at));
    EXPECT_EQ(cf_read_grid_integer_cell(cf, "Obstacle ", obstacle), 0);
    EXPECT_EQ(cf_read_grid_real_cell(cf, "roughness_cell", roughness), 0);
    // The sizes are settled first because the loop indexes both vectors.
    ASSERT_EQ(obstacle.size(), std::size_t(cells));
    ASSERT_EQ(roughness.size(), std::size_t(cells));
    for (int c = 0; c < cells; ++c) {
        EXPECT_EQ(obstacle[c], obstacle_at(c));
        EXPECT_EQ(roughness[c], static_cast<double>(roughness_at(c)));  // stored single precision
    }
}

TEST_P(CaseFile, ReadsGridAndAttributes) {
    CfLayer cf = open_layer(make_case());
    EXPECT_EQ(cf.isize, isize);
    EXPECT_EQ(cf.jsize, jsize);
    expect_input_grid(cf);
    std::vector<double> obstacle_real, missing{-1.0};
    EXPECT_EQ(cf_read_grid_real_cell(cf, "Obstacle", obstacle_real), 0);  // integers as reals
    ASSERT_EQ(obstacle_real.size(), std::size_t(cells));
    for (int c = 0; c < cells; ++c) EXPECT_EQ(obstacle_real[c], obstacle_at(c));
    // A missing attribute gives status 1 and leaves the vector as it was.
    EXPECT_EQ(cf_read_grid_real_cell(cf, "vegetation", missing), 1);
    EXPECT_EQ(missing, std::vector<double>{-1.0});
    must(cg_close(cf.fn));
}

// Without "GridConditions" the call returns 1, although the zone itself still supplies both
// dimensions.
TEST_P(CaseFile, GridSizeNeedsGridConditions) {
    CaseOptions o;
    o.grid_conditions = false;
    const int fn = open(make_case(o), CG_MODE_MODIFY);
    CfLayer cf;
    ASSERT_EQ(cf_init_modify(cf, fn), 0);
    int is = 0, js = 0;
    EXPECT_EQ(cf_get_grid_size_2d(cf, is, js), 1);
    EXPECT_EQ(is, isize);  // the sizes are returned all the same
    EXPECT_EQ(js, jsize);
    must(cg_close(fn));
}

TEST_P(CaseFile, FindsTheCaseBaseAndZone) {
    // The library lists zones sorted by name, so the chosen zone is checked by its name.
    struct Case { std::vector<std::string> bases_before, zones_before; std::string zone; int status, base; };
    // base is the position of "Ovra" in the file: after "ovra" and "Ovra2" it is 3. A search
    // without success leaves it at 0.
    const Case cases[] = {
        {{"ovra", "Ovra2"}, {}, "OvraZone", 0, 3},
        {{}, {"OvraZone2", "ovrazone", "AZone"}, "OvraZone", 0, 1},
        {{"Base"}, {"Zone"}, "OvraZone", 0, 2},
        {{}, {}, "Zone", 1, 0},  // "Ovra" without "OvraZone"
    };
    for (const auto& c : cases) {
        CaseOptions o;
        o.bases_before = c.bases_before;
        o.zones_before = c.zones_before;
        o.zone = c.zone;
        const int fn = open(make_case(o), CG_MODE_MODIFY);
        CfLayer cf;
        EXPECT_EQ(cf_init_modify(cf, fn), c.status);
        EXPECT_EQ(cf.base, c.base);
        if (c.status == 0) {
            char name[33];
            cgsize_t size[9];
            must(cg_zone_read(fn, cf.base, cf.zone, name, size));
            EXPECT_EQ(std::string(name), "OvraZone");
        }
        // The next row rewrites the same path, so the file must be closed at the end of each
        // round.
        must(cg_close(fn));
    }
}

TEST_P(CaseFile, OutputsAppendAndIterationRecordsGrow) {
    struct Case { int outputs, room; };
    // The rows lie around the point of growth: 10 outputs still fit the first room of 10, the 11th
    // raises it to 20.
    for (const Case c : {Case{3, 10}, Case{10, 10}, Case{11, 20}}) {
        const std::string path = make_case();
        CfLayer cf = open_layer(path);
        write_outputs(cf, c.outputs);
        EXPECT_EQ(cf.count, c.outputs);
        EXPECT_EQ(cf.room, c.room);
        // In memory the times hold one entry per output, whereas a series is kept at the full
        // length of the room.
        EXPECT_EQ(cf.times.size(), std::size_t(c.outputs));
        ASSERT_EQ(cf.series.size(), 1u);
        EXPECT_EQ(cf.series[0].size(), std::size_t(c.room));
        must(cg_close(cf.fn));

        // Opened again for reading, so that the checks below see the file and not the state of the
        // layer.
        const int fn = open(path, CG_MODE_READ);
        int file_type = 0, steps = 0, nsols = 0, ngrids = 0;
        char name[33];
        must(cg_get_file_type(fn, &file_type));
        EXPECT_EQ(file_type, GetParam());
        must(cg_biter_read(fn, 1, name, &steps));
        // The unused room must not reach the file: after 11 outputs with room for 20, the record
        // says 11 steps.
        EXPECT_EQ(steps, c.outputs);
        must(cg_goto(fn, 1, "BaseIterativeData_t", 1, "end"));
        const auto times = read_here("TimeValues"), disch = read_here("DischValues");
        ASSERT_EQ(times.size(), std::size_t(c.outputs));
        ASSERT_EQ(disch.size(), std::size_t(c.outputs));
        for (int k = 1; k <= c.outputs; ++k) {
            EXPECT_EQ(times[k - 1], 60.0 * k);
            EXPECT_EQ(disch[k - 1], 100.0 + k);
        }

        must(cg_goto(fn, 1, "Zone_t", 1, "ZoneIterativeData_t", 1, "end"));
        std::vector<cgsize_t> dims;
        const std::string sols = read_text_here("FlowSolutionPointers", dims);
        // One name of 32 characters per output, so 11 outputs give 352 characters.
        EXPECT_EQ(dims, (std::vector<cgsize_t>{32, c.outputs}));
        const std::string grids = read_text_here("GridCoordinatesPointers", dims);
        EXPECT_EQ(dims, (std::vector<cgsize_t>{32, c.outputs}));
        std::string want_sols, want_grids;
        for (int k = 1; k <= c.outputs; ++k) {
            want_sols += padded("FlowSolution" + std::to_string(k));
            want_grids += padded("GridCoordinatesForSolution" + std::to_string(k));
        }
        EXPECT_EQ(sols, want_sols);
        EXPECT_EQ(grids, want_grids);

        must(cg_nsols(fn, 1, 1, &nsols));
        must(cg_ngrids(fn, 1, 1, &ngrids));
        EXPECT_EQ(nsols, c.outputs);
        // The input grid counts as the first, which is why the grid of output k is reached with
        // index k + 1 below.
        EXPECT_EQ(ngrids, c.outputs + 1);
        // The last output's grid and fields.
        const int k = c.outputs;
        must(cg_goto(fn, 1, "Zone_t", 1, "GridCoordinates_t", k + 1, "end"));
        const auto x = read_here("CoordinateX");
        must(cg_goto(fn, 1, "Zone_t", 1, "FlowSolution_t", k, "end"));
        const auto depth = read_here("Depth(m)"), wet = read_here("IBC");
        ASSERT_EQ(x.size(), std::size_t(nodes));
        for (int p = 0; p < nodes; ++p) {
            EXPECT_EQ(x[p], x_at(p) + k);
            // Exact comparison works because the same expression produced the value that was
            // stored.
            EXPECT_EQ(depth[p], 0.1 * k + p);
            EXPECT_EQ(wet[p], (k + p) % 2);
        }
        must(cg_close(fn));
    }
}

TEST_P(CaseFile, FileStaysReadableWhenAnOutputSkipsItsGrid) {
    const std::string path = make_case();
    CfLayer cf = open_layer(path);
    const std::vector<double> one(nodes, 1.0), two(nodes, 2.0), three(nodes, 3.0);
    ASSERT_EQ(cf_write_sol_time(cf, 1.0), 0);
    ASSERT_EQ(cf_write_sol_grid_coords_2d(cf, one.data(), one.data()), 0);
    ASSERT_EQ(cf_write_sol_time(cf, 2.0), 0);  // no grid for output 2
    ASSERT_EQ(cf_write_sol_time(cf, 3.0), 0);
    ASSERT_EQ(cf_write_sol_grid_coords_2d(cf, two.data(), two.data()), 0);
    ASSERT_EQ(cf_write_sol_grid_coords_2d(cf, three.data(), three.data()), 0);  // rewrites output 3's grid
    must(cg_close(cf.fn));

    const int fn = open(path, CG_MODE_READ);
    int ngrids = 0;
    must(cg_ngrids(fn, 1, 1, &ngrids));
    // The input grid and those of outputs 1 and 3. The second grid written for output 3 replaces
    // the first instead of adding a fourth.
    EXPECT_EQ(ngrids, 3);
    must(cg_goto(fn, 1, "Zone_t", 1, "ZoneIterativeData_t", 1, "end"));
    std::vector<cgsize_t> dims;
    // The list keeps one entry per output, so the name for output 2 is present although no such
    // grid was written.
    EXPECT_EQ(read_text_here("GridCoordinatesPointers", dims),
              padded("GridCoordinatesForSolution1") + padded("GridCoordinatesForSolution2") +
                  padded("GridCoordinatesForSolution3"));
    must(cg_gopath(fn, "/Ovra/OvraZone/GridCoordinatesForSolution3"));
    // The last write for an output counts: the values are those of three, not of two.
    EXPECT_EQ(read_here("CoordinateY"), three);
    must(cg_close(fn));
}

// What the solver's writer appends, read back through the layout's reader (the case tool and the tests use it).
TEST_P(CaseFile, OutputsReadBackThroughTheLayout) {
    // "Base" stands before "Ovra", and "Other" sorts ahead of "OvraZone", so taking the first base
    // or the first zone would fail.
    const std::string path = make_case({.bases_before = {"Base"}, .zones_before = {"Other"}});
    CfLayer cf = open_layer(path);
    write_outputs(cf, 2);
    ASSERT_EQ(cf_write_sol_time(cf, 180.0), 0);  // output 3 without a grid of its own
    must(cg_close(cf.fn));

    const OutputFile f(path);
    EXPECT_EQ(f.outputs(), 3);
    // The input grid and the grids of outputs 1 and 2.
    EXPECT_EQ(f.grids(), 3);
    EXPECT_EQ(f.nodes(), std::size_t(nodes));
    EXPECT_EQ(f.series("TimeValues"), (std::vector<double>{60, 120, 180}));
    // Output 3 wrote no discharge; its place is filled with 0, so the series stays as long as the
    // times.
    EXPECT_EQ(f.series("DischValues"), (std::vector<double>{101, 102, 0}));
    EXPECT_EQ(f.series_length("DischValues"), 3u);
    EXPECT_TRUE(f.series("NoSeries").empty());
    EXPECT_EQ(f.time(2), 120.0);
    // Asking for the time of an output that does not exist throws, while a missing series or field
    // comes back empty.
    EXPECT_THROW(f.time(4), std::runtime_error);
    const auto fields = f.fields(2);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "Depth(m)");
    EXPECT_FALSE(fields[0].integer);
    EXPECT_EQ(fields[1].name, "IBC");
    EXPECT_TRUE(fields[1].integer);
    const auto depth = f.field(2, "Depth(m)"), wet = f.field(2, "IBC");
    ASSERT_EQ(depth.size(), std::size_t(nodes));
    ASSERT_EQ(wet.size(), std::size_t(nodes));
    for (int p = 0; p < nodes; ++p) {
        // The writer stored 0.1 * 2 + p. Doubling is exact in binary, so this equals 0.2 + p to
        // the last bit.
        EXPECT_EQ(depth[p], 0.2 + p);
        EXPECT_EQ(wet[p], (2 + p) % 2);
    }
    EXPECT_TRUE(f.field(2, "NoField").empty());
    EXPECT_TRUE(f.field(9, "Depth(m)").empty());  // no such output
    // Node 5 lies at x = 10.5 and output 2 moved it by 2, so 12.5 is expected.
    EXPECT_EQ(f.output_grid(2).x[5], x_at(5) + 2);
    // output_grid reports only what the output itself stored; grid, on the next line, falls back
    // to the input grid.
    EXPECT_TRUE(f.output_grid(3).x.empty());
    EXPECT_EQ(f.grid(3).x, node_values(x_at));  // the input grid stands in
    const auto obstacle = f.cell_attribute("Obstacle");
    ASSERT_EQ(obstacle.size(), std::size_t(cells));
    for (int c = 0; c < cells; ++c) EXPECT_EQ(obstacle[c], obstacle_at(c));
    EXPECT_TRUE(f.cell_attribute("Elevation").empty());  // node length, not a cell attribute
}

TEST_P(CaseFile, LayoutReaderNeedsTheCaseZone) {
    CaseOptions other;
    other.zone = "Other";
    const std::string path = make_case(other);
    try {
        OutputFile f(path);
        ADD_FAILURE() << "opened without zone";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), path + " has no base \"Ovra\" with zone \"OvraZone\"");
    }
    // With Needs::base a file without the case zone can still be opened; the counts that depend on
    // the zone are then 0.
    const OutputFile listing(path, OutputFile::Needs::base);
    EXPECT_FALSE(listing.has_zone());
    EXPECT_EQ(listing.outputs(), 0);
    EXPECT_EQ(listing.grids(), 0);
    EXPECT_EQ(condition_path("dt"), "/Ovra/CalculationConditions/dt");
    EXPECT_EQ(attribute_path("Elevation"), "/Ovra/OvraZone/GridConditions/Elevation");
}

// cf_write_sol_time was not called, so there is no output that a series value, a grid or a field
// could belong to; each call must refuse with status 1.
TEST_P(CaseFile, WritesNeedAStartedOutput) {
    CfLayer cf = open_layer(make_case());
    const std::vector<double> v(nodes, 1.0);
    EXPECT_EQ(cf_write_sol_base_iterative_real(cf, "DischValues", 1.0), 1);
    EXPECT_EQ(cf_write_sol_grid_coords_2d(cf, v.data(), v.data()), 1);
    EXPECT_EQ(cf_write_sol_real(cf, "Depth(m)", v.data()), 1);
    must(cg_close(cf.fn));
}

TEST_P(CaseFile, InitModifyRemovesOldResultsAndKeepsInput) {
    CaseOptions o;
    o.old_results = true;
    const std::string path = make_case(o);
    {
        // The first run only opens, cleans and closes. The block then ends, and the checks look at
        // what remains in the file.
        const int fn = open(path, CG_MODE_MODIFY);
        CfLayer cf;
        ASSERT_EQ(cf_init_modify(cf, fn), 0) << cg_get_error();
        EXPECT_EQ(cf.count, 0);
        must(cg_close(fn));
    }
    int fn = open(path, CG_MODE_READ);
    int steps = 0, nsols = -1, ngrids = 0;
    char name[33];
    must(cg_biter_read(fn, 1, name, &steps));
    // The iteration record itself stays, reduced from 12 steps to 1 and without arrays; the same
    // holds for the arrays of the zone's record.
    EXPECT_EQ(steps, 1);
    must(cg_goto(fn, 1, "BaseIterativeData_t", 1, "end"));
    EXPECT_EQ(narrays_here(), 0);
    must(cg_ziter_read(fn, 1, 1, name));
    must(cg_goto(fn, 1, "Zone_t", 1, "ZoneIterativeData_t", 1, "end"));
    EXPECT_EQ(narrays_here(), 0);
    must(cg_nsols(fn, 1, 1, &nsols));
    EXPECT_EQ(nsols, 0);
    must(cg_ngrids(fn, 1, 1, &ngrids));
    // Of the four grids only the input grid is left; its name is checked because a count alone
    // could also mean that a solution grid survived.
    ASSERT_EQ(ngrids, 1);
    must(cg_grid_read(fn, 1, 1, 1, name));
    EXPECT_EQ(std::string(name), "GridCoordinates");
    must(cg_close(fn));

    // Input grid, conditions and attributes keep every value; new outputs number from 1 again.
    CfLayer cf = open_layer(path);
    expect_input_grid(cf);
    std::vector<double> time;
    int32_t j_cip = 0;
    EXPECT_EQ(cf_read_integer(cf, "j_cip", j_cip), 0);
    EXPECT_EQ(j_cip, 2);
    EXPECT_EQ(cf_read_functional_with_name(cf, "discharge_waterlevel", "discharge", time), 0);
    // The vector receives the four discharge values of the table despite its name.
    EXPECT_EQ(time.size(), 4u);
    write_outputs(cf, 2);
    must(cg_close(cf.fn));
    fn = open(path, CG_MODE_READ);
    GridLocation_t loc;
    must(cg_sol_info(fn, 1, 1, 1, name, &loc));
    EXPECT_EQ(std::string(name), "FlowSolution1");
    must(cg_nsols(fn, 1, 1, &nsols));
    EXPECT_EQ(nsols, 2);
    must(cg_close(fn));
}

// Arrays under a user data node of the base are written over in place (the file keeps the room of a deleted
// node: statistics replaced at every output would grow it by their size each time); another length replaces the
// array; the next run's start removes the node.
TEST_P(CaseFile, BaseArraysAreWrittenOverInPlace) {
    const std::string path = make_case();
    // 50000 doubles take 400000 bytes per array, large enough for a leftover copy to stand out
    // from the storage's own overhead. The third vector has only 7 values to force a change of
    // length.
    const std::vector<double> one(50000, 1.0), two(50000, 2.0), three(7, 3.0);
    // Writes both arrays through a newly opened layer and returns the file size, measured after
    // closing so that everything has been written out.
    const auto written = [&](const std::vector<double>& v) {
        CfLayer cf = open_layer(path);
        EXPECT_EQ(cf_base_data(cf, "Stats"), 0) << cg_get_error();
        EXPECT_EQ(cf_write_base_array(cf, "Stats", "A", v.data(), v.size()), 0) << cg_get_error();
        EXPECT_EQ(cf_write_base_array(cf, "Stats", "B", v.data(), v.size()), 0) << cg_get_error();
        must(cg_close(cf.fn));
        return std::filesystem::file_size(path);
    };
    const auto read = [&](const char* name) {
        const int fn = open(path, CG_MODE_READ);
        // With index 0 the library takes the string as the name of a node, not as a type label.
        must(cg_goto(fn, 1, "Stats", 0, "end"));
        const auto v = read_here(name);
        must(cg_close(fn));
        return v;
    };
    const auto first = written(one);
    // The allowance is a tenth of one array, 40000 bytes. Keeping even one old array beside the
    // new one would add 400000.
    EXPECT_LT(written(two), first + one.size() * sizeof(double) / 10);  // HDF5 adds some bytes of its own
    EXPECT_EQ(read("A"), two);
    EXPECT_EQ(read("B"), two);
    written(three);
    EXPECT_EQ(read("A"), three);

    CfLayer cf = open_layer(path);  // the statistics of a run go when the next run starts
    ASSERT_EQ(cf_base_data(cf, flood_maps_node), 0);
    must(cg_close(cf.fn));
    cf = open_layer(path);
    // The node made just before must be gone after reopening, so moving to it has to fail.
    EXPECT_NE(cg_goto(cf.fn, 1, std::string(flood_maps_node).c_str(), 0, "end"), CG_OK);
    must(cg_close(cf.fn));
}

TEST_P(CaseFile, InitReadCreatesMissingConditions) {
    CaseOptions o;
    o.conditions = false;
    const std::string path = make_case(o);
    // The first round starts without the conditions node and creates it. The second finds it
    // present and skips cf_init_modify, so cf_init_read has to find the base by itself.
    for (const bool modify_first : {true, false}) {
        const int fn = open(path, CG_MODE_MODIFY);
        CfLayer cf;
        if (modify_first) {
            ASSERT_EQ(cf_init_modify(cf, fn), 0);
        }
        EXPECT_EQ(cf_init_read(cf, fn), 0) << cg_get_error();
        EXPECT_EQ(cf.base, 1);
        int32_t v = -9;
        EXPECT_EQ(cf_read_integer(cf, "j_cip", v), 1);
        EXPECT_EQ(v, -9);
        must(cg_close(fn));
    }
    const int fn = open(path, CG_MODE_READ);
    EXPECT_EQ(cg_goto(fn, 1, "CalculationConditions", 0, "end"), CG_OK);
    // The node was created empty; the failed read of "j_cip" above must not have added anything.
    EXPECT_EQ(narrays_here(), 0);
    must(cg_close(fn));
}

TEST_P(CaseFile, WrittenFilePassesTheLibraryChecker) {
    const char* checker = "/usr/bin/cgnscheck";
    // The checker is an optional program, so the test is skipped where it is not installed.
    if (!std::filesystem::exists(checker)) {
        GTEST_SKIP() << "no " << checker;
    }
    CaseOptions o;
    // Starting from a file with old results also puts the clean-up to the test, not just the newly
    // written outputs.
    o.old_results = true;
    const std::string path = make_case(o);
    CfLayer cf = open_layer(path);
    write_outputs(cf, 3);
    must(cg_close(cf.fn));
    const std::string report = dir_.file("check.txt");
    // The redirection order sends both streams into the report. The status is 0 only if the
    // checker exited with 0.
    const int status = std::system((std::string(checker) + " " + path + " > " + report + " 2>&1").c_str());
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    EXPECT_EQ(text.str().find("ERROR"), std::string::npos) << text.str();
}

// Runs every TEST_P once per storage and gives the runs readable suffixes, ADF and HDF5, in place
// of numbers.
INSTANTIATE_TEST_SUITE_P(Storage, CaseFile, ::testing::Values(CG_FILE_ADF, CG_FILE_HDF5),
                         [](const auto& info) { return info.param == CG_FILE_ADF ? "ADF" : "HDF5"; });

}  // namespace
}  // namespace rivora::casefile

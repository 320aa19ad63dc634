// Preset geometry and attributes: channel slope and open end, bend cell areas against the
// analytic area of the bend, levee/breach layout, confluence keys inside the grid, graded table, CSV nodes.
// Keys: j_conf, j_m1..i_t2, radozuv_erosion, kekkai_wl, eta_kiban, j_mix, i_hanran, j_hanran.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "case/casebuild.hpp"
#include "casebuild/probe.hpp"
#include "support/polygon.hpp"
#include "support/temp_dir.hpp"

namespace cb = rivora::casebuild;
using rivora::testing::TempDir;

namespace {

// Signed area of cell (i, j) from its corner nodes, counter-clockwise: positive on a right-handed grid.
double cell_area(const cb::CaseSpec& c, int i, int j) {
    std::vector<rivora::testing::Point> corners;
    for (const std::size_t k : {c.node(i, j), c.node(i + 1, j), c.node(i + 1, j + 1), c.node(i, j + 1)})
        corners.push_back({c.x[k], c.y[k]});
    return rivora::testing::polygon_area(corners);
}

double area_of_columns(const cb::CaseSpec& c, int i_first, int i_last) {
    double sum = 0.0;
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = i_first; i <= i_last; ++i) sum += cell_area(c, i, j);
    return sum;
}

bool no_errors(const cb::CaseSpec& c) {
    const auto problems = cb::check(c);
    for (const auto& p : problems) ADD_FAILURE() << (p.error ? "error: " : "warning: ") << p.text;
    return problems.empty();
}

// Manning uniform-flow depth of a wide rectangular channel.
double uniform_depth(double q, double n, double width, double slope) {
    return std::pow(q * n / (width * std::sqrt(slope)), 0.6);
}

}  // namespace

TEST(Presets, ChannelFallsWithItsSlopeAndOpensOnlyTheLastColumn) {
    const auto c = cb::preset("channel", cb::Options{}.set("nx", 12).set("ny", 4).set("length", 60.0)
                                             .set("slope", 0.004).set("z_down", 10.0));
    ASSERT_EQ(c.isize, 13);
    ASSERT_EQ(c.jsize, 5);
    for (int j = 1; j <= c.jsize; ++j) {
        EXPECT_NEAR(c.elevation[c.node(c.isize, j)], 10.0, 1e-12);
        EXPECT_NEAR(c.elevation[c.node(1, j)] - c.elevation[c.node(c.isize, j)], 0.004 * 60.0, 1e-12);
    }
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            EXPECT_EQ(c.dist_type[c.cell(i, j)], i == c.nx() ? 1 : 0);
            EXPECT_NEAR(cell_area(c, i, j), 5.0 * 5.0, 1e-9);  // 60 m / 12 by 20 m / 4
        }
    EXPECT_DOUBLE_EQ(c.get_real("upv_slope"), 0.004);
    EXPECT_LT(c.get_real("eta_kiban"), 10.0);
    EXPECT_TRUE(no_errors(c));
}

TEST(Presets, SteppedDischargeHoldsEachStepForItsShare) {
    const auto c = cb::preset("channel", cb::Options{}.set("discharge", std::vector<double>{5, 10, 20})
                                             .set("duration", 300.0).set("ramp", 10.0));
    EXPECT_EQ(c.time, (std::vector<double>{0, 100, 110, 200, 210, 300}));
    EXPECT_EQ(c.discharge, (std::vector<double>{5, 5, 10, 10, 20, 20}));
    const auto constant = cb::preset("channel", cb::Options{}.set("discharge", 7.5));
    EXPECT_EQ(constant.discharge, (std::vector<double>{7.5, 7.5}));
}

TEST(Presets, BendCellAreasAddUpToTheAnalyticArea) {
    struct Case {
        double angle, radius, width;
        int n_bend, ny;
    };
    const Case cases[] = {{90, 30, 10, 24, 10}, {-60, 15, 10, 12, 5}, {180, 40, 20, 40, 8}};
    const double l_in = 30, l_out = 20;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.angle);
        const int n_in = 15, n_out = 10;
        const auto c = cb::preset("bend", cb::Options{}
                                              .set("angle", k.angle).set("radius", k.radius).set("width", k.width)
                                              .set("nx_in", n_in).set("nx_bend", k.n_bend).set("nx_out", n_out)
                                              .set("ny", k.ny).set("length_in", l_in).set("length_out", l_out));
        const double theta = std::abs(k.angle) * std::numbers::pi / 180, d = theta / k.n_bend;
        const double ro = k.radius + k.width / 2, ri = k.radius - k.width / 2;
        for (int j = 1; j <= c.ny(); ++j)
            for (int i = 1; i <= c.nx(); ++i) ASSERT_GT(cell_area(c, i, j), 0.0) << i << "," << j;  // right-handed
        EXPECT_NEAR(area_of_columns(c, 1, n_in), l_in * k.width, 1e-9 * l_in * k.width);
        EXPECT_NEAR(area_of_columns(c, n_in + k.n_bend + 1, c.nx()), l_out * k.width, 1e-9 * l_out * k.width);
        // Bend: straight chords between radial lines cut the annular sector by about d^2/6.
        const double bend = area_of_columns(c, n_in + 1, n_in + k.n_bend);
        const double sector = theta / 2 * (ro * ro - ri * ri);
        EXPECT_NEAR(bend, k.n_bend * 0.5 * std::sin(d) * (ro * ro - ri * ri), 1e-9 * sector);
        EXPECT_LT(bend, sector);
        EXPECT_NEAR(bend, sector, sector * d * d / 6 * 1.01);
    }
}

TEST(Presets, BendNodesLieOnRadialLinesAroundTheCentre) {
    const double radius = 25, width = 8;
    for (double angle : {75.0, -75.0}) {
        const auto c = cb::preset("bend", cb::Options{}.set("angle", angle).set("radius", radius)
                                              .set("width", width).set("length_in", 30.0).set("nx_in", 10));
        const double side = angle > 0 ? 1 : -1;
        const double cx = 30.0, cy = side * radius;  // centre: beside the end of the inflow reach
        for (int i = 11; i <= 11 + 24; ++i)          // node columns of the bend (default 24 cells)
            for (int j = 1; j <= c.jsize; ++j) {
                const double offset = -width / 2 + width * (j - 1) / c.ny();  // left of the centre line positive
                const double r = std::hypot(c.x[c.node(i, j)] - cx, c.y[c.node(i, j)] - cy);
                EXPECT_NEAR(r, radius - side * offset, 1e-9);
                const double ax = c.x[c.node(i, 1)] - cx, ay = c.y[c.node(i, 1)] - cy;
                const double bx = c.x[c.node(i, j)] - cx, by = c.y[c.node(i, j)] - cy;
                EXPECT_NEAR(ax * by - ay * bx, 0.0, 1e-9 * r * r);  // same radial line as node (i, 1)
            }
    }
}

TEST(Presets, BreachLeveeTriggerAndFloodplainAreConsistent) {
    const auto c = cb::preset("breach");
    const int m = 10, l = 3;  // default rows of channel and levee
    ASSERT_EQ(c.ny(), 24);
    ASSERT_EQ(c.nx(), 60);
    EXPECT_EQ(c.get_int("radozuv_erosion"), 3);
    int triggers = 0, breach_cells = 0, ti = 0, tj = 0;
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            const std::size_t k = c.cell(i, j);
            const bool levee = j > m && j <= m + l;
            EXPECT_EQ(c.bank_cell[k], levee && i < c.nx() ? 1 : 0);
            if (c.kekkai_cell[k]) {
                ++breach_cells;
                EXPECT_EQ(c.bank_cell[k], 1);
            }
            if (c.shitei_cell[k]) {
                ++triggers;
                ti = i;
                tj = j;
            }
            EXPECT_EQ(c.dry_cond[k], j > m + l ? 1 : 0);
            EXPECT_EQ(c.dist_type[k], i == c.nx() && j <= m ? 1 : 0);
            // closed downstream by default: the last cells of levee and floodplain are obstacles
            EXPECT_EQ(c.obstacle[k], i == c.nx() && j > m ? 1 : 0);
            if (levee && i < c.nx()) {  // the levee stands above the floodplain behind it and the channel before it
                EXPECT_GT(c.cell_bed(i, j), c.cell_bed(i, m + l + 1));
                EXPECT_GT(c.cell_bed(i, j), c.cell_bed(i, m));
                EXPECT_GT(c.cell_bed(i, j) - c.get_real("eta_kiban"), 0.001);
            }
        }
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(tj, m + 1);  // the levee's river-side row
    EXPECT_GE(breach_cells, l);
    EXPECT_EQ(c.kekkai_cell[c.cell(ti, tj)], 1);
    // The flood of the hydrograph (uniform flow at the peak) rises above the trigger level.
    const double peak = *std::max_element(c.discharge.begin(), c.discharge.end());
    const double level = c.cell_bed(ti, 1) + uniform_depth(peak, 0.03, 20.0, 0.002);
    EXPECT_GT(c.get_real("kekkai_wl"), c.cell_bed(ti, tj));
    EXPECT_GT(level, c.get_real("kekkai_wl"));
    // The first discharge stays below it, so the breach opens during the run and not at the start.
    EXPECT_LT(c.cell_bed(ti, 1) + uniform_depth(c.discharge.front(), 0.03, 20.0, 0.002), c.get_real("kekkai_wl"));
    // The breach bottom lets the flood onto the floodplain.
    EXPECT_LT(c.get_real("eta_kiban"), level);
    EXPECT_EQ(c.get_int("j_hanran"), m + l);
    EXPECT_TRUE(no_errors(c));
}

TEST(Presets, BreachFloodplainEndIsClosedByObstaclesOrOpenAsAFreeOutflow) {
    const int m = 10, l = 3;
    struct Case {
        const char* end;
        int plain_dist_type, obstacle, levee;  // in the last column: the floodplain's "DistType", obstacles
                                               // on levee and floodplain, "Bank_cell" of the levee rows
    };
    for (const auto& e : {Case{"closed", 0, 1, 0}, Case{"open", 1, 0, 1}}) {
        const auto c = cb::preset("breach", cb::Options{}.set("floodplain_end", e.end));
        for (int j = 1; j <= c.ny(); ++j)
            for (int i = 1; i <= c.nx(); ++i) {
                const std::size_t k = c.cell(i, j);
                const bool last = i == c.nx(), levee = j > m && j <= m + l, plain = j > m + l;
                EXPECT_EQ(c.dist_type[k], last && plain ? e.plain_dist_type : last && j <= m ? 1 : 0) << e.end;
                EXPECT_EQ(c.obstacle[k], last && j > m ? e.obstacle : 0) << e.end;
                EXPECT_EQ(c.bank_cell[k], levee ? (last ? e.levee : 1) : 0) << e.end;
            }
        EXPECT_TRUE(no_errors(c)) << e.end;
    }
}

TEST(Presets, ConfluenceKeysLieInsideTheGridAndBoundBothChannels) {
    // The layout: main cells j = 1..10, tributary rows 11..15 over cells i = 21..30.
    const auto c = cb::preset("confluence", cb::Options{}.set("nx", 40).set("ny", 10).set("trib_ny", 5)
                                                .set("trib_nx", 10).set("trib_i1", 21.0));
    EXPECT_EQ(c.get_int("j_conf"), 2);
    const std::pair<const char*, int> keys[] = {{"j_m1", 1},  {"j_m2", 11}, {"j_t1", 11},
                                                {"j_t2", 16}, {"i_t1", 21}, {"i_t2", 31}};
    for (auto [key, want] : keys) EXPECT_EQ(c.get_int(key), want) << key;
    for (const char* key : {"j_m1", "j_m2", "j_t1", "j_t2"}) {
        EXPECT_GE(c.get_int(key), 1);
        EXPECT_LE(c.get_int(key), c.jsize);
    }
    for (const char* key : {"i_t1", "i_t2"}) {
        EXPECT_GE(c.get_int(key), 1);
        EXPECT_LE(c.get_int(key), c.isize);
    }
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 1; i <= c.nx(); ++i) {
            const bool main = j >= c.get_int("j_m1") && j < c.get_int("j_m2");
            const bool trib = j >= c.get_int("j_t1") && j < c.get_int("j_t2") && i >= c.get_int("i_t1") &&
                              i < c.get_int("i_t2");
            EXPECT_EQ(c.obstacle[c.cell(i, j)], main || trib ? 0 : 1) << i << "," << j;
        }
    // The tributary bed rises away from the main channel.
    EXPECT_GT(c.cell_bed(25, 15), c.cell_bed(25, 11));
    ASSERT_TRUE(c.tributary.has_value());
    EXPECT_EQ(c.tributary->value.size(), c.time.size());
    EXPECT_EQ(c.tributary->param, c.time);
    EXPECT_TRUE(no_errors(c));
}

TEST(Presets, GradedCarriesARisingGrainSizeTable) {
    const auto c = cb::preset("graded");
    EXPECT_EQ(c.get_int("j_mix"), 1);
    ASSERT_TRUE(c.mixture.has_value());
    const auto& m = *c.mixture;
    EXPECT_TRUE(std::is_sorted(m.param.begin(), m.param.end()));
    EXPECT_TRUE(std::is_sorted(m.value.begin(), m.value.end()));
    EXPECT_EQ(m.value.front(), 0.0);
    EXPECT_EQ(m.value.back(), 100.0);
    EXPECT_TRUE(no_errors(c));
}

TEST(Presets, CsvNodesArePlacedByTheirIndices) {
    TempDir dir;
    {
        std::ofstream f(dir / "nodes.csv");
        f << "i,j,x,y,z\n# rows in any order\n";
        for (int j = 2; j >= 1; --j)
            for (int i = 3; i >= 1; --i) f << i << "," << j << "," << 10.0 * i << "," << 5.0 * j << "," << 3 - i << "\n";
    }
    const auto c = cb::preset("csv", cb::Options{}.set("file", (dir / "nodes.csv").string()).set("manning", 0.02));
    ASSERT_EQ(c.isize, 3);
    ASSERT_EQ(c.jsize, 2);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(c.x[c.node(i, j)], 10.0 * i);
            EXPECT_EQ(c.y[c.node(i, j)], 5.0 * j);
            EXPECT_EQ(c.elevation[c.node(i, j)], 3.0 - i);
        }
    EXPECT_EQ(c.roughness_cell, (std::vector<double>{0.02, 0.02}));
    EXPECT_EQ(c.dist_type, (std::vector<int32_t>{0, 1}));

    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {{"1,1,0,0,0\n2,1,1,0,0\n1,2,0,1,0\n", "node (2, 2) is missing"},
                       {"1,1,0,0,0\n2,1,1,0,0\n1,2,0,1,0\n2,2,1,1,0\n2,2,1,1,0\n", "given twice"},
                       {"1,1,0,0,0\n90000,90000,0,0,0\n", "node (2, 1) is missing"},  // no huge grid first
                       {"1,1,0,0\n", "expected five values"},
                       {"0,1,0,0,0\n", "start at 1"}};
    for (const auto& b : bad) {
        std::ofstream(dir / "bad.csv") << b.text;
        try {
            cb::preset("csv", cb::Options{}.set("file", (dir / "bad.csv").string()));
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

// The right-bank layout is the left-bank one mirrored across the x axis: row j of one is row ny + 1 - j of the
// other, with y negated, and the floodplain monitor line moves with it.
TEST(Presets, BreachOnTheRightBankMirrorsTheLeftBank) {
    const cb::CaseSpec left = cb::preset("breach", {}), right = cb::preset("breach", cb::Options{}.set("bank", "right"));
    ASSERT_EQ(left.isize, right.isize);
    ASSERT_EQ(left.jsize, right.jsize);
    const int nx = left.nx(), ny = left.ny();
    for (int j = 1; j <= left.jsize; ++j)
        for (int i = 1; i <= left.isize; ++i) {
            const std::size_t a = left.node(i, j), b = right.node(i, left.jsize + 1 - j);
            ASSERT_EQ(right.x[b], left.x[a]);
            ASSERT_EQ(right.y[b], -left.y[a]);
            ASSERT_EQ(right.elevation[b], left.elevation[a]);
        }
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const std::size_t a = left.cell(i, j), b = right.cell(i, ny + 1 - j);
            for (auto p : {&cb::CaseSpec::obstacle, &cb::CaseSpec::bank_cell, &cb::CaseSpec::dist_type,
                           &cb::CaseSpec::qin_cell, &cb::CaseSpec::dry_cond, &cb::CaseSpec::kekkai_cell,
                           &cb::CaseSpec::shitei_cell})
                ASSERT_EQ((right.*p)[b], (left.*p)[a]) << i << "," << j;
            ASSERT_EQ(right.roughness_cell[b], left.roughness_cell[a]);
        }
    EXPECT_EQ(right.get_int("j_hanran"), ny - left.get_int("j_hanran"));
    EXPECT_EQ(right.get_real("kekkai_wl"), left.get_real("kekkai_wl"));
    EXPECT_TRUE(no_errors(right));
}

// A curved breach reach: the channel edge turns through "angle" on a radius of length / angle, every cell keeps
// a positive area, and the cells fill the ring sector between that radius and the floodplain's far edge, with
// chords for its arcs. On the right bank the same turn, mirrored. A turn whose radius falls inside the width on
// the inner side is refused.
TEST(Presets, BreachOnACurvedReachFillsItsRingSector) {
    const double width = 20.0 + 6.0 + 22.0;  // channel, levee, floodplain
    for (const double degrees : {90.0, -90.0, 300.0})
        for (const char* bank : {"left", "right"}) {
            SCOPED_TRACE(::testing::Message() << degrees << " degrees, " << bank << " bank");
            const cb::CaseSpec c = cb::preset("breach", cb::Options{}.set("angle", degrees).set("bank", bank));
            const double turn = std::abs(degrees) * std::numbers::pi / 180.0, radius = 300.0 / turn;
            // the floodplain lies on the inner side when the turn is towards it
            const bool inner = (degrees > 0) == (std::string(bank) == "left");
            const double far = inner ? radius - width : radius + width;
            for (int j = 1; j <= c.ny(); ++j)
                for (int i = 1; i <= c.nx(); ++i) ASSERT_GT(cell_area(c, i, j), 0.0) << i << "," << j;
            // nx quadrilaterals between the chords of the two arcs
            const double sector = 0.5 * std::abs(radius * radius - far * far) * c.nx() * std::sin(turn / c.nx());
            EXPECT_NEAR(area_of_columns(c, 1, c.nx()), sector, 1e-9 * sector);
            EXPECT_TRUE(no_errors(c));
        }
    try {
        cb::preset("breach", cb::Options{}.set("angle", 359.0));
        ADD_FAILURE() << "a turn inside its own width was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("its grid lines would cross. Lower \"angle\""), std::string::npos)
            << e.what();
    }
}

// Whether the flood can raise the water at the trigger above "kekkai_wl" is judged on the hydrograph the case
// ends with: a [hydrograph] replaces the preset's own rise to "peak_discharge" (60 m3/s unless given).
TEST(Presets, BreachTriggerIsCheckedOnTheHydrographTheCaseEndsWith) {
    struct Case {
        const char* name;
        const char* toml;
        bool never_opens;
    };
    const Case cases[] = {
        {"the preset's own flood", "preset = \"breach\"\n", false},
        {"a preset flood too small", "preset = \"breach\"\n[grid]\npeak_discharge = 12.0\n", true},
        {"a small preset flood, a given hydrograph that reaches",
         "preset = \"breach\"\n[grid]\npeak_discharge = 12.0\n[hydrograph]\ntime = [0.0, 60.0, 300.0]\n"
         "discharge = [10.0, 80.0, 80.0]\n",
         false},
        {"a given hydrograph that never reaches",
         "preset = \"breach\"\n[hydrograph]\ntime = [0.0, 60.0, 300.0]\ndischarge = [10.0, 15.0, 15.0]\n", true},
        {"a trigger level raised past the flood", "preset = \"breach\"\n[conditions]\nkekkai_wl = 50.0\n", true},
    };
    for (const Case& c : cases) {
        bool never_opens = false;
        for (const auto& p : cb::check(cb::from_toml(c.toml)))
            if (p.error && p.text.find("the breach would never open") != std::string::npos) never_opens = true;
        EXPECT_EQ(never_opens, c.never_opens) << c.name;
    }
}

TEST(Presets, BadPresetsAndOptionsAreNamed) {
    struct Bad {
        const char* preset;
        cb::Options options;
        const char* message;
    };
    const Bad bad[] = {
        {"meander", {}, "unknown preset \"meander\""},
        {"channel", cb::Options{}.set("nz", 3), "unknown option \"nz\""},
        {"channel", cb::Options{}.set("nx", 2.5), "option \"nx\" of preset \"channel\" must be a whole number"},
        {"channel", cb::Options{}.set("slope", "steep"), "option \"slope\""},
        {"bend", cb::Options{}.set("radius", 4.0).set("width", 10.0), "\"radius\" must exceed half the width"},
        {"breach", cb::Options{}.set("levee_ny", 1), "\"levee_ny\" must be at least 2"},
        {"breach", cb::Options{}.set("trigger_height", 0.0), "\"trigger_height\" must be positive"},
        {"breach", cb::Options{}.set("floodplain_end", "shut"), "it must be \"closed\" or \"open\""},
        {"confluence", cb::Options{}.set("trib_i1", 58.0), "tributary cells"},
        {"csv", {}, "option \"file\""},
    };
    for (const auto& b : bad) {
        try {
            cb::preset(b.preset, b.options);
            ADD_FAILURE() << "accepted: " << b.message;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

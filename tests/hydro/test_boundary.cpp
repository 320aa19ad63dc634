// Tests of the flow boundary treatment on small grids built in code: outflow and open sides, walls and
// confluence openings, obstacles, periodic ends, dry checks and the minimum-depth reset.
// Uses the keys "jrep", "j_conf", "i_t1", "i_t2", "j_t2" and the cell flags as set in each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "hydro/boundary.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::hydro {
namespace {

constexpr double hmin = 0.01;

// nx x ny cells, 1 m deep everywhere, all flags 0 (closed walls, closed downstream end).
Model channel(int nx, int ny) {
    Model m;
    m.allocate(nx, ny);
    m.ref.hmin = hmin;
    m.flow.hs.fill(1.0);
    return m;
}

// Marks cell (i, j) an obstacle, with its four corner nodes.
void add_obstacle(Model& m, int i, int j) {
    m.attr.obst(i, j) = 1;
    for (int jn : {j - 1, j})
        for (int in : {i - 1, i}) m.attr.obst_node(in, jn) = 1;
}

// A field whose every element tells where it came from: 100 i + j.
void label(Field2D<double>& f) {
    for (int j = 0; j <= f.ny() + 1; ++j)
        for (int i = 0; i <= f.nx() + 1; ++i) f(i, j) = 100.0 * i + j;
}

TEST(BoundU, DownstreamEndLetsWaterOutOnlyThroughOpenCells) {
    struct Case {
        int dist_type;
        double inner, expected;
    };
    const Case cases[] = {
        {1, 0.3, 0.3},   // open: zero gradient
        {1, -0.2, 0.0},  // open, but no backflow into the domain
        {0, 0.3, 0.0},   // closed even though the inner face flows outward
        {0, -0.2, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DistType " << c.dist_type << ", inner " << c.inner);
        Model m = channel(4, 3);
        for (int j = 1; j <= 3; ++j) {
            m.attr.dist_type(4, j) = c.dist_type;
            m.flow.u(3, j) = c.inner;
            m.flow.u(4, j) = 9.0;
        }
        BOUND_U(m, m.flow.u);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(m.flow.u(4, j), c.expected);
            EXPECT_EQ(m.flow.u(3, j), c.inner);
        }
    }
}

TEST(BoundU, OpenSideCellTakesTheNextRowsFaces) {
    Model m = channel(4, 4);
    label(m.flow.u);
    m.attr.dist_type(2, 1) = 1;  // right-bank side, faces 1 and 2 of row 1
    m.attr.dist_type(3, 4) = 1;  // left-bank side, faces 2 and 3 of row 4
    BOUND_U(m, m.flow.u);
    for (int i = 0; i <= 3; ++i) {
        const bool row1 = i == 1 || i == 2, row4 = i == 2 || i == 3;
        EXPECT_EQ(m.flow.u(i, 1), 100.0 * i + (row1 ? 2 : 1)) << i;
        EXPECT_EQ(m.flow.u(i, 4), 100.0 * i + (row4 ? 3 : 4)) << i;
        EXPECT_EQ(m.flow.u(i, 2), 100.0 * i + 2) << i;
    }
}

TEST(BoundV, OpenSideFacesPassOnlyOutflow) {
    struct Case {
        bool right_bank;  // j = 0 side, else j = ny side
        int dist_type;
        double inner, expected;
    };
    const Case cases[] = {
        {true, 1, -0.2, -0.2},  // leaving through j = 0
        {true, 1, 0.2, 0.0},    // would enter through j = 0
        {true, 0, -0.2, 0.0},   // wall
        {false, 1, 0.2, 0.2},   // leaving through j = ny
        {false, 1, -0.2, 0.0},  // would enter through j = ny
        {false, 0, 0.2, 0.0},   // wall
    };
    const int nx = 4, ny = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.right_bank ? "j = 0" : "j = ny") << ", DistType " << c.dist_type
                                        << ", inner " << c.inner);
        Model m = channel(nx, ny);
        const int cell = c.right_bank ? 1 : ny, inner = c.right_bank ? 1 : ny - 1, outer = c.right_bank ? 0 : ny;
        for (int i = 1; i <= nx; ++i) {
            m.attr.dist_type(i, cell) = c.dist_type;
            m.flow.v(i, inner) = c.inner;
            m.flow.v(i, outer) = 9.0;
        }
        BOUND_V(m, m.flow.v);
        // the corner of the last column is an outflow cell: its side wall stays closed
        for (int i = 1; i <= nx; ++i) EXPECT_EQ(m.flow.v(i, outer), i < nx ? c.expected : 0.0) << i;
    }
}

// A whole open column at either end, as a user marks an outlet: the corner cells belong to the end, so
// the side copies leave the inflow face, the corner's inner face and the corner's side wall alone.
TEST(Bound, OpenEndColumnsKeepTheirCornerFacesAndSideWalls) {
    const int nx = 5, ny = 4;
    Model m = channel(nx, ny);
    for (int j = 1; j <= ny; ++j) m.attr.dist_type(1, j) = m.attr.dist_type(nx, j) = 1;
    label(m.flow.u);
    label(m.flow.v);
    const Field2D<double> u0 = m.flow.u;
    BOUND_U(m, m.flow.u);
    BOUND_V(m, m.flow.v);
    for (int j : {1, ny}) {
        SCOPED_TRACE(::testing::Message() << "row " << j);
        EXPECT_EQ(m.flow.u(0, j), u0(0, j));            // inflow face
        EXPECT_EQ(m.flow.u(nx - 1, j), u0(nx - 1, j));  // inner face of the outlet corner
        EXPECT_EQ(m.flow.u(nx, j), u0(nx - 1, j));      // free outflow from the face before
        const int inner = j == 1 ? 2 : ny - 1;
        EXPECT_EQ(m.flow.u(1, j), u0(1, inner));        // the open side cell (1, j) has no shear
    }
    EXPECT_EQ(m.flow.v(nx, 0), 0.0);
    EXPECT_EQ(m.flow.v(nx, ny), 0.0);
}

TEST(BoundV, LateralTributaryOpensOnlyItsInflowEdge) {
    struct Case {
        int j_conf;
        std::vector<bool> open_low, open_high;  // i = 1..nx
    };
    // i_t1 = 1, i_t2 = 3 (model values): the tributary's cells are i = 2, 3
    const Case cases[] = {
        {0, {false, false, false, false, false}, {false, false, false, false, false}},
        {2, {false, false, false, false, false}, {false, true, true, false, false}},
        {3, {false, true, true, false, false}, {false, false, false, false, false}},
    };
    const int nx = 5, ny = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "j_conf " << c.j_conf);
        Model m = channel(nx, ny);
        m.cond.j_conf = c.j_conf;
        m.cond.conf.i1 = 1;
        m.cond.conf.i2 = 3;
        m.on = casefile::switches_of(m.cond);
        for (int i = 1; i <= nx; ++i) m.flow.v(i, 0) = 0.5, m.flow.v(i, ny) = -0.5;
        BOUND_V(m, m.flow.v);
        for (int i = 1; i <= nx; ++i) {
            EXPECT_EQ(m.flow.v(i, 0), c.open_low[i - 1] ? 0.5 : 0.0) << i;
            EXPECT_EQ(m.flow.v(i, ny), c.open_high[i - 1] ? -0.5 : 0.0) << i;
        }
    }
}

TEST(Bound, ObstacleCellIsClosedOnAllFourFaces) {
    Model m = channel(4, 4);
    add_obstacle(m, 2, 2);
    for (int j = 1; j <= 4; ++j) m.attr.dist_type(4, j) = 1;
    m.flow.u.fill(0.4);
    m.flow.v.fill(0.1);
    BOUND_U(m, m.flow.u);
    BOUND_V(m, m.flow.v);
    for (int j = 1; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ(m.flow.u(i, j), j == 2 && (i == 1 || i == 2) ? 0.0 : 0.4) << i << "," << j;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(m.flow.v(i, j), i == 2 && (j == 1 || j == 2) ? 0.0 : 0.1) << i << "," << j;
}

// BOUND_UV, on one thread or called by every thread of a team, gives the four fields what BOUND_U and BOUND_V
// give them one by one: with and without obstacles, with open sides and an open downstream end, with a
// tributary opening and with periodic ends.
TEST(BoundUV, GivesWhatBoundUAndBoundVGive) {
    struct Case {
        const char* name;
        bool obstacle, open, periodic;
        int j_conf;
    };
    const Case cases[] = {{"walls only", false, false, false, 0}, {"open sides and end", false, true, false, 0},
                          {"obstacles", true, true, false, 0},    {"tributary", true, false, false, 2},
                          {"periodic", false, false, true, 0}};
    const int nx = 9, ny = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = channel(nx, ny);
        if (c.obstacle) add_obstacle(m, 4, 3), add_obstacle(m, 5, 3), add_obstacle(m, 2, ny);
        if (c.open)
            for (int i = 1; i <= nx; ++i)
                for (int j : {1, ny}) m.attr.dist_type(i, j) = i % 3 != 0 ? 1 : 0;
        for (int j = 2; j <= ny; j += 2) m.attr.dist_type(nx, j) = 1;
        m.cond.jrep = c.periodic ? 1 : 0;
        m.cond.j_conf = c.j_conf;
        m.cond.conf.i1 = 2;
        m.cond.conf.i2 = 5;
        m.on = casefile::switches_of(m.cond);
        EXPECT_EQ(any_obstacle_node(m), c.obstacle);
        Flow& f = m.flow;
        for (auto* field : {&f.u, &f.qu, &f.v, &f.qv}) label(*field);
        f.qu.fill(-0.5);  // outflow limits act on signs
        for (int j = 1; j <= ny; j += 2) f.qu(nx - 1, j) = 0.7;
        Flow expected = f;
        BOUND_U(m, expected.u);
        BOUND_U(m, expected.qu);
        BOUND_V(m, expected.v);
        BOUND_V(m, expected.qv);
        for (const int threads : {1, 2}) {
            for (const bool in_team : {false, true}) {
                SCOPED_TRACE(::testing::Message() << threads << " thread(s), in a team " << in_team);
                Flow got = f;
                testing::ThreadCount count(threads);
                if (in_team) {
#pragma omp parallel
                    BOUND_UV(m, got.u, got.qu, got.v, got.qv);
                } else {
                    BOUND_UV(m, got.u, got.qu, got.v, got.qv);
                }
                EXPECT_TRUE(got.u == expected.u && got.qu == expected.qu);
                EXPECT_TRUE(got.v == expected.v && got.qv == expected.qv);
            }
        }
    }
}

TEST(Bound, PeriodicEndsRepeatTheFirstColumns) {
    const int nx = 7, ny = 3;
    Model m = channel(nx, ny);
    m.cond.jrep = 1;
    m.on = casefile::switches_of(m.cond);
    for (int j = 1; j <= ny; ++j) m.attr.dist_type(nx, j) = 1;
    for (auto* f : {&m.flow.u, &m.flow.v, &m.sed.c, &m.turb.tke, &m.turb.eps, &m.flow.hs}) label(*f);
    m.bed.eta.fill(0.5);
    BOUND_U(m, m.flow.u);
    BOUND_V(m, m.flow.v);
    BOUND_C(m, m.sed.c);
    BOUND_KE(m, m.turb.tke, m.turb.eps);
    BOUND_H(m, m.flow.h, m.flow.hs, m.bed.eta);

    struct Case {
        const char* name;
        const Field2D<double>& f;
        int j0, j1;
        bool ghost_column;
    };
    const Case cases[] = {{"u", m.flow.u, 1, ny, false},    {"v", m.flow.v, 1, ny - 1, false},
                          {"c", m.sed.c, 1, ny, true},      {"tke", m.turb.tke, 1, ny, true},
                          {"eps", m.turb.eps, 1, ny, true}, {"hs", m.flow.hs, 1, ny, true}};
    // destination column <- source column
    const int map[][2] = {{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}, {nx + 1, 4}};
    for (const auto& c : cases) {
        for (int j = c.j0; j <= c.j1; ++j) {
            for (const auto& [to, from] : map) {
                if (to == nx + 1 && !c.ghost_column) continue;
                EXPECT_EQ(c.f(to, j), 100.0 * from + j) << c.name << " column " << to << " row " << j;
            }
            EXPECT_EQ(c.f(2, j), 200.0 + j) << c.name;
        }
    }
    for (int j = 1; j <= ny; ++j)
        for (int i : {0, 1, nx - 1, nx, nx + 1}) EXPECT_EQ(m.flow.h(i, j), m.flow.hs(i, j) + 0.5);
}

TEST(Bound, PeriodicEndsOnATooShortGridAreLeftAlone) {
    for (int nx : {1, 2, 4}) {
        SCOPED_TRACE(::testing::Message() << "nx " << nx);
        Model m = channel(nx, 2);
        m.cond.jrep = 1;
        m.on = casefile::switches_of(m.cond);
        for (int j = 1; j <= 2; ++j) m.attr.dist_type(nx, j) = 1;
        label(m.flow.u);
        label(m.sed.c);
        const Field2D<double> u0 = m.flow.u;
        BOUND_U(m, m.flow.u);
        BOUND_C(m, m.sed.c);
        EXPECT_EQ(m.flow.u, u0);
        for (int j = 1; j <= 2; ++j)
            for (int i = 0; i <= nx + 1; ++i) EXPECT_EQ(m.sed.c(i, j), 100.0 * i + j);
    }
}

TEST(BoundC, GhostRowIsZeroExceptAlongTheTributaryInflow) {
    struct Case {
        int j_conf, j2, a;
        bool row0_zero, row_top_zero;  // whole ghost rows 0 and ny+1 (outside the inflow stretch)
    };
    const int nx = 5, ny = 3;
    const Case cases[] = {{0, 0, 0, true, true}, {2, ny, 1, false, true}, {3, 0, 0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "j_conf " << c.j_conf);
        Model m = channel(nx, ny);
        m.cond.j_conf = c.j_conf;
        m.cond.conf = {.j2 = c.j2, .i1 = 1, .i2 = 3, .a = c.a};
        m.on = casefile::switches_of(m.cond);
        m.sed.c.fill(0.2);
        BOUND_C(m, m.sed.c);
        for (int i = 0; i <= nx + 1; ++i) {
            const bool inflow = c.j_conf >= 2 && i > 1 && i <= 3;
            EXPECT_EQ(m.sed.c(i, 0), c.row0_zero && !inflow ? 0.0 : 0.2) << i;
            EXPECT_EQ(m.sed.c(i, ny + 1), c.row_top_zero && !inflow ? 0.0 : 0.2) << i;
            EXPECT_EQ(m.sed.c(i, 1), 0.2) << i;
        }
    }
}

TEST(BoundH, GhostRowsCopyTheLevelAndObstaclesKeepTheMinimumDepth) {
    Model m = channel(3, 2);
    label(m.flow.h);
    add_obstacle(m, 2, 1);
    m.flow.hs(2, 1) = 0.0;
    BOUND_H(m, m.flow.h, m.flow.hs, m.bed.eta);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(m.flow.h(i, 0), 100.0 * i + 1);
        EXPECT_EQ(m.flow.h(i, 3), 100.0 * i + 2);
    }
    EXPECT_EQ(m.flow.hs(2, 1), hmin);
    EXPECT_EQ(m.flow.h(2, 1), 201.0);
}

struct FaceResult {
    double f, fx, fy;
};

// Dry check of the one face of a two-cell model along i (u-face) or j (v-face); cell A has the lower
// index. The derivative fields start at 1.
FaceResult dry_check_face(bool along_i, bool dry_a, bool dry_b, double f) {
    Model m = along_i ? channel(2, 1) : channel(1, 2);
    if (dry_a) m.flow.hs(1, 1) = hmin;
    if (dry_b) m.flow.hs(along_i ? 2 : 1, along_i ? 1 : 2) = 0.5 * hmin;
    Field2D<double>& face = along_i ? m.flow.u : m.flow.v;
    Field2D<double>& fx = along_i ? m.adv.gux : m.adv.gvx;
    Field2D<double>& fy = along_i ? m.adv.guy : m.adv.gvy;
    face(1, 1) = f;
    fx.fill(1.0);
    fy.fill(1.0);
    if (along_i)
        DRYCK_U(m, face, fx, fy);
    else
        DRYCK_V(m, face, fx, fy);
    return {face(1, 1), fx(1, 1), fy(1, 1)};
}

TEST(DryCheck, FaceClosesWhenWaterWouldLeaveADryCell) {
    struct Case {
        bool dry_a, dry_b;
        double f;
        bool closes;
    };
    const Case cases[] = {
        {true, true, 0.3, true},   {true, true, -0.3, true},  {true, false, 0.3, true},  {true, false, -0.3, false},
        {false, true, -0.3, true}, {false, true, 0.3, false}, {false, false, 0.3, false},
    };
    for (const auto& c : cases) {
        for (bool along_i : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (along_i ? "u" : "v") << ": dry A " << c.dry_a << ", dry B "
                                            << c.dry_b << ", f " << c.f);
            const FaceResult r = dry_check_face(along_i, c.dry_a, c.dry_b, c.f);
            EXPECT_EQ(r.f, c.closes ? 0.0 : c.f);
            EXPECT_EQ(r.fx, c.closes ? 0.0 : 1.0);
            EXPECT_EQ(r.fy, c.closes ? 0.0 : 1.0);
        }
    }
}

TEST(DryCheck, CellScalarIsZeroWhereDryOrNegative) {
    Model m = channel(3, 1);
    Sediment& s = m.sed;
    s.c(1, 1) = -1e-12;  // undershoot of the advection
    s.c(2, 1) = 0.3;
    s.c(3, 1) = 0.3;
    m.flow.hs(3, 1) = hmin;
    m.adv.gcx.fill(1.0);
    m.adv.gcy.fill(1.0);
    m.turb.tke = s.c;
    DRYCK_C(m, s.c, m.adv.gcx, m.adv.gcy);
    DRYCK_C(m, m.turb.tke);
    for (const auto* f : {&s.c, &m.turb.tke}) {
        EXPECT_EQ((*f)(1, 1), 0.0);
        EXPECT_EQ((*f)(2, 1), 0.3);
        EXPECT_EQ((*f)(3, 1), 0.0);
    }
    for (const auto* g : {&m.adv.gcx, &m.adv.gcy}) {
        EXPECT_EQ((*g)(1, 1), 0.0);
        EXPECT_EQ((*g)(2, 1), 1.0);
        EXPECT_EQ((*g)(3, 1), 0.0);
    }
}

// A wavy flow field with no face exactly zero.
void wavy_flow(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            m.flow.u(i, j) = 0.3 * ((i + 2 * j) % 5 - 2.5);
            m.flow.v(i, j) = 0.2 * ((3 * i + j) % 7 - 3.5);
            m.bed.eta(i, j) = 0.01 * i;
            m.flow.h(i, j) = m.bed.eta(i, j) + m.flow.hs(i, j);
        }
}

TEST(Ndr, WetFieldIsLeftUnchanged) {
    Model m = channel(6, 5);
    wavy_flow(m);
    m.flow.hs(3, 3) = 1.0001 * hmin;
    const Flow before = m.flow;
    EXPECT_EQ(NDR(m), 0);
    EXPECT_EQ(m.flow.hs, before.hs);
    EXPECT_EQ(m.flow.h, before.h);
    EXPECT_EQ(m.flow.u, before.u);
    EXPECT_EQ(m.flow.v, before.v);
}

TEST(Ndr, ResetCellsLetNoWaterOutAndSharedFacesClose) {
    Model m = channel(5, 5);
    wavy_flow(m);
    // (2,2) and (2,3) are dry neighbours in j, (4,3) dries alone, (4,5) is a dry obstacle
    for (auto [i, j] : {std::pair{2, 2}, {2, 3}, {4, 3}, {4, 5}}) m.flow.hs(i, j) = 0.5 * hmin;
    m.flow.hs(2, 3) = 0.0;
    add_obstacle(m, 4, 5);
    const Flow before = m.flow;

    EXPECT_EQ(NDR(m), 3);
    EXPECT_EQ(m.flow.v(2, 2), 0.0);  // shared face of the two reset cells
    EXPECT_EQ(m.flow.hs(4, 5), 0.5 * hmin);
    for (auto [i, j] : {std::pair{2, 2}, {2, 3}, {4, 3}}) {
        SCOPED_TRACE(::testing::Message() << "cell " << i << "," << j);
        EXPECT_EQ(m.flow.hs(i, j), hmin);
        EXPECT_EQ(m.flow.h(i, j), m.bed.eta(i, j) + hmin);
        EXPECT_LE(m.flow.u(i, j), 0.0);
        EXPECT_GE(m.flow.u(i - 1, j), 0.0);
        EXPECT_LE(m.flow.v(i, j), 0.0);
        EXPECT_GE(m.flow.v(i, j - 1), 0.0);
    }
    // inflowing faces of the lone cell keep their values; faces of wet cells only are untouched
    EXPECT_EQ(m.flow.u(3, 3), std::max(before.u(3, 3), 0.0));
    EXPECT_EQ(m.flow.u(4, 3), std::min(before.u(4, 3), 0.0));
    EXPECT_EQ(m.flow.u(1, 1), before.u(1, 1));
    EXPECT_EQ(m.flow.v(4, 5), before.v(4, 5));
    EXPECT_EQ(m.flow.u(3, 5), before.u(3, 5));
}

TEST(Ndr, ResultDoesNotDependOnTheThreadCount) {
    auto run = [] {
        Model m = channel(9, 12);
        wavy_flow(m);
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 9; ++i)
                if ((i * 7 + j * 3) % 4 == 0 || i == 5) m.flow.hs(i, j) = 0.3 * hmin;  // column 5: a dry stripe
        const int ndry = NDR(m);
        return std::tuple{ndry, m.flow.u, m.flow.v, m.flow.hs, m.flow.h};
    };
    const auto one = rivora::testing::with_threads(1, run), two = rivora::testing::with_threads(2, run);
    EXPECT_GT(std::get<0>(one), 12);
    EXPECT_TRUE(one == two);
}

TEST(Shift, CopiesTheNewFieldsIntoTheStartOfStepFields) {
    Model m = channel(3, 2);
    for (auto* f : {&m.flow.u, &m.flow.v, &m.flow.h, &m.sed.c, &m.turb.tke}) label(*f);
    SHIFT_U(m.flow);
    SHIFT_V(m.flow);
    HSHIFT(m, m.flow);
    SHIFT_C(m, m.sed);
    SHIFT_KE(m, m.turb.tke, m.turb.tke_old);
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 4; ++i) {
            const bool cell = i >= 1 && i <= 3 && j >= 1 && j <= 2;
            const double l = 100.0 * i + j;
            EXPECT_EQ(m.flow.u_old(i, j), j >= 1 && j <= 2 && i <= 3 ? l : 0.0) << i << "," << j;
            EXPECT_EQ(m.flow.v_old(i, j), j <= 2 ? l : 0.0) << i << "," << j;
            for (const auto* f : {&m.flow.h_old, &m.sed.c_old, &m.turb.tke_old}) EXPECT_EQ((*f)(i, j), cell ? l : 0.0);
        }
}

}  // namespace
}  // namespace rivora::hydro

// Tests of the depth iteration on small closed basins with real metrics, and of its face and cell kernels.
// Basins: rectangular grids (optionally jiggled) walled all round, the last column an obstacle.
// Keys set here: "dt", "alh", "lmax", "i_qcal", "i_hanran", "j_qcal", "j_hanran" (and hmin, tol_h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "support/fixtures.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/boundary.hpp"
#include "hydro/hcal.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::hydro {
namespace {

constexpr double hmin = 0.01;
constexpr int nx = 6, ny = 4;  // cells of 1 m x 1 m; two threads split the rows between j = 2 and j = 3

using Surface = std::function<double(double x, double y)>;

struct Basin {
    Model m;
};

// A closed basin at rest: level `level` over bed `bed` (depth at least hmin), Manning n 0.03,
// dt 0.1 s, alh 0.5, up to 20 iterations. The last column is an obstacle, so every face that could
// carry water out of the updated cells i = 1..nx-1 is a wall.
Basin basin(const Surface& bed, const Surface& level, double jiggle = 0.0) {
    Basin b;
    Model& m = b.m;
    test::rectangular(m, nx, ny, 1.0, 1.0);
    if (jiggle > 0) test::jiggle(m, jiggle);
    for (int j = 1; j <= ny; ++j) test::obstacle(m, nx, j);
    geometry::GCOEFS(m);
    m.ref.hmin = hmin;
    m.ref.tol_h = hmin * 0.01_f32;
    m.cond.dt = 0.1;
    m.cond.alh = 0.5;
    m.cond.lmax = 20;
    m.attr.sn_up.fill(0.03);
    m.attr.sn_vp.fill(0.03);
    Flow& f = m.flow;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const double x = 0.25 * (m.grid.x(i, j) + m.grid.x(i - 1, j) + m.grid.x(i, j - 1) + m.grid.x(i - 1, j - 1));
            const double y = 0.25 * (m.grid.y(i, j) + m.grid.y(i - 1, j) + m.grid.y(i, j - 1) + m.grid.y(i - 1, j - 1));
            const double eta = m.bed.eta(i, j) = bed(x, y);
            f.h(i, j) = f.h_old(i, j) = std::max(level(x, y), eta + hmin);
            f.hs(i, j) = i == nx ? hmin : f.h(i, j) - eta;  // obstacles keep the level at the minimum depth
        }
    return b;
}

const Surface flat_bed = [](double, double) { return 0.0; };
const Surface sloping = [](double x, double) { return 1.0 - 0.02 * x; };

// Cell (i, j) made a shoal 3 cm deep with water leaving it through its east, west and south/north faces.
void shoal(Model& m, int i, int j, double sign_v) {
    Flow& f = m.flow;
    m.bed.eta(i, j) = f.h(i, j) - 0.03;
    f.hs(i, j) = 0.03;
    f.h_old(i, j) = f.h(i, j);
    const double u = 1.0 * m.grid.dxi, v = 1.0 * m.grid.det;  // 1 m/s on 1 m cells
    f.u(i, j) = f.u_old(i, j) = u;
    f.u(i - 1, j) = f.u_old(i - 1, j) = -u;
    if (sign_v < 0) f.v(i, j - 1) = f.v_old(i, j - 1) = -v;
    if (sign_v > 0) f.v(i, j) = f.v_old(i, j) = v;
}

// The sloping basin with a two-cell shoal across the row boundary j = 2 | 3; water moves from (3, 2)
// into (3, 3) through their shared face.
Basin shoal_pair() {
    Basin b = basin(flat_bed, sloping);
    shoal(b.m, 3, 2, -1.0);
    shoal(b.m, 3, 3, +1.0);
    b.m.flow.v(3, 2) = b.m.flow.v_old(3, 2) = 0.5 * b.m.grid.det;
    return b;
}

// End of a step: the new fields become the start values of the next.
void shift(Flow& f) {
    f.u_old = f.u;
    f.v_old = f.v;
    f.h_old = f.h;
}

double volume(const Model& m) {
    double vol = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i) vol += m.met.area(i, j) * m.flow.hs(i, j);
    return vol;
}

TEST(Hcal, StillPoolWithAnIslandStaysStill) {
    // a bumpy bed whose top stands dry, on a distorted grid, with vegetation
    Basin b = basin([](double x, double y) { return 0.3 * std::sin(x) * std::cos(y) + (x > 2 && x < 3 && y < 1 ? 2.0 : 0.0); },
                    [](double, double) { return 1.0; }, 0.15);
    b.m.attr.cveg.fill(0.2);
    const Model before = b.m;
    HcalStats s;
    HCAL(b.m, s, false);
    EXPECT_EQ(s.n_iter, 1);
    EXPECT_EQ(s.error, 0.0);
    const Flow &f = b.m.flow, &f0 = before.flow;
    for (int j = 1; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            EXPECT_EQ(f.u(i, j), 0.0) << i << "," << j;
            EXPECT_EQ(f.h(i, j), f0.h(i, j)) << i << "," << j;
            EXPECT_NEAR(f.hs(i, j), f0.hs(i, j), 1e-15) << i << "," << j;
        }
    for (int j = 0; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) EXPECT_EQ(f.v(i, j), 0.0) << i << "," << j;
    EXPECT_EQ(s.qm, 0.0);
}

TEST(Hcal, SloshingBasinKeepsItsVolumeAndFlowsDownTheSlope) {
    Basin b = basin(flat_bed, sloping);
    b.m.cond.alh = 1.0;  // every iterate is the continuity level itself
    b.m.cond.i_qcal = 1;
    b.m.cond.i_hanran = 2;
    b.m.on = casefile::switches_of(b.m.cond);
    const double vol0 = volume(b.m);
    HcalStats s;
    HCAL(b.m, s, true);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 2; ++i) EXPECT_GT(b.m.flow.u(i, j), 0.0) << i << "," << j;
    EXPECT_GT(s.qm, 0.0);
    // the monitor line and the section agree (up to the depth change of the last continuity sweep)
    EXPECT_NEAR(s.q_i, b.m.flow.qc[2], 1e-5 * b.m.flow.qc[2]);
    for (int step = 0; step < 10; ++step) {
        shift(b.m.flow);
        HCAL(b.m, s, false);
    }
    EXPECT_NEAR(volume(b.m), vol0, 1e-12 * vol0);
}

TEST(Hcal, IterationCountReportsConvergenceOrExhaustion) {
    struct Case {
        double tol_h;
        int lmax, n_iter;  // expected n_iter, 0: any count up to lmax
    };
    for (const Case c : {Case{0.0, 3, 4}, Case{0.0, 1, 2}, Case{hmin * 0.01_f32, 200, 0}}) {
        SCOPED_TRACE(c.lmax);
        Basin b = basin(flat_bed, sloping);
        b.m.ref.tol_h = c.tol_h;
        b.m.cond.lmax = c.lmax;
        HcalStats s;
        HCAL(b.m, s, false);
        if (c.n_iter > 0) {
            EXPECT_EQ(s.n_iter, c.n_iter);
        } else {
            EXPECT_LE(s.n_iter, c.lmax);
            EXPECT_LT(s.error, c.tol_h);
        }
    }
}

TEST(Hcal, DrainedCellsStopAtMinimumDepthWithoutOutflow) {
    Basin b = shoal_pair();
    b.m.cond.lmax = 1;
    HcalStats s;
    HCAL(b.m, s, false);
    const Flow& f = b.m.flow;
    for (int j : {2, 3}) {
        EXPECT_EQ(f.hs(3, j), hmin);
        EXPECT_EQ(f.h(3, j), b.m.bed.eta(3, j) + hmin);
        EXPECT_LE(f.u(3, j), 0.0);
        EXPECT_GE(f.u(2, j), 0.0);
    }
    EXPECT_GE(f.v(3, 1), 0.0);
    EXPECT_EQ(f.v(3, 2), 0.0);  // shared by the two dried cells
    EXPECT_LE(f.v(3, 3), 0.0);

    // further iterations keep every updated cell at hmin or deeper
    b = shoal_pair();
    HCAL(b.m, s, false);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i) EXPECT_GE(f.hs(i, j), hmin) << i << "," << j;
}

// The dried flags left for the next step: a row's count is the number of its flags (a row counted 0 holds
// none, which the dried-face limit and the next continuity sweep rely on).
::testing::AssertionResult dried_flags_counted(const Model& m) {
    for (int j = 0; j <= ny + 1; ++j) {
        int n = 0;
        for (int i = 0; i <= nx + 1; ++i) n += m.hcal.dried(i, j);
        const int counted = j >= 1 && j <= ny ? m.hcal.row_dried[j] : 0;
        if (n != counted) return ::testing::AssertionFailure() << "row " << j << ": " << n << " flags, counted " << counted;
    }
    return ::testing::AssertionSuccess();
}

// The shoal cells would lose more than they hold: they give up only their water above hmin, the cells
// downstream receive that much less, and the closed basin keeps its volume to round-off, with one
// iteration or many, step after step, while the water runs down the slope over the shoal.
TEST(Hcal, DryingCellsGiveUpOnlyTheWaterTheyHold) {
    for (int lmax : {1, 2, 20}) {
        SCOPED_TRACE(lmax);
        Basin b = shoal_pair();
        b.m.cond.lmax = lmax;
        const double vol0 = volume(b.m);
        HcalStats s;
        for (int step = 0; step < 30; ++step) {
            HCAL(b.m, s, false);
            ASSERT_NEAR(volume(b.m), vol0, 1e-12 * vol0) << "step " << step;
            ASSERT_TRUE(dried_flags_counted(b.m)) << "step " << step;
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx - 1; ++i) ASSERT_GE(b.m.flow.hs(i, j), hmin) << i << "," << j << " step " << step;
            shift(b.m.flow);
        }
    }
}

// The cut-back of a drying cell G lowers a neighbour N that dried without outflow of its own (here: N started
// the step a little below the minimum depth and a trickle from G could not lift it). N's turn in row order sets
// it back to the minimum depth: after G's cut-back when N comes later, before it when N comes earlier (the
// lowering is then too small to dry N again and stays). No iterations ("lmax" 0): the fluxes are as set.
TEST(Hcal, ADriedCellLoweredByACutBackBeforeItsTurnEndsAtTheMinimumDepth) {
    for (const bool giver_first : {true, false}) {
        SCOPED_TRACE(giver_first ? "giver before" : "giver after");
        Basin b = basin(flat_bed, [](double, double) { return 1.0; });
        Model& m = b.m;
        m.cond.lmax = 0;
        Flow& f = m.flow;
        const int jg = giver_first ? 2 : 3, jn = giver_first ? 3 : 2, face = 2;  // v-face between rows 2 and 3
        // G: a shoal 3 cm deep pouring out east and west far more than it holds
        m.bed.eta(3, jg) = 0.97;
        f.hs(3, jg) = 0.03;
        const double pour = 0.03 * m.grid.dxi / (m.cond.dt * m.met.sj(3, jg));  // each face 3 cm of level a step
        f.qu(3, jg) = pour;
        f.qu(2, jg) = -pour;
        // N: dry land whose level starts 2e-13 m below its minimum-depth level; the trickle from G lifts it 1e-13 m
        const double rise = 1e-13;
        m.bed.eta(3, jn) = 0.9;
        f.h(3, jn) = f.h_old(3, jn) = 0.9 + hmin - 2 * rise;
        f.hs(3, jn) = hmin;
        const double trickle = rise * m.grid.det / (m.cond.dt * m.met.sj(3, jn));
        f.qv(3, face) = giver_first ? trickle : -trickle;
        HcalStats s;
        HCAL(m, s, false);
        EXPECT_EQ(f.hs(3, jg), hmin);  // G dried and gave up its outflow
        EXPECT_LT(std::abs(f.qv(3, face)), trickle);
        if (giver_first) {
            EXPECT_EQ(f.hs(3, jn), hmin);
            EXPECT_EQ(f.h(3, jn), m.bed.eta(3, jn) + hmin);
        } else {
            EXPECT_LT(f.hs(3, jn), hmin);
            EXPECT_GT(f.hs(3, jn), hmin * (1.0 - 1e-9));
        }
    }
}

// Also with the rows dealt out unevenly, as after one thread was measured much slower than the other.
TEST(Hcal, OneAndTwoThreadsGiveIdenticalResults) {
    auto run_skewed = [](double busy0, double busy1) {
        Basin b = shoal_pair();
        for (RowSplit* split : b.m.hcal.splits()) rivora::testing::skew(*split, busy0, busy1);
        b.m.cond.i_qcal = b.m.cond.j_qcal = 1;
        b.m.cond.i_hanran = 3;
        b.m.cond.j_hanran = 2;
        b.m.on = casefile::switches_of(b.m.cond);
        HcalStats s;
        for (int step = 0; step < 3; ++step) {
            HCAL(b.m, s, true);
            shift(b.m.flow);
        }
        return std::pair{b.m.flow, s};
    };
    const auto [a, sa] = rivora::testing::with_threads(1, [&] { return run_skewed(1.0, 1.0); });
    for (const auto& [busy0, busy1] : {std::pair{1.0, 1.0}, {1.0, 1e-3}, {1e-3, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << "busy times " << busy0 << ", " << busy1);
        const auto [b, sb] = rivora::testing::with_threads(2, [&] { return run_skewed(busy0, busy1); });
        for (auto p : {&Flow::u, &Flow::v, &Flow::h, &Flow::hs, &Flow::qu, &Flow::qv, &Flow::qface})
            EXPECT_EQ(a.*p, b.*p);
        EXPECT_EQ(a.qc, b.qc);
        EXPECT_EQ(sa.n_iter, sb.n_iter);
        for (auto p : {&HcalStats::error, &HcalStats::qm, &HcalStats::hm, &HcalStats::q_i, &HcalStats::q_j})
            EXPECT_EQ(sa.*p, sb.*p);
    }
}

// The iteration keeps the row tables of its fixed fields from one call to the next. A bed that the run's models
// move is read anew at every call, and a model copied with its tables reads its own fields, not the original's:
// each gives the bits of a model whose tables are built afresh. (The flat bed makes every row repeat the first,
// so a table left stale would read the first row in place of the changed ones.)
TEST(Hcal, FixedFieldsChangedBetweenCallsAreReadAnew) {
    Basin a = basin(flat_bed, sloping);
    a.m.cond.j_qbs = a.m.cond.j_qbqs = 1;  // bedload: the bed moves between steps
    a.m.on = casefile::switches_of(a.m.cond);
    ASSERT_TRUE(a.m.on.bed_updated());
    HcalStats s;
    HCAL(a.m, s, false);
    shift(a.m.flow);
    const auto raise = [](Model& m, int i, int j) {
        m.bed.eta(i, j) += 0.05;
        m.flow.hs(i, j) = m.flow.h(i, j) - m.bed.eta(i, j);
    };
    raise(a.m, 3, 2);
    Model copy = a.m;
    raise(a.m, 2, 3);  // the original moves on: the copy must not see this
    const auto afresh = [&](const Model& from) {
        Model m = from;
        m.hcal.rows = {};
        HCAL(m, s, false);
        return m.flow;
    };
    const Flow want_copy = afresh(copy), want_original = afresh(a.m);
    HCAL(copy, s, false);
    HCAL(a.m, s, false);
    for (auto p : {&Flow::u, &Flow::v, &Flow::h, &Flow::hs, &Flow::qu, &Flow::qv}) {
        EXPECT_EQ(copy.flow.*p, want_copy.*p);
        EXPECT_EQ(a.m.flow.*p, want_original.*p);
    }
    EXPECT_NE(copy.flow.h, a.m.flow.h);

    // flow only: nothing is rebuilt for a change of the run, so only the copy's own storage tells
    Basin b = basin(flat_bed, sloping);
    HCAL(b.m, s, false);
    shift(b.m.flow);
    Model flow_copy = b.m;
    b.m.attr.sn_up.fill(0.06);  // rougher: the original only
    const Flow want = afresh(flow_copy);
    HCAL(flow_copy, s, false);
    EXPECT_EQ(flow_copy.flow.u, want.u);
}

// On a grid without obstacle nodes the iteration walks the rows once per iteration instead of sweeping them
// three times; it must give the bits of the separate sweeps, which a grid with one obstacle node takes (a lone
// node closes no face: both ends of a face must be obstacle nodes). A bent, jiggled reach,
// shallow enough for cells to dry, walled, with open banks and an open downstream end, or periodic; on 1 to 3 threads with the rows dealt out
// evenly or leaving one thread a single row or none; several iterations, or one, after which shoals have dried.
TEST(Hcal, OnePassOverTheRowsGivesWhatTheSeparateSweepsGive) {
    struct Case {
        const char* name;
        bool open, periodic;
        int lmax;
    };
    const int nx = 10, ny = 7;
    auto reach = [&](const Case& c) {
        Model m;
        test::bend(m, nx, ny, 30.0, 7.0, 0.4);
        test::jiggle(m, 0.1);
        geometry::GCOEFS(m);
        m.ref.hmin = hmin;
        m.ref.tol_h = 0.0;  // every iteration runs
        m.cond.dt = 0.2;
        m.cond.alh = 0.5;
        m.cond.lmax = c.lmax;
        m.cond.jrep = c.periodic ? 1 : 0;
        m.on = casefile::switches_of(m.cond);
        m.attr.sn_up.fill(0.03);
        m.attr.sn_vp.fill(0.03);
        for (int j = 1; j <= ny; ++j) {
            m.attr.dist_type(nx, j) = c.open && j % 2 == 0 ? 1 : 0;
            if (c.open && j != 1 && j != ny) continue;
            for (int i = 1; i <= nx - 1 && c.open; ++i) m.attr.dist_type(i, j) = i % 3 != 0 ? 1 : 0;
        }
        Flow& f = m.flow;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const double eta = m.bed.eta(i, j) = 0.1 * std::sin(0.7 * i + 1.1 * j);
                f.h(i, j) = f.h_old(i, j) = std::max(1.0 - 0.01 * i + 0.005 * j, eta + hmin);
                f.hs(i, j) = f.h(i, j) - eta;
            }
        for (int j = 1; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) f.u(i, j) = f.u_old(i, j) = 0.3 * m.grid.dxi * (1.0 + 0.1 * j);
        for (int j = 1; j <= ny - 1; ++j)
            for (int i = 1; i <= nx; ++i) f.v(i, j) = f.v_old(i, j) = 0.05 * m.grid.det * std::cos(i + j);
        // shoals losing water on all sides, in the rows where the blocks of two or three threads meet
        shoal(m, 4, 3, -1.0);
        shoal(m, 4, 4, +1.0);
        shoal(m, 7, 5, +1.0);
        return m;
    };
    int dried = 0;  // cells dried at the ends of the steps
    auto run = [&](Model& m) {
        HcalStats s;
        for (int step = 0; step < 3; ++step) {
            HCAL(m, s, false);
            for (int j = 1; j <= ny; ++j) dried += m.hcal.row_dried[j];
            shift(m.flow);
        }
        return s;
    };
    for (const Case c : {Case{"walls", false, false, 6}, Case{"open banks and end", true, false, 6},
                         Case{"periodic", false, true, 6}, Case{"open, one iteration", true, false, 1}}) {
        SCOPED_TRACE(c.name);
        Model sweeps = reach(c);
        sweeps.attr.obst_node(0, 0) = 1;
        ASSERT_TRUE(any_obstacle_node(sweeps));
        const HcalStats expected = rivora::testing::with_threads(1, [&] { return run(sweeps); });
        for (const int threads : {1, 2, 3}) {
            for (const auto& [busy0, busy1] : {std::pair{1.0, 1.0}, {1.0, 1e-3}, {1e-3, 1.0}}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, busy times " << busy0 << ", " << busy1);
                Model pass = reach(c);
                ASSERT_FALSE(any_obstacle_node(pass));
                const HcalStats got = rivora::testing::with_threads(threads, [&] {
                    for (RowSplit* split : pass.hcal.splits()) rivora::testing::skew(*split, busy0, busy1);
                    return run(pass);
                });
                const Flow &a = sweeps.flow, &b = pass.flow;
                for (auto p : {&Flow::u, &Flow::v, &Flow::h, &Flow::hs, &Flow::qu, &Flow::qv, &Flow::qface})
                    EXPECT_TRUE(a.*p == b.*p);
                EXPECT_EQ(a.qc, b.qc);
                EXPECT_EQ(expected.n_iter, got.n_iter);
                for (auto p : {&HcalStats::error, &HcalStats::qm, &HcalStats::hm}) EXPECT_EQ(expected.*p, got.*p);
            }
        }
    }
    EXPECT_GT(dried, 0);  // the dried-face limit and the cut-back act (the shoals dry in one iteration)
}

// A wet u-face with the surface falling from a to b and water moving towards b.
FaceInput wet_face() {
    FaceInput f{};
    f.c = {.hs_a = 1.0, .hs_b = 1.0, .h_a = 1.2, .h_b = 1.0, .eta_a = 0.2, .eta_b = 0.0, .obst_a = false,
           .obst_b = false};
    f.lo = f.hi = {.hs1 = 1.0, .hs2 = 1.0, .h1 = 1.2, .h2 = 1.0, .edge = false};
    f.vel = f.vel_old = 0.1;
    f.uxc_a = f.uxc_b = 0.5;
    f.a_normal = 1.0;
    f.sj_a = f.sj_b = 1.0;
    f.fric = face_friction(0.03, 1.0);  // n 0.03, depth 1 m
    return f;
}

TEST(HcalKernel, ObstacleFaceFeelsNoSlopeButFrictionAndCurvature) {
    const HcalConsts k{.dt = 0.1, .hmin = hmin, .dxi = 0.1, .det = 0.25};
    FaceInput f = wet_face();
    const double open = u_face(f, k).vel;
    EXPECT_GT(open, f.vel_old);  // the slope accelerates it

    f.c.obst_b = true;
    const double blocked = u_face(f, k).vel;
    EXPECT_GT(blocked, 0.0);
    EXPECT_LT(blocked, f.vel_old);  // friction alone slows it
    f.c.h_b = 0.9;
    EXPECT_EQ(u_face(f, k).vel, blocked);  // whatever the level behind the obstacle

    f.b_uu = 5.0;
    EXPECT_LT(u_face(f, k).vel, blocked);  // curvature still acts
}

// The coefficient of the own component squared follows the direction of the start-of-step velocity: b_uu (b_vv)
// for flow towards b, b_back for flow towards a; the same value for both gives the same bits either way.
TEST(HcalKernel, OwnComponentSquaredTakesTheCoefficientOfItsDirection) {
    const HcalConsts k{.dt = 0.1, .hmin = hmin, .dxi = 0.1, .det = 0.25};
    for (double old : {0.1, -0.1}) {
        SCOPED_TRACE(old);
        FaceInput f = wet_face();
        f.vel = f.vel_old = old;
        f.b_uu = f.b_vv = f.b_back = 3.0;
        const double u_same = u_face(f, k).vel, v_same = v_face(f, 0.0, k).vel;
        f.b_back = 9.0;  // only flow towards a feels it
        EXPECT_EQ(u_face(f, k).vel == u_same, old > 0);
        EXPECT_EQ(v_face(f, 0.0, k).vel == v_same, old > 0);
        f.b_back = 3.0;
        f.b_uu = f.b_vv = 9.0;  // only flow towards b
        EXPECT_EQ(u_face(f, k).vel == u_same, old < 0);
        EXPECT_EQ(v_face(f, 0.0, k).vel == v_same, old < 0);
    }
}

// Four faces side by side in one vector give each the bits it gets alone: an open face, a closed shallow
// face, a face out of a nearly dry cell, one beside an obstacle on a domain edge, with vegetation and
// curvature.
TEST(HcalKernel, FourFacesAtOnceGiveTheBitsOfOneAtATime) {
    const HcalConsts k{.dt = 0.1, .hmin = hmin, .dxi = 0.1, .det = 0.25};
    FaceInput faces[4] = {wet_face(), wet_face(), wet_face(), wet_face()};
    faces[0].cross = 0.3;
    faces[0].b_uu = 0.7;
    faces[0].b_uv = -0.2;
    faces[0].cveg_a = 0.4;
    faces[1].c.hs_a = faces[1].c.hs_b = 0.5 * hmin;  // closed: too shallow
    faces[2].c.hs_a = 1.5 * hmin;                    // nearly dry: no outflow from a
    faces[2].vel_old = 0.4;
    faces[3].c.obst_b = true;
    faces[3].lo.edge = true;
    faces[3].hi.hs1 = 0.5 * hmin;
    faces[3].a_along = 0.8;
    faces[3].fric = face_friction(0.03, 0.7);
    faces[3].vel_old = -0.05;  // flow towards a: the other coefficient of the own component squared
    faces[3].b_uu = faces[3].b_vv = 0.6;
    faces[3].b_back = 1.9;
    auto lanes = [&](double FaceInput::*p) { return Lanes{faces[0].*p, faces[1].*p, faces[2].*p, faces[3].*p}; };
    auto cell_lanes = [&](double FaceCells::*p) {
        return Lanes{faces[0].c.*p, faces[1].c.*p, faces[2].c.*p, faces[3].c.*p};
    };
    auto side_lanes = [&](SideCells FaceInput::*side, double SideCells::*p) {
        return Lanes{(faces[0].*side).*p, (faces[1].*side).*p, (faces[2].*side).*p, (faces[3].*side).*p};
    };
    auto mask = [](bool a, bool b, bool c, bool d) { return LaneMask{-long(a), -long(b), -long(c), -long(d)}; };
    auto side = [&](SideCells FaceInput::*s) {
        return SideCellsT<Lanes, LaneMask>{
            .hs1 = side_lanes(s, &SideCells::hs1), .hs2 = side_lanes(s, &SideCells::hs2),
            .h1 = side_lanes(s, &SideCells::h1), .h2 = side_lanes(s, &SideCells::h2),
            .edge = mask((faces[0].*s).edge, (faces[1].*s).edge, (faces[2].*s).edge, (faces[3].*s).edge)};
    };
    const FaceInputT<Lanes, LaneMask> four{
        .c = {.hs_a = cell_lanes(&FaceCells::hs_a), .hs_b = cell_lanes(&FaceCells::hs_b),
              .h_a = cell_lanes(&FaceCells::h_a), .h_b = cell_lanes(&FaceCells::h_b),
              .eta_a = cell_lanes(&FaceCells::eta_a), .eta_b = cell_lanes(&FaceCells::eta_b),
              .obst_a = mask(faces[0].c.obst_a, faces[1].c.obst_a, faces[2].c.obst_a, faces[3].c.obst_a),
              .obst_b = mask(faces[0].c.obst_b, faces[1].c.obst_b, faces[2].c.obst_b, faces[3].c.obst_b)},
        .lo = side(&FaceInput::lo), .hi = side(&FaceInput::hi),
        .vel = lanes(&FaceInput::vel), .vel_old = lanes(&FaceInput::vel_old), .cross = lanes(&FaceInput::cross),
        .uxc_a = lanes(&FaceInput::uxc_a), .uxc_b = lanes(&FaceInput::uxc_b), .uyc_a = lanes(&FaceInput::uyc_a),
        .uyc_b = lanes(&FaceInput::uyc_b), .cveg_a = lanes(&FaceInput::cveg_a),
        .cveg_b = lanes(&FaceInput::cveg_b), .b_uu = lanes(&FaceInput::b_uu), .b_uv = lanes(&FaceInput::b_uv),
        .b_vv = lanes(&FaceInput::b_vv), .b_back = lanes(&FaceInput::b_back), .a_normal = lanes(&FaceInput::a_normal),
        .a_along = lanes(&FaceInput::a_along), .sj_a = lanes(&FaceInput::sj_a), .sj_b = lanes(&FaceInput::sj_b),
        .fric = lanes(&FaceInput::fric)};
    const FaceFlowT<Lanes> u4 = u_face(four, k);
    const FaceFlowT<Lanes> v4 = v_face(four, Lanes{0.01, 0.0, -0.02, 0.0}, k);
    const double etmove[4] = {0.01, 0.0, -0.02, 0.0};
    for (int l = 0; l < 4; ++l) {
        const FaceFlow u1 = u_face(faces[l], k), v1 = v_face(faces[l], etmove[l], k);
        EXPECT_EQ(u4.vel[l], u1.vel) << "face " << l;
        EXPECT_EQ(u4.flux[l], u1.flux) << "face " << l;
        EXPECT_EQ(v4.vel[l], v1.vel) << "face " << l;
        EXPECT_EQ(v4.flux[l], v1.flux) << "face " << l;
    }
    EXPECT_EQ(u_face(faces[1], k).vel, 0.0);  // the closed face
    EXPECT_LE(u_face(faces[2], k).vel, 0.0);  // nothing leaves the nearly dry cell
}

TEST(HcalKernel, RelaxationScalesTheContinuityChange) {
    const HcalConsts k{.dt = 0.1, .hmin = hmin, .dxi = 0.1, .det = 0.25};
    // inflow through the west face only; the previous iterate 0.7 m is off the continuity level
    const CellInput cell{
        .h_old = 1.0, .h = 0.7, .hs = 0.5, .eta = 0.0, .sj = 2.0, .qu_w = 0.3, .qu_e = 0.0, .qv_s = 0.0, .qv_n = 0.0};
    auto level = [&](double alh, double h) {
        CellInput c = cell;
        c.h = h;
        return continuity_cell(c, alh, k);
    };
    const CellLevel full = level(1.0, 0.7);
    EXPECT_EQ(full.h, level(1.0, 0.9).h);  // alh = 1 takes the continuity value, whatever the iterate
    EXPECT_GT(full.h, 1.0);
    EXPECT_EQ(full.hs, full.h);
    EXPECT_DOUBLE_EQ(full.err, full.h - 0.7);
    for (double alh : {0.5, 0.25}) {
        SCOPED_TRACE(alh);
        EXPECT_NEAR(level(alh, 0.7).h - 0.7, alh * (full.h - 0.7), 1e-15);
    }
    CellInput dry = cell;
    dry.hs = hmin;
    EXPECT_EQ(continuity_cell(dry, 1.0, k).err, 0.0);  // dry: no error
}

TEST(HcalV, ShiftsTheLevelTowardsTheTargetDischarge) {
    struct Case {
        double q_target, qm, dh;
    };
    for (const Case c : {Case{12.0, 10.0, 0.08}, Case{5.0, 10.0, -0.2}, Case{12.0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.q_target);
        Basin b = basin(flat_bed, [](double x, double) { return x < 1 ? 0.1 : 1.0; });  // column 1 shallow
        const Model before = b.m;
        HCAL_V(b.m, c.q_target, c.qm, 0.8);
        const Flow &f = b.m.flow, &f0 = before.flow;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                if (i == nx) {  // obstacle
                    EXPECT_EQ(f.h(i, j), f0.h(i, j));
                    continue;
                }
                EXPECT_NEAR(f.h(i, j), f0.h(i, j) + c.dh, 1e-15) << i << "," << j;
                EXPECT_EQ(f.hs(i, j), std::max(hmin, f.h(i, j) - b.m.bed.eta(i, j))) << i << "," << j;
            }
    }
}

}  // namespace
}  // namespace rivora::hydro

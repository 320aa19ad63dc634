// The levee-end search on a straight reach of 10 m cells and on a skewed one: the gap length, the search range
// (a percentage of the gap, or fixed), the extra cells of the window and the last search distance, the windows
// clipped at the grid's ends, the downstream-side window without the gap cell at the end, ties going to the later
// cell; and the levee-end fluxes against metrics and velocity ratios worked out from the grid's own geometry.
// Keys: "tsTerget", "tsRate_j", "tsRate_k", "tsRange_j", "tsRange_k", "alphaSta", "betaSta", "spec" as set here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "breach/kekkai.hpp"
#include "core/constants.hpp"
#include "flowbc/channel.hpp"
#include "geometry/avgeo.hpp"
#include "geometry/gcoefs.hpp"
#include "casefile/switches.hpp"

namespace rivora::breach {
namespace {

constexpr int row = 3;  // the levee row
constexpr double alpha = 6.0, beta = 1.3, spec = 1.65, d = 0.001, tsc = 0.05;

// Levee-end rate written out: "alphaSta" E^"betaSta" sqrt(s g d^3).
double rate(double excess) { return alpha * std::pow(excess, beta) * std::sqrt(spec * constants::g * d * d * d); }

// The test reach (20 x 6 cells of 10 m x 2 m), 0.5 m of water moving at (0.8, 0.6) m/s, the levee material's
// Shields number 0.1 + 0.01 i in cell column i (largest downstream), the levee cells of row 3 those of
// `levee`, the trigger fired.
Model search_reach(const std::vector<int>& levee) {
    Model m = test::Channel{}.build();
    m.ref.hmin = 0.005;
    Conditions& c = m.cond;
    c.dt = 0.5;
    c.spec = spec;
    c.slambda = 0.4;
    c.alphaSta = alpha;
    c.betaSta = beta;
    for (int j = 0; j <= m.grid.ny + 1; ++j)
        for (int i = 0; i <= m.grid.nx + 1; ++i) {
            m.flow.hs(i, j) = 0.5;
            m.flow.h(i, j) = m.bed.eta(i, j) + 0.5;
            m.flow.uxc(i, j) = 0.8;
            m.flow.uyc(i, j) = 0.6;
            m.flow.vti(i, j) = 1.0;
            m.flow.tausta_t(i, j) = 0.1 + 0.01 * i;
            m.sed.diam_cell(i, j) = d;
            m.sed.tsc_cell(i, j) = tsc;
        }
    for (int i : levee) {
        m.attr.bank_cell(i, row) = 1;
        m.bed.eta(i, row) += 1.0;
        m.flow.h(i, row) += 1.0;
    }
    m.bed.eta_fix.fill(-10.0);
    m.breach.kekkai_flag = 1;
    return m;
}

std::vector<int> cells(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// One record of a search log: time, i, j, gap length, range, last search distance, extra cells.
struct Record {
    int i = 0, j = 0;
    double gap = 0, range = 0, distance = 0;
    int iplus = -1;
};

std::vector<Record> read_records(std::FILE* f) {
    std::rewind(f);
    std::vector<Record> out;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        Record r;
        double time;
        if (std::sscanf(line, "%lf %d %d %lf %lf %lf %d", &time, &r.i, &r.j, &r.gap, &r.range, &r.distance, &r.iplus) == 7)
            out.push_back(r);
    }
    return out;
}

// KEKKAI once at an output step; the records of both logs.
struct Pass {
    std::vector<Record> upstream, downstream;
};

Pass run_pass(Model& m) {
    std::FILE* up = std::tmpfile();
    std::FILE* down = std::tmpfile();
    KEKKAI(m, true, EndLog{up, down});
    Pass p{read_records(up), read_records(down)};
    std::fclose(up);
    std::fclose(down);
    return p;
}

// Shields number of the levee material that drives the flux through u-face (i, row): on this straight grid with a
// uniform flow the face factor is xi_x 0.6 (the xi metric times the cross-stream velocity ratio).
double driving_shields(const Model& m, int i) {
    const double fu = m.met.xi_x(5, row) * 0.6;
    return std::pow(std::abs(m.breach.qbr_up(i, row)) / (fu * alpha * std::sqrt(spec * constants::g * d * d * d)),
                    1.0 / beta) +
           tsc;
}

// A levee run up to cell `up_end`, a gap, and a levee run from cell `down_end` + 1 on (or, when `down_end` <
// `up_end`, one levee run between them whose gaps reach the grid's ends), with a percentage or fixed range: what
// each end's record shows and which cell's Shields number drives it (the largest in the window: the window's last
// cell when the Shields number grows downstream, its first when it falls).
TEST(BreachSearch, GapRangeWindowAndLastDistanceOfEachEnd) {
    struct End {
        double gap, range, distance;
        int iplus, rising_g, falling_g;
    };
    struct Case {
        const char* what;
        int up_end, down_end;  // the cells of the upstream-side and the downstream-side end
        int target, rate_j, rate_k;
        double range_j, range_k;
        End up, down;
    };
    const Case cases[] = {
        // gap 7..12 (60 m): 25 % = 15 m reaches u-face 8 (20 m from face 6); 40 % = 24 m reaches face 9 (30 m from
        // face 12); the downstream-side window 9..11 leaves out the gap cell 12 at the end
        {"percentage of the gap", 6, 12, 1, 25, 40, 0, 0, {60, 15, 20, 1, 8, 7}, {60, 24, 30, 2, 11, 9}},
        {"any non-zero tsTerget", 6, 12, 2, 25, 40, 0, 0, {60, 15, 20, 1, 8, 7}, {60, 24, 30, 2, 11, 9}},
        // fixed ranges: the gap is not measured; a range exactly at a face's distance ends the window there, one
        // beyond it by more than the tolerance (1e-4 m) takes the next face
        {"fixed ranges on faces", 6, 12, 0, 0, 0, 20.0, 30.0, {0, 20, 20, 1, 8, 7}, {0, 30, 30, 2, 11, 9}},
        {"fixed ranges within the tolerance", 6, 12, 0, 0, 0, 20.00005, 30.00009, {0, 20.00005, 20, 1, 8, 7},
         {0, 30.00009, 30, 2, 11, 9}},
        {"fixed ranges beyond the tolerance", 6, 12, 0, 0, 0, 20.0002, 30.0002, {0, 20.0002, 30, 2, 9, 7},
         {0, 30.0002, 40, 3, 11, 8}},
        {"a zero range", 6, 12, 0, 0, 0, 0.0, 0.0, {0, 0, 10, 0, 7, 7}, {0, 0, 10, 0, 11, 11}},
        // a range beyond the last face: no face ends the search, the window is the one cell next to the start
        // (the last distance is that of the last face tried: face 20 from face 6, face 1 from face 12)
        {"ranges beyond the grid", 6, 12, 0, 0, 0, 500, 500, {0, 500, 140, 0, 7, 7}, {0, 500, 110, 0, 11, 11}},
        // windows reaching the grid's ends keep only cells 2..nx-1: from face 16 a range of 35 m ends at face 20
        // (window 17..20, cell 20 left out); from face 4 a range of 25 m ends at face 1 (window 1..3, cell 1 out)
        {"windows clipped at the ends", 16, 4, 0, 0, 0, 35, 25, {0, 35, 40, 3, 19, 17}, {0, 25, 30, 2, 3, 2}},
        // in percentage mode a gap that runs to the grid's end has no length: the last range stays
        {"gaps to the ends keep the last range", 16, 4, 1, 50, 50, 35, 25, {0, 35, 40, 3, 19, 17}, {0, 25, 30, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool rising : {true, false}) {
            // two levee runs around the gap, or (clipped case) one run between the two ends
            std::vector<int> levee = cells(c.down_end + 1, c.up_end);
            if (c.down_end > c.up_end) {
                levee = cells(1, c.up_end);
                for (int i : cells(c.down_end + 1, 20)) levee.push_back(i);
            }
            Model m = search_reach(levee);
            m.cond.tsTerget = c.target;
            m.cond.tsRate_j = c.rate_j;
            m.cond.tsRate_k = c.rate_k;
            m.on = casefile::switches_of(m.cond);
            m.breach.drange_j = c.range_j;
            m.breach.drange_k = c.range_k;
            for (int i = 0; i <= 21; ++i)
                for (int j = 0; j <= 7; ++j) {
                    const double shields = rising ? 0.1 + 0.01 * i : 0.4 - 0.01 * i;
                    m.flow.tausta_t(i, j) = shields;
                }
            // ends of the grid: a much larger Shields number that a window must never reach
            m.flow.tausta_t(1, row) = m.flow.tausta_t(20, row) = 5.0;
            const Pass p = run_pass(m);
            ASSERT_EQ(p.upstream.size(), 1u);
            ASSERT_EQ(p.downstream.size(), 1u);
            for (const auto& [rec, want, at] :
                 {std::tuple{p.upstream[0], c.up, c.up_end}, std::tuple{p.downstream[0], c.down, c.down_end}}) {
                EXPECT_EQ(rec.i, at);
                EXPECT_EQ(rec.j, row);
                EXPECT_NEAR(rec.gap, want.gap, 5e-9);
                EXPECT_NEAR(rec.range, want.range, 5e-9);
                EXPECT_NEAR(rec.distance, want.distance, 5e-9);
                EXPECT_EQ(rec.iplus, want.iplus);
                const int g = rising ? want.rising_g : want.falling_g;
                EXPECT_NEAR(driving_shields(m, at), m.flow.tausta_t(g, row), 1e-12)
                    << (at == c.up_end ? "upstream" : "downstream") << " side, rising " << rising;
            }
        }
    }
}

// Two cells of a window share the largest Shields number: the later one drives the end, and its flow direction
// (the velocity ratios over it and the next cell) sets the face factor.
TEST(BreachSearch, TiesGoToTheLaterCell) {
    Model m = search_reach(cells(1, 6));
    for (int i : cells(13, 20)) m.attr.bank_cell(i, row) = 1;
    m.cond.tsTerget = 0;
    m.on = casefile::switches_of(m.cond);
    m.breach.drange_j = 30;  // window 7..9
    m.breach.drange_k = 30;  // window 9..11
    for (int i = 0; i <= 21; ++i) m.flow.tausta_t(i, row) = 0.2;
    for (int i : {7, 9, 11}) m.flow.tausta_t(i, row) = 0.4;
    for (int i = 0; i <= 21; ++i) {  // a cross-stream ratio of 0.2 i / (0.2 i + ...): different over every pair
        m.flow.uyc(i, row) = 0.05 * i;
        m.flow.vti(i, row) = std::hypot(0.8, 0.05 * i);
    }
    KEKKAI(m, false, {});
    const auto factor = [&](int g) {
        const double ry = (m.flow.uyc(g, row) + m.flow.uyc(g + 1, row)) / (m.flow.vti(g, row) + m.flow.vti(g + 1, row));
        return m.met.xi_x(g, row) * ry;
    };
    EXPECT_NEAR(m.breach.qbr_up(6, row), rate(0.4 - tsc) * factor(9), 1e-15);
    EXPECT_NEAR(m.breach.qbr_up(12, row), -rate(0.4 - tsc) * factor(11), 1e-15);
    EXPECT_NE(factor(9), factor(7));
}

// A parallelogram grid x = 10 i + 3 j, y = 2 j + 1.5 i: every cell has the same metrics, which follow from the
// four node-to-node vectors, (d xi/dx, d xi/dy, d eta/dx, d eta/dy) = inverse of [[x_xi, x_eta], [y_xi, y_eta]].
// A one-cell levee at (8, 3) under a flow whose direction changes from cell to cell: the end face carries
// qb (|xi_y rx| + |xi_x ry|) with the velocity ratios over the driving cell and the next one downstream, the
// side faces qb (|eta_x ry'| + |eta_y rx'|) with those over the driving cell and the next one across.
TEST(BreachSearch, LeveeEndFluxesPairEachMetricWithTheOtherVelocityRatio) {
    Model m = search_reach({});
    const int nx = m.grid.nx, ny = m.grid.ny, li = 8;
    const double x_xi = 10.0 * nx, x_et = 3.0 * ny, y_xi = 1.5 * nx, y_et = 2.0 * ny;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            m.grid.x(i, j) = 10.0 * i + 3.0 * j;
            m.grid.y(i, j) = 2.0 * j + 1.5 * i;
        }
    geometry::AVGEO(m);
    geometry::GCOEFS(m);
    const double jac = x_xi * y_et - x_et * y_xi;
    const double xi_x = y_et / jac, xi_y = -x_et / jac, et_x = -y_xi / jac, et_y = x_xi / jac;
    ASSERT_NEAR(m.met.xi_x(li, row), xi_x, 1e-15);
    ASSERT_NEAR(m.met.et_x(li, row), et_x, 1e-15);
    ASSERT_GT(std::abs(std::abs(xi_x) - std::abs(xi_y)), 0.2 * std::abs(xi_x));
    ASSERT_GT(std::abs(std::abs(et_x) - std::abs(et_y)), 0.2 * std::abs(et_y));

    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            const double ux = 0.9 + 0.03 * i + 0.02 * j, uy = 0.3 - 0.01 * i + 0.05 * j;
            m.flow.uxc(i, j) = ux;
            m.flow.uyc(i, j) = uy;
            m.flow.vti(i, j) = std::hypot(ux, uy);
            m.flow.tausta_t(i, j) = 0.3;
        }
    m.attr.bank_cell(li, row) = 1;
    m.cond.tsTerget = 0;
    m.on = casefile::switches_of(m.cond);
    m.breach.drange_j = m.breach.drange_k = 0.0;  // the windows are the single cells 9 and 6
    KEKKAI(m, false, {});

    const Flow& f = m.flow;
    const auto ratio = [&](const Field2D<double>& u, int i0, int j0, int i1, int j1) {
        return (u(i0, j0) + u(i1, j1)) / (f.vti(i0, j0) + f.vti(i1, j1));
    };
    const double qb = rate(0.3 - tsc);
    struct End { int g; double up, side; };
    // upstream-side end at 8 (window cell 9): out through u-face 8 and, the flow having both components
    // positive, through the lower side face (8, 2); downstream-side end at 7 (window cell 6): out through u-face 7
    // and the upper side face (8, 3)
    for (const End e : {End{9, m.breach.qbr_up(li, row), -m.breach.qbr_vp(li, row - 1)},
                        End{6, -m.breach.qbr_up(li - 1, row), m.breach.qbr_vp(li, row)}}) {
        SCOPED_TRACE(e.g);
        const double rx = ratio(f.uxc, e.g, row, e.g + 1, row), ry = ratio(f.uyc, e.g, row, e.g + 1, row);
        const double sx = ratio(f.uxc, e.g, row, e.g, row + 1), sy = ratio(f.uyc, e.g, row, e.g, row + 1);
        EXPECT_NEAR(e.up, qb * (std::abs(xi_y * rx) + std::abs(xi_x * ry)), 1e-12 * qb * std::abs(xi_x));
        EXPECT_NEAR(e.side, qb * (std::abs(et_x * sy) + std::abs(et_y * sx)), 1e-12 * qb * std::abs(et_y));
        // the other pairing would differ by more than a tenth
        EXPECT_GT(std::abs(e.up / (qb * (std::abs(xi_x * rx) + std::abs(xi_y * ry))) - 1.0), 0.1);
        EXPECT_GT(std::abs(e.side / (qb * (std::abs(et_x * sx) + std::abs(et_y * sy))) - 1.0), 0.1);
    }
    int nonzero = 0;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) nonzero += (m.breach.qbr_up(i, j) != 0.0) + (m.breach.qbr_vp(i, j) != 0.0);
    EXPECT_EQ(nonzero, 4);
}

}  // namespace
}  // namespace rivora::breach

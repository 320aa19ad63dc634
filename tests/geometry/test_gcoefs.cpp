// Grid metrics on grids whose geometry is known: uniform rectangles (plain and turned), circular bends
// (polar metrics, curvature terms and enclosed area), collapsed segments and the periodic ghost Jacobian.
// Keys: "jrep".
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/fixtures.hpp"
#include "geometry/gcoefs.hpp"
#include "support/polygon.hpp"
#include "casefile/switches.hpp"

namespace rivora {
namespace {

using geometry::GCOEFS;
using test::bend;
using test::rectangular;
using rivora::testing::boundary_area;

double total_area(const Model& m) {
    double a = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) a += m.met.area(i, j);
    return a;
}

struct Rect {
    int nx, ny;
    double dx, dy;
};

TEST(Gcoefs, UniformRectangleHasCartesianMetrics) {
    for (const Rect c : {Rect{4, 3, 2.0, 0.5}, Rect{5, 2, 0.25, 1.25}, Rect{7, 6, 1.0, 3.0}}) {
        SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny);
        Model m;
        rectangular(m, c.nx, c.ny, c.dx, c.dy, 0.0, 12.0, -3.0);
        GCOEFS(m);
        const Metrics& t = m.met;
        const double xi_x = 1.0 / (c.nx * c.dx), et_y = 1.0 / (c.ny * c.dy);
        for (int j = 1; j <= c.ny; ++j)
            for (int i = 1; i <= c.nx; ++i) {
                EXPECT_DOUBLE_EQ(t.xi_x(i, j), xi_x);
                EXPECT_DOUBLE_EQ(t.et_y(i, j), et_y);
                EXPECT_EQ(t.xi_y(i, j), 0.0);
                EXPECT_EQ(t.et_x(i, j), 0.0);
                EXPECT_DOUBLE_EQ(t.area(i, j), c.dx * c.dy);
                EXPECT_DOUBLE_EQ(t.sj(i, j), xi_x * et_y);
                EXPECT_EQ(t.cos_cell(i, j), 0.0);
            }
        for (int j = 0; j <= c.ny; ++j)
            for (int i = 0; i <= c.nx; ++i) {
                const geometry::InverseMetrics n = geometry::node_metrics_at(m.grid, i, j);
                EXPECT_DOUBLE_EQ(n.xi_x, xi_x);
                EXPECT_DOUBLE_EQ(n.et_y, et_y);
                EXPECT_EQ(n.xi_y, 0.0);
                EXPECT_EQ(n.et_x, 0.0);
                EXPECT_DOUBLE_EQ(n.sj, xi_x * et_y);
            }
        for (int j = 1; j <= c.ny; ++j)
            for (int i = 1; i <= c.nx - 1; ++i) {
                EXPECT_DOUBLE_EQ(t.alpha[0](i, j), xi_x * xi_x);
                EXPECT_EQ(t.alpha[1](i, j), 0.0);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(t.beta[k](i, j), 0.0) << "beta(" << k + 1 << ")";
                EXPECT_EQ(t.sin_up(i, j), 1.0);
                EXPECT_DOUBLE_EQ(t.ds_up(i, j), c.dx);
            }
        for (int j = 1; j <= c.ny - 1; ++j)
            for (int i = 1; i <= c.nx; ++i) {
                EXPECT_EQ(t.alpha[2](i, j), 0.0);
                EXPECT_DOUBLE_EQ(t.alpha[3](i, j), et_y * et_y);
                for (int k = 3; k < 6; ++k) EXPECT_EQ(t.beta[k](i, j), 0.0) << "beta(" << k + 1 << ")";
                EXPECT_DOUBLE_EQ(t.dn_vp(i, j), c.dy);
            }
        // segment lengths, their ratios, and the half spacings at the ends
        for (int j = 1; j <= c.ny; ++j) {
            EXPECT_DOUBLE_EQ(t.ds(1, j), c.dx);
            EXPECT_DOUBLE_EQ(t.xi_r(c.nx, j), m.grid.dxi / c.dx);
            EXPECT_DOUBLE_EQ(t.xi_r_up(0, j), m.grid.dxi / c.dx);
            EXPECT_DOUBLE_EQ(t.xi_r_up(c.nx, j), m.grid.dxi / c.dx);
            EXPECT_DOUBLE_EQ(t.ds_up(0, j), 0.5 * c.dx);
            EXPECT_DOUBLE_EQ(t.ds_up(c.nx, j), 0.5 * c.dx);
            EXPECT_DOUBLE_EQ(t.et_r(0, j), m.grid.det / c.dy);
        }
        for (int i = 1; i <= c.nx; ++i) {
            EXPECT_DOUBLE_EQ(t.et_r_vp(i, 0), m.grid.det / c.dy);
            EXPECT_DOUBLE_EQ(t.et_r_vp(i, c.ny), m.grid.det / c.dy);
            EXPECT_DOUBLE_EQ(t.dn_vp(i, 0), 0.5 * c.dy);
            EXPECT_DOUBLE_EQ(t.dn_vp(i, c.ny), 0.5 * c.dy);
        }
    }
}

// Turning the grid changes the Cartesian components but none of the invariants.
TEST(Gcoefs, TurnedRectangleKeepsInvariants) {
    for (double angle : {0.3, 2.0, -1.1}) {
        SCOPED_TRACE(angle);
        Model m;
        const int nx = 6, ny = 4;
        const double dx = 1.7, dy = 0.6;
        rectangular(m, nx, ny, dx, dy, angle, 250.0, -40.0);
        GCOEFS(m);
        const Metrics& t = m.met;
        const double gxi = 1.0 / (nx * dx), get = 1.0 / (ny * dy), tol = 1e-12;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                EXPECT_NEAR(t.area(i, j), dx * dy, tol * dx * dy);
                EXPECT_NEAR(std::hypot(t.xi_x(i, j), t.xi_y(i, j)), gxi, tol * gxi);
                EXPECT_NEAR(std::atan2(t.xi_y(i, j), t.xi_x(i, j)), angle, 1e-12);
                EXPECT_NEAR(t.cos_cell(i, j), 0.0, tol);
            }
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx - 1; ++i) {
                EXPECT_NEAR(t.alpha[0](i, j), gxi * gxi, tol * gxi * gxi);
                EXPECT_NEAR(t.alpha[1](i, j), 0.0, tol * gxi * get);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.beta[k](i, j), 0.0, 1e-9);
                EXPECT_NEAR(t.sin_up(i, j), 1.0, tol);
            }
        for (int j = 1; j <= ny - 1; ++j)
            for (int i = 1; i <= nx; ++i) {
                EXPECT_NEAR(t.alpha[2](i, j), 0.0, tol * gxi * get);
                EXPECT_NEAR(t.alpha[3](i, j), get * get, tol * get * get);
                for (int k = 3; k < 6; ++k) EXPECT_NEAR(t.beta[k](i, j), 0.0, 1e-9);
            }
    }
}

// On a polar grid (radius r = r0 + W eta, angle falling by T over xi) the metric tensor is diagonal,
// |grad xi| = 1/(r T), |grad eta| = 1/W, and the only curvature terms are the Christoffel symbols
// of xi-eta and xi-xi: beta(2) = 2 W / r at u-faces, beta(4) = -r T^2 / W at v-faces.
TEST(Gcoefs, BendHasPolarMetricsAndCurvatureTerms) {
    const int nx = 36, ny = 8;
    const double r0 = 40.0, width = 16.0, turn = std::numbers::pi / 2;
    Model m;
    bend(m, nx, ny, r0, width, turn);
    GCOEFS(m);
    const Metrics& t = m.met;
    const double rel = 2e-3;  // discretisation error of chords against arcs
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i) {
            const double r = r0 + width * (j - 0.5) / ny;
            SCOPED_TRACE(::testing::Message() << "u-face " << i << "," << j);
            EXPECT_NEAR(t.alpha[0](i, j), 1.0 / (r * r * turn * turn), rel / (r * r * turn * turn));
            EXPECT_NEAR(t.alpha[1](i, j), 0.0, 1e-12);
            EXPECT_NEAR(t.beta[0](i, j), 0.0, 1e-9);
            EXPECT_NEAR(t.beta[1](i, j), 2.0 * width / r, rel * 2.0 * width / r);
            EXPECT_NEAR(t.beta[2](i, j), 0.0, 1e-9);
            EXPECT_NEAR(t.sin_up(i, j), 1.0, 1e-12);
        }
    for (int j = 1; j <= ny - 1; ++j)
        for (int i = 1; i <= nx; ++i) {
            const double r = r0 + width * j / ny;
            SCOPED_TRACE(::testing::Message() << "v-face " << i << "," << j);
            EXPECT_NEAR(t.alpha[2](i, j), 0.0, 1e-12);
            EXPECT_NEAR(t.alpha[3](i, j), 1.0 / (width * width), rel / (width * width));
            EXPECT_NEAR(t.beta[3](i, j), -r * turn * turn / width, rel * r * turn * turn / width);
            EXPECT_NEAR(t.beta[4](i, j), 0.0, 1e-9);
            EXPECT_NEAR(t.beta[5](i, j), 0.0, 1e-9);
        }
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) EXPECT_NEAR(t.cos_cell(i, j), 0.0, 1e-12);
}

// Cell areas tile the region inside the boundary exactly, and every cell and node keeps the grid's
// orientation (positive Jacobian), on a clean bend and on one with its interior nodes moved.
TEST(Gcoefs, BendAreasAddUpToEnclosedAreaAndJacobianIsPositive) {
    for (double amp : {0.0, 0.2}) {
        SCOPED_TRACE(amp);
        Model m;
        bend(m, 30, 10, 25.0, 12.0, 2.5);
        test::jiggle(m, amp);
        GCOEFS(m);
        const double enclosed = boundary_area(m.grid);
        EXPECT_NEAR(total_area(m), enclosed, 1e-12 * enclosed);
        for (int j = 0; j <= m.grid.ny + 1; ++j)
            for (int i = 0; i <= m.grid.nx + 1; ++i) EXPECT_GT(m.met.sj(i, j), 0.0) << i << "," << j;
        for (int j = 0; j <= m.grid.ny; ++j)
            for (int i = 0; i <= m.grid.nx; ++i) EXPECT_GT(geometry::node_metrics_at(m.grid, i, j).sj, 0.0) << i << "," << j;
    }
}

// Two coincident nodes: the segment between them counts as 0.001 m, nothing becomes infinite, and the
// collapsed u-face has no angle to the line of its cell centres.
TEST(Gcoefs, CoincidentNodesGiveShortestSegmentAndFiniteMetrics) {
    Model m;
    rectangular(m, 4, 3, 2.0, 1.0);
    m.grid.x(2, 0) = m.grid.x(1, 0);  // bank segment: cell (2, 1) becomes a triangle
    m.grid.y(2, 2) = m.grid.y(2, 1);  // interior u-face (2, 2): cells (2, 2) and (3, 2) become triangles
    GCOEFS(m);
    EXPECT_EQ(m.met.ds(2, 0), 0.001);
    EXPECT_EQ(m.met.dn(2, 2), 0.001);
    EXPECT_DOUBLE_EQ(m.met.xi_r(2, 0), m.grid.dxi / 0.001);
    EXPECT_DOUBLE_EQ(m.met.et_r(2, 2), m.grid.det / 0.001);
    EXPECT_EQ(m.met.sin_up(2, 2), 0.0);
    for (Field2D<double>* f : m.met.fields())
        for (std::size_t k = 0; k < f->size(); ++k) ASSERT_TRUE(std::isfinite(f->data()[k]));
    for (const auto* coefs : {&m.met.alpha[0], &m.met.alpha[1], &m.met.alpha[2], &m.met.alpha[3], &m.met.beta[0],
                              &m.met.beta[1], &m.met.beta[2], &m.met.beta[3], &m.met.beta[4], &m.met.beta[5]})
        for (std::size_t k = 0; k < coefs->size(); ++k) ASSERT_TRUE(std::isfinite(coefs->data()[k]));
    EXPECT_NEAR(total_area(m), boundary_area(m.grid), 1e-12);
}

// Ghost Jacobian: periodic columns with "jrep" = 1, the neighbouring cell otherwise; rows copy the
// neighbouring row. The grid spacing grows downstream so that every column differs.
TEST(Gcoefs, GhostJacobianFollowsPeriodicOption) {
    struct Case {
        int jrep, from_left, from_right;  // source columns of sj(0, j) and sj(nx+1, j)
    };
    const int nx = 9, ny = 3;
    for (const Case c : {Case{1, nx - 3, 4}, Case{0, 1, nx}}) {
        SCOPED_TRACE(c.jrep);
        Model m;
        rectangular(m, nx, ny, 1.0, 1.0);
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = i * (1.0 + 0.1 * i);
        m.cond.jrep = c.jrep;
        m.on = casefile::switches_of(m.cond);
        GCOEFS(m);
        const auto& sj = m.met.sj;
        for (int j = 1; j <= ny; ++j) {
            EXPECT_EQ(sj(0, j), sj(c.from_left, j));
            EXPECT_EQ(sj(nx + 1, j), sj(c.from_right, j));
        }
        for (int i = 0; i <= nx + 1; ++i) {
            EXPECT_EQ(sj(i, 0), sj(i, 1));
            EXPECT_EQ(sj(i, ny + 1), sj(i, ny));
        }
        EXPECT_NE(sj(1, 1), sj(nx - 3, 1));
    }
}

// Grids one cell wide or too short for periodic copies keep every stencil inside the arrays: one-sided
// curvature differences become 0 and the ghost Jacobian copies the neighbouring cell.
TEST(Gcoefs, NarrowAndShortGridsStayInsideTheirArrays) {
    struct Case {
        int nx, ny, jrep;
    };
    for (const Case c : {Case{1, 1, 0}, Case{2, 1, 1}, Case{1, 3, 0}, Case{3, 1, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny << " jrep " << c.jrep);
        Model m;
        rectangular(m, c.nx, c.ny, 2.0, 0.5);
        m.cond.jrep = c.jrep;
        m.on = casefile::switches_of(m.cond);
        GCOEFS(m);
        for (int j = 1; j <= c.ny; ++j) {
            EXPECT_EQ(m.met.sj(0, j), m.met.sj(1, j));
            EXPECT_EQ(m.met.sj(c.nx + 1, j), m.met.sj(c.nx, j));
            for (int i = 1; i <= c.nx; ++i) EXPECT_DOUBLE_EQ(m.met.area(i, j), 1.0);
        }
        for (const Field2D<double>& b : m.met.beta)
            for (std::size_t k = 0; k < b.size(); ++k) EXPECT_EQ(b.data()[k], 0.0);
    }
}

// A grid whose node lines lie at the positions `along` (i) and `across` (j): straight and turned by `angle`, or
// bent round the origin with `across` as radii and `along` as arc lengths on the radius `across`[0].
void lines(Model& m, const std::vector<double>& along, const std::vector<double>& across, double angle, bool bent) {
    test::size_model(m, int(along.size()) - 1, int(across.size()) - 1);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int j = 0; j <= m.grid.ny; ++j)
        for (int i = 0; i <= m.grid.nx; ++i) {
            const double a = along[i], b = across[j];
            m.grid.x(i, j) = bent ? b * std::cos(a / across[0]) : c * a - s * b;
            m.grid.y(i, j) = bent ? b * std::sin(a / across[0]) : s * a + c * b;
        }
}

std::vector<double> positions(std::initializer_list<double> lengths) {
    std::vector<double> p{10.0};
    for (double l : lengths) p.push_back(p.back() + l);
    return p;
}

// A uniform flow crossing an abrupt jump in cell length keeps its speed. Where neighbouring cells differ more than
// 2 times, the curvature term of the jump face and of the faces beside it returns exactly what the upwind
// transport of the contravariant velocity takes from it, whichever way the flow crosses (the coefficient for
// flow towards the higher index in beta, towards the lower one in beta_back). The cell form of the terms, kept
// where neighbours differ at most 2 times, puts (r^2 - 1)/(2r) per spacing on the jump face for a ratio r and
// nothing beside it, the same for both directions. Rows or columns of 2 m and 10 m cells (a ratio of 5), on
// straight grids turned by 0.4 rad and on a bend whose rows widen outwards; rows of 2 m and 4 m.
TEST(Gcoefs, UniformFlowAcrossAnAbruptJumpKeepsItsSpeed) {
    struct Case {
        const char* name;
        bool across_j, bent;
        double a, b;  // cell lengths before and after the jump
    };
    const Case cases[] = {{"rows, straight", true, false, 2.0, 10.0}, {"rows, narrowing", true, false, 10.0, 2.0},
                          {"columns, straight", false, false, 2.0, 10.0}, {"rows, bend", true, true, 2.0, 10.0},
                          {"rows, ratio 2", true, false, 2.0, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        const std::vector<double> jumping = positions({c.a, c.a, c.a, c.b, c.b, c.b}), even = positions({3, 3, 3, 3});
        if (c.across_j)
            lines(m, even, jumping, 0.4, c.bent);
        else
            lines(m, jumping, even, 0.4, c.bent);
        GCOEFS(m);
        const Metrics& t = m.met;
        const double r = c.b / c.a, spacing = 1.0 / 6.0;
        const bool abrupt = std::max(r, 1.0 / r) > geometry::safe_cell_jump;
        const int jump = 3;  // the face on the jump: between cells 3 and 4
        for (int l = 1; l <= 4; ++l)
            for (int k = jump - 1; k <= jump + 1; ++k) {
                SCOPED_TRACE(::testing::Message() << "face " << k << ", line " << l);
                const int i = c.across_j ? l : k, j = c.across_j ? k : l;
                // contravariant velocity of 1 m/s along the grid line that crosses the faces
                const auto vel = [&](int n) {
                    return c.across_j ? std::hypot(t.et_x_vp(i, n), t.et_y_vp(i, n))
                                      : std::hypot(t.xi_x_up(n, j), t.xi_y_up(n, j));
                };
                const double forward = c.across_j ? t.beta[5](i, j) : t.beta[0](i, j);
                const double back = t.beta_back[c.across_j ? 1 : 0](i, j);
                EXPECT_NEAR(c.across_j ? t.beta[4](i, j) : t.beta[1](i, j), 0.0, 1e-9);  // no turning
                if (!abrupt) {
                    EXPECT_NEAR(forward, k == jump ? (r * r - 1.0) / (2.0 * r) / spacing : 0.0, 1e-9 / spacing);
                    EXPECT_EQ(back, forward);
                    continue;
                }
                for (double sign : {1.0, -1.0}) {
                    const double v = sign * vel(k), upstream = sign * vel(k - int(sign));
                    const double transport = -v * (v - upstream) / (sign * spacing);
                    EXPECT_NEAR(-(sign > 0 ? forward : back) * v * v, -transport, 1e-9 * std::abs(v * v) / spacing)
                        << "flow sign " << sign;
                }
                if (k == jump) {
                    EXPECT_NEAR(forward, (r - 1.0) / (r + 1.0) / spacing, 1e-9 / spacing);
                    EXPECT_NEAR(back, forward, 1e-9 / spacing);
                }
            }
    }
}

}  // namespace
}  // namespace rivora

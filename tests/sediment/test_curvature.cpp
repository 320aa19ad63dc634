// Streamline curvature on rectangular and bend grids built in code (metrics by GCOEFS).
// Uses the key "jrep" as set in each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "support/fixtures.hpp"
#include "geometry/gcoefs.hpp"
#include "sediment/curvature.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::sediment {
namespace {

struct Point { double x, y; };

// Centre of cell (i, j): the mean of its four corner nodes.
Point centre(const Model& m, int i, int j) {
    const Grid& g = m.grid;
    return {0.25 * (g.x(i - 1, j - 1) + g.x(i, j - 1) + g.x(i - 1, j) + g.x(i, j)),
            0.25 * (g.y(i - 1, j - 1) + g.y(i, j - 1) + g.y(i - 1, j) + g.y(i, j))};
}

// A bend turning counter-clockwise by `turn` around the origin, j = 1 on the outer (right) bank.
void ccw_bend(Model& m, int nx, int ny, double r_outer, double width, double turn) {
    test::size_model(m, nx, ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double r = r_outer - width * j / ny, th = -turn / 2 + turn * i / nx;
            m.grid.x(i, j) = r * std::cos(th);
            m.grid.y(i, j) = r * std::sin(th);
        }
}

// Cell velocities of the field (ux, uy)(x, y) and the contravariant up = xi_x ux + xi_y uy.
template <class F>
void set_flow(Model& m, F field) {
    Flow& f = m.flow;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) {
            const Point p = centre(m, i, j);
            const Point v = field(p.x, p.y);
            f.uxc(i, j) = v.x, f.uyc(i, j) = v.y;
            f.up(i, j) = m.met.xi_x(i, j) * v.x + m.met.xi_y(i, j) * v.y;
        }
}

void curvcal(Model& m) { CURVCAL(setting(m), m.flow.uxc, m.flow.uyc, m.flow.up, m.sed.curv); }

// Circular streamlines around the origin, counter-clockwise for w > 0: speed w r (solid body) or w / r (free
// vortex). Curvature 1/r, positive turning left, within 0.3 % of every cell on 24 x 8 cells over a quarter turn
// (measured 0.11 %, the end columns and rows with their one-sided differences included).
TEST(Curvature, CircularStreamlinesHaveCurvatureOneOverRadiusSignedByTheTurn) {
    struct Case { const char* name; bool ccw; bool free_vortex; };
    const Case cases[] = {{"left turn, solid body", true, false},   {"left turn, free vortex", true, true},
                          {"right turn, solid body", false, false}, {"right turn, free vortex", false, true}};
    const int nx = 24, ny = 8;
    for (const auto& c : cases) {
        Model m;
        if (c.ccw)
            ccw_bend(m, nx, ny, 40.0, 16.0, std::numbers::pi / 2);
        else
            test::bend(m, nx, ny, 24.0, 16.0, std::numbers::pi / 2);
        geometry::GCOEFS(m);
        const double w = c.ccw ? 0.05 : -0.05;
        set_flow(m, [&](double x, double y) {
            const double r2 = x * x + y * y, k = c.free_vortex ? w * 900.0 / r2 : w;
            return Point{-k * y, k * x};
        });
        curvcal(m);
        double worst = 0;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const Point p = centre(m, i, j);
                const double exact = (c.ccw ? 1.0 : -1.0) / std::hypot(p.x, p.y);
                worst = std::max(worst, std::abs(m.sed.curv(i, j) / exact - 1.0));
            }
        EXPECT_LT(worst, 0.003) << c.name;
        std::printf("%s: largest relative error of the curvature %.2e\n", c.name, worst);
    }
}

// Straight uniform flow has none; flow against xi, or too slow to have a direction, gets none.
TEST(Curvature, NoneForStraightFlowFlowAgainstTheGridOrStillWater) {
    struct Case { const char* name; double speed, angle; };
    const Case cases[] = {{"straight, oblique", 0.8, 0.4}, {"against xi", 0.8, std::numbers::pi},
                          {"still", 0.9e-5, 0.0}};
    for (const auto& c : cases) {
        Model m;
        test::rectangular(m, 6, 4, 2.0, 1.5, 0.3);
        test::jiggle(m, 0.2);
        geometry::GCOEFS(m);
        const double a = 0.3 + c.angle;  // along the turned grid, plus the case's angle
        set_flow(m, [&](double, double) { return Point{c.speed * std::cos(a), c.speed * std::sin(a)}; });
        // the still and reversed cases on a circular field as well, so that only the guard can give 0
        if (c.angle != 0.4)
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 6; ++i) m.flow.uyc(i, j) += 1e-3 * c.speed * i * i;
        curvcal(m);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 6; ++i) {
                if (c.angle == 0.4)
                    EXPECT_NEAR(m.sed.curv(i, j), 0.0, 1e-15) << c.name << " " << i << "," << j;
                else
                    EXPECT_EQ(m.sed.curv(i, j), 0.0) << c.name << " " << i << "," << j;
            }
    }
}

// Rows are shared out among the threads and each cell writes only itself: 1 and 2 threads give the same
// bits; with "jrep" = 1 the end columns repeat the interior ones.
TEST(Curvature, SameBitsForOneAndTwoThreadsAndPeriodicEnds) {
    Model m;
    test::bend(m, 20, 7, 24.0, 16.0, 1.2);
    test::jiggle(m, 0.15);
    m.cond.jrep = 1;
    m.on = casefile::switches_of(m.cond);
    geometry::GCOEFS(m);
    set_flow(m, [](double x, double y) {
        const double k = -45.0 / (x * x + y * y);
        return Point{-k * y + 0.01 * x, k * x};
    });
    const auto run = [&] {
        m.sed.curv.fill(0.0);
        curvcal(m);
        return m.sed.curv;
    };
    const Field2D<double> one = testing::with_threads(1, run), two = testing::with_threads(2, run);
    const int nx = m.grid.nx;
    for (int j = 0; j <= m.grid.ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i)
            ASSERT_EQ(std::memcmp(&one(i, j), &two(i, j), sizeof(double)), 0) << i << "," << j;
    for (int j = 1; j <= m.grid.ny; ++j) {
        EXPECT_EQ(one(0, j), one(nx - 3, j));
        EXPECT_EQ(one(1, j), one(nx - 2, j));
        EXPECT_EQ(one(nx - 1, j), one(2, j));
        EXPECT_EQ(one(nx, j), one(3, j));
        EXPECT_NE(one(3, j), 0.0);
    }
}

}  // namespace
}  // namespace rivora::sediment

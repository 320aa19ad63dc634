// Tests of the flow-variable conversions on small rectangular grids built in code.
// The metric fields are filled directly with the values of a uniform rectangular grid of cells dx x dy.
// Uses the keys "jrep", "spec", "diam_t" and "j_mix" as set in each fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/model.hpp"
#include "hydro/flowvars.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::hydro {
namespace {

constexpr double hmin = 0.01;

// A model of nx x ny cells of dx x dy with x along i and y along j, depth 1 m, hmin 0.01 m.
Model rectangle(int nx, int ny, double dx, double dy) {
    Model m;
    m.allocate(nx, ny);
    m.grid.dxi = 1.0 / nx;
    m.grid.det = 1.0 / ny;
    m.ref.hmin = hmin;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m.grid.x(i, j) = i * dx, m.grid.y(i, j) = j * dy;
    const double xi_x = m.grid.dxi / dx, et_y = m.grid.det / dy;
    Metrics& g = m.met;
    for (auto* f : {&g.xi_x, &g.xi_r, &g.xi_r_up}) f->fill(xi_x);  // the node metrics come from x and y
    for (auto* f : {&g.et_y, &g.et_r, &g.et_r_vp}) f->fill(et_y);
    g.sj.fill(xi_x * et_y);
    m.flow.hs.fill(1.0);
    return m;
}

// Contravariant face velocities of the Cartesian field (ux, uy)(x, y) on the rectangle.
void set_faces(Model& m, double dx, double dy, const std::function<double(double, double)>& fx,
               const std::function<double(double, double)>& fy) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 1; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m.flow.u(i, j) = m.met.xi_x(1, 1) * fx(i * dx, (j - 0.5) * dy);
    for (int j = 0; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) m.flow.v(i, j) = m.met.et_y(1, 1) * fy((i - 0.5) * dx, j * dy);
}

// The node fields an output forms: velocities, vorticity, depth.
struct NodeFields {
    Field2D<double> ux, uy, vort, hs;
    explicit NodeFields(const Model& m)
        : ux(m.grid.nx, m.grid.ny), uy(m.grid.nx, m.grid.ny), vort(m.grid.nx, m.grid.ny), hs(m.grid.nx, m.grid.ny) {}
};

NodeFields convert(Model& m) {
    Flow& f = m.flow;
    cell_velocities(m, f);
    NodeFields n(m);
    UXXYYCAL(m, f.u, f.v, n.ux, n.uy);
    VOLTEXCAL(m, f.u, f.v, n.vort);
    return n;
}

TEST(FlowVars, UniformFlowGivesUniformVelocitiesAndNoVorticity) {
    const double dx = 2.0, dy = 1.5, U = 0.7, V = -0.3;
    Model m = rectangle(5, 4, dx, dy);
    set_faces(m, dx, dy, [&](double, double) { return U; }, [&](double, double) { return V; });
    m.flow.hs(3, 2) = hmin;  // at the minimum depth exactly: counts as dry
    const NodeFields n = convert(m);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) {
            const bool dry = i == 3 && j == 2;
            EXPECT_NEAR(m.flow.uxc(i, j), dry ? 0.0 : U, 1e-12) << i << "," << j;
            EXPECT_NEAR(m.flow.uyc(i, j), dry ? 0.0 : V, 1e-12) << i << "," << j;
        }
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 5; ++i) {
            EXPECT_NEAR(n.ux(i, j), U, 1e-12) << i << "," << j;
            EXPECT_NEAR(n.uy(i, j), V, 1e-12) << i << "," << j;
            EXPECT_NEAR(n.vort(i, j), 0.0, 1e-12) << i << "," << j;
        }
}

TEST(FlowVars, SolidBodyRotationHasVorticityTwiceTheRate) {
    const double dx = 2.0, dy = 1.5, w = 0.2, xc = 6.0, yc = 3.0;
    const int nx = 6, ny = 5;
    Model m = rectangle(nx, ny, dx, dy);
    auto vx = [&](double, double y) { return -w * (y - yc); };
    auto vy = [&](double x, double) { return w * (x - xc); };
    set_faces(m, dx, dy, vx, vy);
    const NodeFields n = convert(m);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) EXPECT_NEAR(n.vort(i, j), 2 * w, 1e-12) << i << "," << j;
    for (int j = 1; j <= ny; ++j)  // cell centres
        for (int i = 1; i <= nx; ++i) {
            const double x = (i - 0.5) * dx, y = (j - 0.5) * dy;
            EXPECT_NEAR(m.flow.uxc(i, j), vx(x, y), 1e-12);
            EXPECT_NEAR(m.flow.uyc(i, j), vy(x, y), 1e-12);
        }
    for (int j = 1; j < ny; ++j)  // interior nodes
        for (int i = 1; i < nx; ++i) {
            EXPECT_NEAR(n.ux(i, j), vx(i * dx, j * dy), 1e-12);
            EXPECT_NEAR(n.uy(i, j), vy(i * dx, j * dy), 1e-12);
        }
}

// Shear flow uy = w x^2: vorticity 2 w x inside; the end columns copy inner or periodic columns.
TEST(FlowVars, VorticityEndColumns) {
    const double dx = 1.0, dy = 1.0, w = 0.1;
    const int nx = 8, ny = 3;
    struct Case {
        int jrep;
        int from0, from1, from_nx1, from_nx;  // columns that columns 0, 1, nx-1, nx take
    };
    for (const Case& c : {Case{0, 1, 1, nx - 1, nx - 1}, Case{1, nx - 3, nx - 2, 2, 3}}) {
        Model m = rectangle(nx, ny, dx, dy);
        m.cond.jrep = c.jrep;
        m.on = casefile::switches_of(m.cond);
        set_faces(m, dx, dy, [](double, double) { return 0.0; }, [&](double x, double) { return w * x * x; });
        Field2D<double> vort(nx, ny);
        VOLTEXCAL(m, m.flow.u, m.flow.v, vort);
        for (int j = 0; j <= ny; ++j) {
            for (int i = 2; i <= nx - 2; ++i) EXPECT_NEAR(vort(i, j), 2 * w * i * dx, 1e-12);
            EXPECT_NEAR(vort(0, j), 2 * w * c.from0 * dx, 1e-12) << "jrep " << c.jrep;
            EXPECT_NEAR(vort(1, j), 2 * w * c.from1 * dx, 1e-12) << "jrep " << c.jrep;
            EXPECT_NEAR(vort(nx - 1, j), 2 * w * c.from_nx1 * dx, 1e-12) << "jrep " << c.jrep;
            EXPECT_NEAR(vort(nx, j), 2 * w * c.from_nx * dx, 1e-12) << "jrep " << c.jrep;
        }
    }
}

TEST(FlowVars, FlatPoolKeepsAFlatSurfaceAtNodes) {
    const int nx = 4, ny = 3;
    const double level = 2.0;
    Model m = rectangle(nx, ny, 1.0, 1.0);
    Field2D<double>& eta = m.bed.eta;
    Field2D<double>& hs = m.flow.hs;
    eta.fill(1e9);  // ghost cells must not enter the node means
    hs.fill(1e9);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) eta(i, j) = 0.1 * i + 0.05 * j * j, hs(i, j) = level - eta(i, j);
    Field2D<double> hn(nx, ny);
    HSXXCAL(eta, m.grid.eta_node, hs, hn);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) EXPECT_NEAR(m.grid.eta_node(i, j) + hn(i, j), level, 1e-12) << i << "," << j;
    EXPECT_EQ(hn(0, 0), hs(1, 1));
    EXPECT_EQ(hn(nx, 0), hs(nx, 1));
    EXPECT_EQ(hn(0, ny), hs(1, ny));
    EXPECT_EQ(hn(nx, ny), hs(nx, ny));
    EXPECT_DOUBLE_EQ(hn(0, 1), 0.5 * (hs(1, 1) + hs(1, 2)));
    EXPECT_DOUBLE_EQ(hn(2, ny), 0.5 * (hs(2, ny) + hs(3, ny)));
    EXPECT_DOUBLE_EQ(hn(2, 1), 0.25 * (hs(2, 1) + hs(3, 1) + hs(2, 2) + hs(3, 2)));
}

// One cell, n = 0.02, d = 1 mm (4 mm mean diameter of a graded bed), levee grain 2 mm, spec 1.65.
// Wet case by hand: speed 1, depth 8 so depth^(1/3) = 2: cf = 0.02^2 * 9.8 / 2 = 0.00196 = tau/rho.
TEST(FlowVars, ManningBedShearOfOneCell) {
    struct Case {
        const char* name;
        double uxc, uyc, hs;
        int j_mix;
        double vti, cf, usta, tausta, tausta_t, re;
    };
    const double kept_cf = -1, kept_re = -2;  // values a still or dry cell must keep
    const double ust = std::sqrt(0.00196);
    const double sg = 1.65 * 9.8;  // spec * g
    const Case cases[] = {
        {"wet", 0.6, 0.8, 8.0, 0, 1.0, 0.00196, ust, 0.00196 / (sg * 0.001), 0.00196 / (sg * 0.002), 8e6},
        {"graded bed", 0.6, 0.8, 8.0, 1, 1.0, 0.00196, ust, 0.00196 / (sg * 0.004), 0.00196 / (sg * 0.002), 8e6},
        {"still", 0.0, 0.0, 1.0, 0, 0.0, kept_cf, 0, 0, 0, kept_re},
        {"below hmin", 0.6, 0.8, 0.5 * hmin, 0, 1.0, kept_cf, 0, 0, 0, kept_re},
    };
    for (const Case& c : cases) {
        Model m = rectangle(1, 1, 1.0, 1.0);
        m.cond.spec = 1.65;
        m.sed.levee_material.diam = 0.002;
        m.cond.j_mix = c.j_mix;
        m.cond.j_qbs = m.cond.j_qbqs = 1;  // bedload: the speed and the levee-grain number are stored too
        m.on = casefile::switches_of(m.cond);
        m.sed.diam_cell(1, 1) = 0.001;
        m.mix.dm_cell(1, 1) = 0.004;
        m.attr.sn(1, 1) = 0.02;
        Flow& f = m.flow;
        f.uxc(1, 1) = c.uxc, f.uyc(1, 1) = c.uyc, f.hs(1, 1) = c.hs;
        f.cf(1, 1) = kept_cf, f.re(1, 1) = kept_re;
        TAUSTACAL(m, constants::nu);
        const auto near = [](double got, double want) { return std::abs(got - want) <= 1e-6 * std::abs(want); };
        EXPECT_PRED2(near, f.vti(1, 1), c.vti) << c.name;
        EXPECT_PRED2(near, f.cf(1, 1), c.cf) << c.name;
        EXPECT_PRED2(near, f.usta(1, 1), c.usta) << c.name;
        EXPECT_PRED2(near, f.tausta(1, 1), c.tausta) << c.name;
        EXPECT_PRED2(near, f.tausta_t(1, 1), c.tausta_t) << c.name;
        EXPECT_PRED2(near, f.re(1, 1), c.re) << c.name;
    }
}

TEST(FlowVars, ResultsDoNotDependOnThreadCount) {
    const int nx = 9, ny = 7;
    auto run = [&](int threads) {
        Model m = rectangle(nx, ny, 1.3, 0.9);
        m.cond.spec = 1.65;
        m.sed.levee_material.diam = 0.002;
        m.sed.diam_cell.fill(0.001);
        m.attr.sn.fill(0.025);
        set_faces(m, 1.3, 0.9, [](double x, double y) { return 0.5 + 0.1 * std::sin(x) * y; },
                  [](double x, double y) { return 0.2 * std::cos(y) - 0.05 * x; });
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) m.flow.hs(i, j) = (i + j) % 5 == 0 ? 0.5 * hmin : 0.3 + 0.01 * i * j;
        rivora::testing::ThreadCount count(threads);
        NodeFields n = convert(m);
        HSXXCAL(m.flow.hs, m.grid.eta_node, m.flow.hs, n.hs);
        TAUSTACAL(m, constants::nu);
        return std::pair{m, n};
    };
    const auto [a, na] = run(1);
    const auto [b, nb] = run(2);
    const Flow &fa = a.flow, &fb = b.flow;
    for (auto f : {&Flow::up, &Flow::vp, &Flow::uxc, &Flow::uyc, &Flow::vti, &Flow::cf, &Flow::usta, &Flow::tausta,
                   &Flow::tausta_t, &Flow::re})
        EXPECT_TRUE(fa.*f == fb.*f);
    for (auto f : {&NodeFields::ux, &NodeFields::uy, &NodeFields::vort, &NodeFields::hs}) EXPECT_TRUE(na.*f == nb.*f);
}

}  // namespace
}  // namespace rivora::hydro

// Tests of the advection schemes on small rectangular grids with real metrics: uniform and linear fields,
// the upwind stencil, a translating bump, the derivative updates, periodic copies, scalar eddy diffusion
// and thread-count independence. Uses the key "dt" and the cell flags as set in each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/box.hpp"
#include "core/model.hpp"
#include "support/fixtures.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/advection.hpp"
#include "hydro/scalar_diffusion.hpp"
#include "support/threads.hpp"

namespace rivora::hydro {
namespace {

// nx x ny cells of dx x dy metres with their metrics, 1 m deep everywhere, time step dt.
Model channel(int nx, int ny, double dt, double dx = 1.0, double dy = 1.0) {
    Model m;
    test::rectangular(m, nx, ny, dx, dy);
    geometry::GCOEFS(m);
    m.cond.dt = dt;
    m.ref.hmin = 0.01;
    m.flow.hs.fill(1.0);
    return m;
}

enum class Pos { u_face, v_face, cell };
enum class Scheme { cip, upwind };

std::string name(Pos p) { return p == Pos::u_face ? "u-face" : p == Pos::v_face ? "v-face" : "cell"; }
std::string name(Scheme s) { return s == Scheme::cip ? "cip" : "upwind"; }

// The advected field of a position with its start-of-step copy and derivative fields.
struct Target {
    Field2D<double>&f, &f0, &fx, &fy;
};

Target target(Model& m, Pos p) {
    switch (p) {
        case Pos::u_face: return {m.flow.u, m.flow.u_old, m.adv.gux, m.adv.guy};
        case Pos::v_face: return {m.flow.v, m.flow.v_old, m.adv.gvx, m.adv.gvy};
        default: return {m.sed.c, m.sed.c_old, m.adv.gcx, m.adv.gcy};
    }
}

// Computational coordinates of point (i, j) of a position.
double xi_at(const Model& m, Pos p, int i) { return (p == Pos::u_face ? i : i - 0.5) * m.grid.dxi; }
double eta_at(const Model& m, Pos p, int j) { return (p == Pos::v_face ? j : j - 0.5) * m.grid.det; }

// Points each routine updates.
Box updated(const Model& m, Pos p) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (p == Pos::u_face) return {1, nx - 1, 1, ny};
    if (p == Pos::v_face) return {1, nx, 1, ny - 1};
    return {1, nx, 1, ny};
}

void advect(Model& m, Pos p, Scheme s) {
    Target t = target(m, p);
    if (s == Scheme::cip) {
        if (p == Pos::u_face) CIP_U(m, t.f, t.fx, t.fy);
        if (p == Pos::v_face) CIP_V(m, t.f, t.fx, t.fy);
        if (p == Pos::cell) CIP_C(m, t.f, t.f0, t.fx, t.fy);
    } else {
        if (p == Pos::u_face) UPW_U(m, t.f, t.fx, t.fy);
        if (p == Pos::v_face) UPW_V(m, t.f, t.fx, t.fy);
        if (p == Pos::cell) UPW_C(m, t.f, t.fx, t.fy);
    }
}

template <class F>
void set_all(Field2D<double>& f, F value) {
    for (int j = 0; j <= f.ny() + 1; ++j)
        for (int i = 0; i <= f.nx() + 1; ++i) f(i, j) = value(i, j);
}

// Start-of-step velocities varying from point to point, and a moving grid.
void varied_velocities(Model& m) {
    set_all(m.flow.u_old, [](int i, int j) { return 0.3 + 0.1 * std::sin(i + 2.0 * j); });
    set_all(m.flow.v_old, [](int i, int j) { return -0.2 + 0.1 * std::cos(2.0 * i - j); });
    set_all(m.grid.etmove, [](int i, int j) { return 0.02 * std::sin(1.0 * i * j); });
}

void uniform_velocities(Model& m, double u, double v, double etmove = 0.0) {
    m.flow.u_old.fill(u);
    m.flow.v_old.fill(v);
    m.grid.etmove.fill(etmove);
}

constexpr Pos positions[] = {Pos::u_face, Pos::v_face, Pos::cell};

TEST(Advection, UniformFieldIsUnchangedByBothSchemes) {
    for (Pos p : positions)
        for (Scheme s : {Scheme::cip, Scheme::upwind}) {
            SCOPED_TRACE(name(p) + " " + name(s));
            Model m = channel(6, 5, 0.2);
            varied_velocities(m);
            Target t = target(m, p);
            t.f.fill(0.25);
            t.f0.fill(0.25);  // for faces the advecting component itself: uniform too
            const Field2D<double> f = t.f, fx = t.fx, fy = t.fy;
            advect(m, p, s);
            EXPECT_EQ(t.f, f);
            EXPECT_EQ(t.fx, fx);
            EXPECT_EQ(t.fy, fy);
        }
}

// f = a xi + b eta with exact derivatives under a uniform velocity: the cubic step returns the profile
// shifted by the displacement, and keeps its slopes.
TEST(Advection, CubicStepShiftsALinearProfileExactly) {
    struct Case {
        double a, b, u, v;
    };
    const Case cases[] = {
        {1.7, 0.0, 0.4, 0.3}, {1.7, 0.0, -0.4, 0.3}, {-2.0, 0.0, 0.4, -0.3}, {-2.0, 0.0, -0.4, -0.3},
        {0.0, 1.3, 0.4, 0.3}, {0.0, 1.3, -0.4, -0.3}, {0.0, -0.9, 0.2, -0.5},
    };
    const double etmove = 0.05, dt = 0.25;
    for (Pos p : positions)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << name(p) << " a " << c.a << " b " << c.b << " U " << c.u << " V "
                                            << c.v);
            Model m = channel(7, 6, dt);
            uniform_velocities(m, c.u, c.v, etmove);
            Target t = target(m, p);
            set_all(t.f, [&](int i, int j) { return c.a * xi_at(m, p, i) + c.b * eta_at(m, p, j); });
            if (p == Pos::cell) t.f0 = t.f;
            t.fx.fill(c.a);
            t.fy.fill(c.b);
            advect(m, p, Scheme::cip);

            const double va = p == Pos::cell ? c.v : c.v + etmove;  // faces move with the grid
            const Box s = updated(m, p);
            for (int j = s.j0; j <= s.j1; ++j)
                for (int i = s.i0; i <= s.i1; ++i) {
                    const double shifted = c.a * (xi_at(m, p, i) - c.u * dt) + c.b * (eta_at(m, p, j) - va * dt);
                    EXPECT_NEAR(t.f(i, j), shifted, 1e-12) << i << "," << j;
                    if (i == s.i0 || i == s.i1 || j == s.j0 || j == s.j1) continue;  // ends see extended velocities
                    EXPECT_NEAR(t.fx(i, j), c.a, 1e-12) << i << "," << j;
                    EXPECT_NEAR(t.fy(i, j), c.b, 1e-12) << i << "," << j;
                }
        }
}

// With a linear velocity field the carried gradient changes as d(grad f)/dt = -(grad U)^T grad f:
// a diverging flow flattens the profile, a converging one steepens it, shear turns it.
TEST(Advection, CubicDerivativesFollowTheVelocityGradient) {
    struct Case {
        double u_xi, u_eta, v_xi, v_eta;
    };
    const Case cases[] = {{0.6, 0.0, 0.0, 0.0}, {-0.6, 0.0, 0.0, 0.4}, {0.0, 0.5, -0.3, 0.0}, {0.2, -0.4, 0.3, -0.5}};
    const double a = 1.5, b = -0.8, dt = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u_xi << " " << c.u_eta << " " << c.v_xi << " " << c.v_eta);
        Model m = channel(8, 7, dt);
        const double dxi = m.grid.dxi, det = m.grid.det;
        set_all(m.flow.u_old, [&](int i, int j) { return 0.2 + c.u_xi * i * dxi + c.u_eta * (j - 0.5) * det; });
        set_all(m.flow.v_old, [&](int i, int j) { return -0.1 + c.v_xi * (i - 0.5) * dxi + c.v_eta * j * det; });
        Target t = target(m, Pos::cell);
        set_all(t.f, [&](int i, int j) { return a * (i - 0.5) * dxi + b * (j - 0.5) * det; });
        t.f0 = t.f;
        t.fx.fill(a);
        t.fy.fill(b);
        advect(m, Pos::cell, Scheme::cip);
        for (int j = 2; j <= m.grid.ny - 1; ++j)
            for (int i = 2; i <= m.grid.nx - 1; ++i) {
                EXPECT_NEAR(t.fx(i, j), a - dt * (c.u_xi * a + c.v_xi * b), 1e-12) << i << "," << j;
                EXPECT_NEAR(t.fy(i, j), b - dt * (c.u_eta * a + c.v_eta * b), 1e-12) << i << "," << j;
            }
    }
}

// A unit added at one point Q spreads under the upwind step only to Q itself and to its downstream
// neighbours, by the Courant numbers; every other point is bit-for-bit as without it.
TEST(Advection, UpwindUsesOnlyTheUpstreamNeighbours) {
    const double dt = 0.1;
    for (Pos p : positions)
        for (double su : {1.0, -1.0})
            for (double sv : {1.0, -1.0}) {
                SCOPED_TRACE(::testing::Message() << name(p) << " U " << su << " V " << sv);
                Model base = channel(8, 7, dt);
                uniform_velocities(base, 0.4 * su, 0.3 * sv);
                set_all(target(base, p).f, [](int i, int j) { return std::cos(0.7 * i) + std::sin(1.1 * j); });
                Model bumped = base;
                const int qi = 4, qj = 3;
                target(bumped, p).f(qi, qj) += 1.0;
                advect(base, p, Scheme::upwind);
                advect(bumped, p, Scheme::upwind);

                const double cx = 0.4 * dt / base.grid.dxi, cy = 0.3 * dt / base.grid.det;
                const int di = su > 0 ? 1 : -1, dj = sv > 0 ? 1 : -1;
                const Field2D<double>&f0 = target(base, p).f, &f1 = target(bumped, p).f;
                const Box s = updated(base, p);
                for (int j = 0; j <= base.grid.ny + 1; ++j)
                    for (int i = 0; i <= base.grid.nx + 1; ++i) {
                        const double d = f1(i, j) - f0(i, j);
                        if (i == qi && j == qj)
                            EXPECT_NEAR(d, 1.0 - cx - cy, 1e-12);
                        else if (i == qi + di && j == qj && s.has(i, j))
                            EXPECT_NEAR(d, cx, 1e-12);
                        else if (i == qi && j == qj + dj && s.has(i, j))
                            EXPECT_NEAR(d, cy, 1e-12);
                        else
                            EXPECT_EQ(f1(i, j), f0(i, j)) << i << "," << j;
                    }
            }
}

// Mass, centre and spread of a cell field.
struct Moments {
    double mass = 0, xi = 0, eta = 0, var_xi = 0, var_eta = 0;
};

Moments moments(const Model& m, const Field2D<double>& c) {
    Moments r;
    auto xi = [&](int i) { return (i - 0.5) * m.grid.dxi; };
    auto eta = [&](int j) { return (j - 0.5) * m.grid.det; };
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) {
            r.mass += c(i, j);
            r.xi += c(i, j) * xi(i);
            r.eta += c(i, j) * eta(j);
        }
    r.xi /= r.mass;
    r.eta /= r.mass;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx; ++i) {
            r.var_xi += c(i, j) * (xi(i) - r.xi) * (xi(i) - r.xi);
            r.var_eta += c(i, j) * (eta(j) - r.eta) * (eta(j) - r.eta);
        }
    r.var_xi /= r.mass;
    r.var_eta /= r.mass;
    return r;
}

// A smooth bump carried by a constant velocity keeps its mass and moves by U t. The cubic scheme keeps
// its shape; the upwind scheme spreads it as a diffusion of |U| d (1 - C) / 2 per direction (its
// leading truncation error, C the Courant number), so its variance grows by twice that times t.
TEST(Advection, BumpTranslatesByVelocityTimesTime) {
    struct Case {
        Scheme scheme;
        double u, v;
    };
    const Case cases[] = {
        {Scheme::cip, 0.5, 0.0},    {Scheme::cip, 0.0, -0.4},   {Scheme::cip, 0.35, 0.35},
        {Scheme::upwind, 0.5, 0.0}, {Scheme::upwind, 0.0, -0.4}, {Scheme::upwind, 0.35, 0.35},
    };
    const int n = 48, steps = 40;
    const double dt = 0.4 / n / 0.5;  // Courant number at most 0.4
    const double w = 4.0 / n;         // bump width: four cells
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name(c.scheme) << " U " << c.u << " V " << c.v);
        Model m = channel(n, n, dt);
        uniform_velocities(m, c.u, c.v);
        const double d = m.grid.dxi, t_end = steps * dt;
        const double x0 = 0.5 - 0.5 * c.u * t_end, y0 = 0.5 - 0.5 * c.v * t_end;
        auto bump = [&](double x, double y, double xc, double yc) {
            return std::exp(-((x - xc) * (x - xc) + (y - yc) * (y - yc)) / (w * w));
        };
        auto xi = [&](int i) { return (i - 0.5) * d; };
        Target t = target(m, Pos::cell);
        set_all(t.f, [&](int i, int j) { return bump(xi(i), xi(j), x0, y0); });
        set_all(t.fx, [&](int i, int j) { return -2.0 * (xi(i) - x0) / (w * w) * t.f(i, j); });
        set_all(t.fy, [&](int i, int j) { return -2.0 * (xi(j) - y0) / (w * w) * t.f(i, j); });
        const Moments start = moments(m, t.f);
        for (int k = 0; k < steps; ++k) {
            t.f0 = t.f;
            DCIP_C(m, t.f, t.f0, t.fx, t.fy);
            advect(m, Pos::cell, c.scheme);
        }
        const Moments end = moments(m, t.f);
        EXPECT_NEAR(end.mass, start.mass, 1e-3 * start.mass);  // only the smeared tail leaves at the far end
        EXPECT_NEAR(end.xi - start.xi, c.u * t_end, 0.01 * d);
        EXPECT_NEAR(end.eta - start.eta, c.v * t_end, 0.01 * d);

        auto spread = [&](double vel) {
            const double courant = std::abs(vel) * dt / d;
            return c.scheme == Scheme::upwind ? 2.0 * std::abs(vel) * d * (1.0 - courant) / 2.0 * t_end : 0.0;
        };
        const double var0 = w * w / 2.0;
        EXPECT_NEAR(end.var_xi - start.var_xi, spread(c.u), 0.02 * var0);
        EXPECT_NEAR(end.var_eta - start.var_eta, spread(c.v), 0.02 * var0);
        if (c.scheme == Scheme::cip) {
            double err = 0.0;
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i)
                    err = std::max(err, std::abs(t.f(i, j) - bump(xi(i), xi(j), x0 + c.u * t_end, y0 + c.v * t_end)));
            EXPECT_LT(err, 0.03);
        }
    }
}

// The derivative fields gain the gradient of the change since the start of the step, inside each
// routine's ranges only.
TEST(Advection, DerivativeUpdateAddsTheGradientOfTheChange) {
    const double alpha = 0.7, beta = -1.9;  // gradient of the change in xi and eta
    for (Pos p : positions) {
        SCOPED_TRACE(name(p));
        Model m = channel(7, 6, 0.1);
        Target t = target(m, p);
        set_all(t.f0, [](int i, int j) { return std::sin(1.3 * i) * std::cos(0.4 * j); });
        set_all(t.f, [&](int i, int j) { return t.f0(i, j) + alpha * xi_at(m, p, i) + beta * eta_at(m, p, j); });
        t.fx.fill(5.0);
        t.fy.fill(-3.0);
        if (p == Pos::u_face) DCIP_U(m, t.f, t.f0, t.fx, t.fy);
        if (p == Pos::v_face) DCIP_V(m, t.f, t.f0, t.fx, t.fy);
        if (p == Pos::cell) DCIP_C(m, t.f, t.f0, t.fx, t.fy);

        const int nx = m.grid.nx, ny = m.grid.ny;
        const Box x_range = p == Pos::u_face   ? Box{1, nx - 1, 1, ny}
                                   : p == Pos::v_face ? Box{2, nx - 1, 1, ny - 1}
                                                      : Box{2, nx - 1, 1, ny};
        const Box y_range = p == Pos::u_face   ? Box{1, nx - 1, 2, ny - 1}
                                   : p == Pos::v_face ? Box{1, nx, 1, ny - 1}
                                                      : Box{1, nx, 2, ny - 1};
        for (int j = 0; j <= ny + 1; ++j)
            for (int i = 0; i <= nx + 1; ++i) {
                if (x_range.has(i, j))
                    EXPECT_NEAR(t.fx(i, j), 5.0 + alpha, 1e-12) << i << "," << j;
                else
                    EXPECT_EQ(t.fx(i, j), 5.0) << i << "," << j;
                if (y_range.has(i, j))
                    EXPECT_NEAR(t.fy(i, j), -3.0 + beta, 1e-12) << i << "," << j;
                else
                    EXPECT_EQ(t.fy(i, j), -3.0) << i << "," << j;
            }
    }
}

// Along an obstacle the across-face derivative is zero; open boundary cells carry the inner derivatives
// out to their outer face.
TEST(Advection, DerivativeUpdateAtObstaclesAndOpenCells) {
    Model m = channel(6, 5, 0.1);
    test::obstacle(m, 3, 3);
    m.attr.dist_type(6, 2) = 1;  // open downstream cell
    m.attr.dist_type(2, 1) = 1;  // open side cells
    m.attr.dist_type(4, 5) = 1;
    for (Pos p : {Pos::u_face, Pos::v_face}) {
        Target t = target(m, p);
        set_all(t.f, [](int i, int j) { return 0.3 * i * i - 0.2 * j * j + 0.1 * i * j; });
        set_all(t.fx, [](int i, int j) { return 10.0 * i + j; });
        set_all(t.fy, [](int i, int j) { return -10.0 * i - j; });
    }
    DCIP_U(m, m.flow.u, m.flow.u_old, m.adv.gux, m.adv.guy);
    DCIP_V(m, m.flow.v, m.flow.v_old, m.adv.gvx, m.adv.gvy);
    // u-faces 2 and 3 of row 3 run along the obstacle's sides
    EXPECT_EQ(m.adv.guy(2, 3), 0.0);
    EXPECT_EQ(m.adv.guy(3, 3), 0.0);
    EXPECT_NE(m.adv.guy(2, 2), 0.0);
    // v-face 3 of rows 2 and 3 runs along its top and bottom
    EXPECT_EQ(m.adv.gvx(3, 2), 0.0);
    EXPECT_EQ(m.adv.gvx(3, 3), 0.0);
    EXPECT_NE(m.adv.gvx(2, 2), 0.0);
    // open cells
    EXPECT_EQ(m.adv.gux(6, 2), m.adv.gux(5, 2));
    EXPECT_EQ(m.adv.guy(6, 2), m.adv.guy(5, 2));
    EXPECT_EQ(m.adv.gux(6, 3), 10.0 * 6 + 3);  // closed downstream cell: untouched
    EXPECT_EQ(m.adv.gvx(2, 0), m.adv.gvx(2, 1));
    EXPECT_EQ(m.adv.gvy(2, 0), m.adv.gvy(2, 1));
    EXPECT_EQ(m.adv.gvx(4, 5), m.adv.gvx(4, 4));
    EXPECT_EQ(m.adv.gvy(4, 5), m.adv.gvy(4, 4));
    EXPECT_EQ(m.adv.gvx(3, 0), 10.0 * 3);  // closed side cell: untouched
}

// Before an upwind step the derivative update forms only the points the upwind step leaves as they are:
// afterwards every derivative holds the same bits as with the whole update (open ends and sides, an
// obstacle, grids two to five rows wide).
TEST(Advection, DerivativeUpdateBeforeUpwindEndsAsTheWholeUpdate) {
    for (int ny : {2, 3, 5}) {
        SCOPED_TRACE(ny);
        Model m = channel(7, ny, 0.1);
        if (ny == 5) test::obstacle(m, 3, 3);
        m.attr.dist_type(7, 1) = 1;
        m.attr.dist_type(2, 1) = m.attr.dist_type(4, ny) = 1;
        for (Pos p : {Pos::u_face, Pos::v_face}) {
            Target t = target(m, p);
            set_all(t.f0, [](int i, int j) { return 0.3 * i - 0.1 * j * j; });
            set_all(t.f, [](int i, int j) { return 0.3 * i * i - 0.2 * j * j + 0.1 * i * j; });
            set_all(t.fx, [](int i, int j) { return 10.0 * i + j; });
            set_all(t.fy, [](int i, int j) { return -10.0 * i - j; });
        }
        Model whole = m, upwind_only = m;
        for (bool before_upwind : {false, true}) {
            Model& r = before_upwind ? upwind_only : whole;
            DCIP_U(r, r.flow.u, r.flow.u_old, r.adv.gux, r.adv.guy, before_upwind);
            UPW_U(r, r.flow.u, r.adv.gux, r.adv.guy);
            DCIP_V(r, r.flow.v, r.flow.v_old, r.adv.gvx, r.adv.gvy, before_upwind);
            UPW_V(r, r.flow.v, r.adv.gvx, r.adv.gvy);
        }
        EXPECT_EQ(upwind_only.adv.gux, whole.adv.gux);
        EXPECT_EQ(upwind_only.adv.guy, whole.adv.guy);
        EXPECT_EQ(upwind_only.adv.gvx, whole.adv.gvx);
        EXPECT_EQ(upwind_only.adv.gvy, whole.adv.gvy);
        EXPECT_NE(whole.adv.gux(7, 1), 10.0 * 7 + 1);  // the open outflow face took the updated inner value
    }
}

TEST(Advection, PeriodicCopyRepeatsTheFirstColumns) {
    for (int nx : {4, 5, 9}) {
        SCOPED_TRACE(nx);
        Field2D<double> f(nx, 3);
        set_all(f, [](int i, int j) { return 100.0 * i + j; });
        const Field2D<double> before = f;
        PERI_COPY(f);
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= nx + 1; ++i) {
                int from = i;
                const bool copied = nx >= 5 && j >= 1 && j <= 3;
                if (copied && i <= 1) from = i + nx - 3;
                if (copied && (i == nx - 1 || i == nx)) from = i - nx + 3;
                EXPECT_EQ(f(i, j), before(from, j)) << i << "," << j;
            }
    }
}

// On an orthogonal grid of dx x dy cells the diffusion step is the physical one: a spike gives each
// neighbour dt nu / sigma / spacing^2 of itself, and the total is kept.
TEST(Advection, ScalarDiffusionSpreadsLikePhysicalDiffusion) {
    const double dx = 2.0, dy = 0.5, nu = 0.01, dt = 0.5;
    for (double sigma : {1.0, 1.3}) {
        SCOPED_TRACE(sigma);
        Model m = channel(7, 6, dt, dx, dy);
        m.turb.snu.fill(nu);
        Field2D<double>& f = m.turb.tke;
        f(4, 3) = 1.0;
        DIFF_C(m, f, sigma);
        const double gx = dt * nu / sigma / (dx * dx), gy = dt * nu / sigma / (dy * dy);
        EXPECT_NEAR(f(3, 3), gx, 1e-14);
        EXPECT_NEAR(f(5, 3), gx, 1e-14);
        EXPECT_NEAR(f(4, 2), gy, 1e-14);
        EXPECT_NEAR(f(4, 4), gy, 1e-14);
        EXPECT_NEAR(f(4, 3), 1.0 - 2.0 * gx - 2.0 * gy, 1e-14);
        double total = 0.0;
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 7; ++i) total += f(i, j);
        EXPECT_NEAR(total, 1.0, 1e-14);
    }
}

// A dry cell ends at zero and exchanges nothing with its neighbours; the first and last columns are
// not diffused.
TEST(Advection, ScalarDiffusionSkipsDryCellsAndEndColumns) {
    auto profile = [](int i, int j) { return 1.0 + 0.1 * i * i + 0.3 * j * j; };
    auto diffuse = [&](bool dry, double c33) {
        Model m = channel(6, 5, 1.0);
        m.turb.snu.fill(0.05);
        set_all(m.sed.c, profile);
        m.sed.c(3, 3) = c33;
        if (dry) m.flow.hs(3, 3) = m.ref.hmin;
        DIFF_C(m, m.sed.c, 1.0);
        return m.sed.c;
    };
    const Field2D<double> dry = diffuse(true, profile(3, 3));
    const Field2D<double> wet = diffuse(false, profile(3, 3));
    EXPECT_EQ(dry(3, 3), 0.0);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(dry(1, j), profile(1, j));
        EXPECT_EQ(dry(6, j), profile(6, j));
    }
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i)
            if (std::abs(i - 3) + std::abs(j - 3) > 1) {
                EXPECT_EQ(dry(i, j), wet(i, j)) << i << "," << j;
            }
    // the closed face acts as no gradient at all: as if the dry cell held its neighbour's value
    EXPECT_EQ(dry(4, 3), diffuse(false, profile(4, 3))(4, 3));
    EXPECT_NE(dry(4, 3), wet(4, 3));
}

// The whole advection stage on a varied state gives bit-identical results on one and on two threads.
TEST(Advection, ResultsDoNotDependOnTheThreadCount) {
    Model start = channel(23, 17, 0.05, 1.5, 0.8);
    varied_velocities(start);
    set_all(start.flow.u, [](int i, int j) { return 0.3 + 0.12 * std::sin(0.5 * i - 0.3 * j); });
    set_all(start.flow.v, [](int i, int j) { return -0.2 + 0.1 * std::cos(0.4 * i + 0.7 * j); });
    set_all(start.sed.c, [](int i, int j) { return 0.01 * (1.0 + std::sin(0.3 * i * j)); });
    start.sed.c_old = start.sed.c;
    set_all(start.turb.tke, [](int i, int j) { return 0.002 * (2.0 + std::cos(0.6 * i + j)); });
    set_all(start.turb.snu, [](int i, int j) { return 0.01 + 0.001 * i + 0.002 * j; });
    test::obstacle(start, 9, 8);
    start.flow.hs(14, 5) = 0.0;

    auto run = [&] {
        Model m = start;
        Flow& f = m.flow;
        Advection& a = m.adv;
        for (int step = 0; step < 3; ++step) {
            DCIP_U(m, f.u, f.u_old, a.gux, a.guy);
            DCIP_V(m, f.v, f.v_old, a.gvx, a.gvy);
            CIP_U(m, f.u, a.gux, a.guy);
            CIP_V(m, f.v, a.gvx, a.gvy);
            UPW_U(m, f.u, a.gux, a.guy);
            UPW_V(m, f.v, a.gvx, a.gvy);
            DIFF_C(m, m.sed.c, 1.0);
            DCIP_C(m, m.sed.c, m.sed.c_old, a.gcx, a.gcy);
            CIP_C(m, m.sed.c, m.sed.c_old, a.gcx, a.gcy);
            DIFF_C(m, m.turb.tke, 1.0);
            UPW_C(m, m.turb.tke);
            f.u_old = f.u;
            f.v_old = f.v;
            m.sed.c_old = m.sed.c;
        }
        return m;
    };
    const Model one = rivora::testing::with_threads(1, run), two = rivora::testing::with_threads(2, run);
    EXPECT_EQ(one.flow.u, two.flow.u);
    EXPECT_EQ(one.flow.v, two.flow.v);
    EXPECT_EQ(one.sed.c, two.sed.c);
    EXPECT_EQ(one.turb.tke, two.turb.tke);
    for (auto g : {&Advection::gux, &Advection::guy, &Advection::gvx, &Advection::gvy, &Advection::gcx,
                   &Advection::gcy})
        EXPECT_EQ(one.adv.*g, two.adv.*g);
}

}  // namespace
}  // namespace rivora::hydro

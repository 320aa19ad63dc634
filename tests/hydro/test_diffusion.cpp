// Tests of the momentum diffusion on small grids with real metrics: uniform and linear fields, the decay
// of single modes at the analytic rate, shear-free banks, dry faces and obstacle edges, ends and threads.
// Keys set here: "dt", "jrep" (and hmin, the eddy viscosities, the depths and obstacle flags of each test).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>
#include <vector>

#include "support/fixtures.hpp"
#include "core/constants.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/diffusion.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::hydro {
namespace {

constexpr double hmin = 0.01;
constexpr double pi = std::numbers::pi;

struct Reach {
    Model m;
    void step() { DIFFUSION(m, constants::wall_friction); }
};

// Water 1 m deep with the eddy viscosity nu_t at every cell and node, on the grid `m` already holds.
Reach wet(Model m, double nu_t, double dt) {
    geometry::GCOEFS(m);
    Reach r{std::move(m)};
    r.m.ref.hmin = hmin;
    r.m.cond.dt = dt;
    r.m.flow.hs.fill(1.0);
    r.m.turb.snu.fill(nu_t);
    r.m.turb.snu_node.fill(nu_t);
    return r;
}

// nx x ny rectangular cells of dx x dy.
Reach rectangle(int nx, int ny, double dx, double dy, double nu_t, double dt) {
    Model m;
    test::rectangular(m, nx, ny, dx, dy);
    return wet(std::move(m), nu_t, dt);
}

// A jiggled bend with an eddy viscosity that varies from cell to cell.
Reach bend(int nx, int ny) {
    Model m;
    test::bend(m, nx, ny, 20.0, 6.0, 0.8);
    test::jiggle(m, 0.15);
    Reach r = wet(std::move(m), 0.0, 0.5);
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            r.m.turb.snu(i, j) = 0.02 * (1.2 + std::sin(0.7 * i + 1.3 * j));
            r.m.turb.snu_node(i, j) = 0.02 * (1.2 + std::cos(1.1 * i - 0.4 * j));
        }
    return r;
}

void fill(Field2D<double>& f, const std::function<double(int, int)>& value) {
    for (int j = 0; j <= f.ny() + 1; ++j)
        for (int i = 0; i <= f.nx() + 1; ++i) f(i, j) = value(i, j);
}

// Faces the routine updates: u at i = 1..nx-1, j = 1..ny; v at i = 2..nx-1, j = 1..ny-1.
template <class F>
void for_updated(const Model& m, bool is_u, F check) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    for (int j = 1; j <= (is_u ? ny : ny - 1); ++j)
        for (int i = is_u ? 1 : 2; i < nx; ++i) check(i, j);
}

TEST(Diffusion, UniformVelocitiesAreUnchanged) {
    Reach r = bend(7, 6);
    r.m.flow.u.fill(0.03);
    r.m.flow.v.fill(-0.02);
    const Flow before = r.m.flow;
    r.step();
    EXPECT_EQ(r.m.flow.u, before.u);
    EXPECT_EQ(r.m.flow.v, before.v);
}

TEST(Diffusion, LinearProfilesAreUnchangedInside) {
    Reach r = rectangle(7, 6, 2.0, 0.5, 0.05, 0.5);
    fill(r.m.flow.u, [](int i, int j) { return 0.3 + 0.07 * i - 0.11 * j; });
    fill(r.m.flow.v, [](int i, int j) { return -0.2 + 0.13 * i + 0.05 * j; });
    const Flow before = r.m.flow;
    r.step();
    // the bank rows of u feel the one-sided stress of the shear; every other updated face is interior
    for_updated(r.m, true, [&](int i, int j) {
        if (j > 1 && j < 6) {
            EXPECT_NEAR(r.m.flow.u(i, j), before.u(i, j), 1e-14) << i << "," << j;
        }
    });
    for_updated(r.m, false,
                [&](int i, int j) { EXPECT_NEAR(r.m.flow.v(i, j), before.v(i, j), 1e-14) << i << "," << j; });
}

// A single mode decays as exp(-nu_t (kx^2 + ky^2) t). The modes meet the end rules: along the stream the end
// faces hold 0 (or the ends repeat the inside with "jrep" = 1), across the channel u is shear-free at the
// banks and v is 0 there.
TEST(Diffusion, SingleModesDecayAtTheAnalyticRate) {
    constexpr int nx = 8, ny = 8;
    constexpr double dx = 1.0, dy = 0.8, nu_t = 0.05, amp = 0.1;
    constexpr int steps = 10;
    constexpr double decay_per_step = 0.03;  // nu_t (kx^2 + ky^2) dt
    struct Case {
        const char* name;
        bool is_u;
        int jrep;
        double kx, ky;  // wave numbers, 1/m
        double (*mode)(int i, int j);
    };
    const Case cases[] = {
        {"u along the stream", true, 0, pi / (nx * dx), 0.0, [](int i, int) { return std::sin(pi * i / nx); }},
        {"u across a periodic channel", true, 1, 0.0, pi / (ny * dy),
         [](int, int j) { return std::cos(pi * (j - 0.5) / ny); }},
        {"v along and across", false, 0, pi / ((nx - 1) * dx), pi / (ny * dy),
         [](int i, int j) { return std::sin(pi * (i - 1) / (nx - 1)) * std::sin(pi * j / ny); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double rate = nu_t * (c.kx * c.kx + c.ky * c.ky);
        const double dt = decay_per_step / rate;
        Reach r = rectangle(nx, ny, dx, dy, nu_t, dt);
        r.m.cond.jrep = c.jrep;
        r.m.on = casefile::switches_of(r.m.cond);
        Field2D<double>& vel = c.is_u ? r.m.flow.u : r.m.flow.v;
        fill(vel, [&](int i, int j) { return amp * c.mode(i, j); });
        const Field2D<double> start = vel;
        for (int n = 0; n < steps; ++n) r.step();
        const double expected = std::exp(-rate * steps * dt);
        for_updated(r.m, c.is_u, [&](int i, int j) {
            EXPECT_NEAR(vel(i, j), expected * start(i, j), 0.01 * amp) << i << "," << j;
        });
        EXPECT_LT(std::abs(vel(nx / 2, ny / 2)), 0.8 * std::abs(start(nx / 2, ny / 2)));  // it did decay
    }
}

TEST(Diffusion, BanksAddNoDragWithTheZeroWallFriction) {
    constexpr int nx = 5, ny = 6;
    // uniform flow, with ghost rows at 0 as a no-slip wall would hold them: the bank faces keep their speed
    Reach r = rectangle(nx, ny, 1.0, 1.0, 0.05, 1.0);
    fill(r.m.flow.u, [](int, int j) { return j == 0 || j == ny + 1 ? 0.0 : 0.2; });
    const Field2D<double> uniform = r.m.flow.u;
    r.step();
    EXPECT_EQ(r.m.flow.u, uniform);
    // a sheared profile: what the faces inside lose or gain, the others take; nothing leaves through the banks
    fill(r.m.flow.u, [](int, int j) { return j == 0 || j == ny + 1 ? 0.0 : 0.05 * j * j; });
    auto column_sum = [&](int i) {
        double s = 0;
        for (int j = 1; j <= ny; ++j) s += r.m.flow.u(i, j);
        return s;
    };
    const double sum_before = column_sum(2);
    const double bank_before = r.m.flow.u(2, 1);
    r.step();
    EXPECT_NEAR(column_sum(2), sum_before, 1e-14);
    EXPECT_GT(r.m.flow.u(2, 1), bank_before);  // the slow bank face is pulled along by its inner neighbour
}

// Faces beside a dry face or an obstacle edge feel no shear from across it, whatever the velocity there.
TEST(Diffusion, DryFacesAndObstacleEdgesCarryNoShear) {
    constexpr int nx = 8, ny = 7;
    struct Face {
        bool is_u;
        int i, j;
    };
    struct Case {
        const char* name;
        std::function<void(Model&)> make;  // marks the dry cells or the obstacle and sets velocities across it
        std::vector<Face> quiet;           // faces that keep their value
    };
    const Case cases[] = {
        {"dry rows 5..7 above u",
         [](Model& m) {
             for (int j = 5; j <= ny; ++j)
                 for (int i = 0; i <= nx + 1; ++i) {
                     m.flow.hs(i, j) = 0.5 * hmin;
                     m.flow.u(i, j) = 0.7 + 0.1 * i * i;
                 }
         },
         {{true, 2, 4}, {true, 5, 4}, {true, 3, 3}}},
        {"dry columns 6..8 beside v",
         [](Model& m) {
             for (int j = 0; j <= ny + 1; ++j)
                 for (int i = 6; i <= nx + 1; ++i) {
                     m.flow.hs(i, j) = 0.5 * hmin;
                     m.flow.v(i, j) = -0.4 + 0.1 * j * j;
                 }
         },
         {{false, 5, 2}, {false, 5, 5}, {false, 4, 3}}},
        {"obstacle cell (4, 4)",
         [](Model& m) {
             test::obstacle(m, 4, 4);
             m.flow.u(3, 4) = m.flow.u(4, 4) = 0.0;  // its side faces are closed
             m.flow.v(4, 3) = m.flow.v(4, 4) = 0.0;  // and its lower and upper faces
         },
         {{true, 3, 3}, {true, 4, 3}, {true, 3, 5}, {true, 4, 5}, {false, 3, 3}, {false, 5, 3}, {false, 3, 4},
          {false, 5, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reach r = rectangle(nx, ny, 1.0, 1.0, 0.05, 1.0);
        r.m.flow.u.fill(0.3);
        r.m.flow.v.fill(0.1);
        c.make(r.m);
        const Flow before = r.m.flow;
        r.step();
        for (const Face& f : c.quiet) {
            const auto& now = f.is_u ? r.m.flow.u : r.m.flow.v;
            const auto& was = f.is_u ? before.u : before.v;
            EXPECT_EQ(now(f.i, f.j), was(f.i, f.j)) << (f.is_u ? "u " : "v ") << f.i << "," << f.j;
        }
        EXPECT_FALSE(r.m.flow.u == before.u && r.m.flow.v == before.v);  // the disturbance diffused on its side
    }
}

// A bend with varying viscosity, waves in u and v, a dry patch and an obstacle.
Reach busy(int jrep) {
    Reach r = bend(9, 6);
    r.m.cond.jrep = jrep;
    r.m.on = casefile::switches_of(r.m.cond);
    fill(r.m.flow.u, [](int i, int j) { return 0.02 * std::sin(0.9 * i + 2.1 * j) + 0.01; });
    fill(r.m.flow.v, [](int i, int j) { return 0.015 * std::cos(1.7 * i - 0.6 * j); });
    r.m.flow.hs(6, 2) = r.m.flow.hs(7, 2) = 0.2 * hmin;
    test::obstacle(r.m, 3, 4);
    return r;
}

TEST(Diffusion, EndColumnsKeepTheirValuesOrRepeatTheInside) {
    for (int jrep : {0, 1}) {
        SCOPED_TRACE(jrep);
        Reach r = busy(jrep);
        const int nx = r.m.grid.nx, ny = r.m.grid.ny;
        const Flow before = r.m.flow;
        r.step();
        const Flow& f = r.m.flow;
        EXPECT_NE(f.u, before.u);
        for (int j = 1; j <= ny; ++j) {
            const bool v_row = j < ny;
            if (jrep == 0) {
                EXPECT_EQ(f.u(0, j), before.u(0, j));
                EXPECT_EQ(f.u(nx, j), before.u(nx, j));
                EXPECT_EQ(f.v(1, j), before.v(1, j));
                EXPECT_EQ(f.v(nx, j), before.v(nx, j));
            } else {
                for (auto [to, from] : {std::pair{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}}) {
                    EXPECT_EQ(f.u(to, j), f.u(from, j)) << to << "," << j;
                    if (v_row) {
                        EXPECT_EQ(f.v(to, j), f.v(from, j)) << to << "," << j;
                    }
                }
            }
        }
    }
}

TEST(Diffusion, OneAndTwoThreadsGiveIdenticalResults) {
    for (int jrep : {0, 1}) {
        SCOPED_TRACE(jrep);
        auto run = [jrep] {
            Reach r = busy(jrep);
            for (int n = 0; n < 3; ++n) r.step();
            return std::tuple{r.m.flow.u, r.m.flow.v, r.m.diff.tuu, r.m.diff.tuv, r.m.diff.tvu, r.m.diff.tvv};
        };
        EXPECT_TRUE(rivora::testing::with_threads(1, run) == rivora::testing::with_threads(2, run));
    }
}

}  // namespace
}  // namespace rivora::hydro

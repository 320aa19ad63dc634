// Tests of the eddy viscosity, production, wall distance and k-epsilon steps on small grids built in code:
// uniform flow, analytic strain fields, a turned rectangular channel, the equilibrium of uniform flow.
// Keys set here: "dt", "jrep".
#include <gtest/gtest.h>

#include <cmath>

#include "support/fixtures.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/boundary.hpp"
#include "hydro/turbulence.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::hydro {
namespace {

using constants::nu;

// A depth equal to this minimum already counts as dry in the production test below, so wet cells
// have to lie above it. Both channel and run_all write it to m.ref.hmin.
constexpr double hmin = 0.01;

// Rectangular channel of nx x ny cells dx x dy (x along i), depth 1 m, u* 0.05 m/s, turbulent everywhere.
Model channel(int nx, int ny, double dx, double dy, double angle = 0.0) {
    Model m;
    test::rectangular(m, nx, ny, dx, dy, angle, 120.0, -40.0);
    geometry::GCOEFS(m);
    m.ref.hmin = hmin;
    m.cond.dt = 0.5;
    m.flow.hs.fill(1.0);
    m.flow.usta.fill(0.05);
    // Far above the laminar limit of 500, so a test that wants laminar cells has to lower re
    // itself.
    m.flow.re.fill(1.0e6);
    return m;
}

// Contravariant start-of-step face velocities of the Cartesian field (U, V)(x, y) on an unturned channel.
template <class FU, class FV>
void set_velocity(Model& m, double dx, double dy, FU U, FV V) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    // On an unturned rectangle the contravariant component is the Cartesian one times dxi / dx or
    // det / dy. A turned grid would mix U and V, so this helper does not serve a channel with an
    // angle.
    const double xi = m.grid.dxi / dx, et = m.grid.det / dy;
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            // U is sampled on the faces across i and V on those across j, half a cell apart. With
            // dx = 2 and dy = 1.5, u_old(1, 1) takes U(2, 0.75) and v_old(1, 1) takes V(1, 1.5).
            // The loops include the ghost rows and columns.
            m.flow.u_old(i, j) = xi * U(i * dx, (j - 0.5) * dy);
            m.flow.v_old(i, j) = et * V((i - 0.5) * dx, j * dy);
        }
}

TEST(Turbulence, ZeroEquationViscosityIsFifteenthOfUstarDepthInUniformFlow) {
    Model m = channel(6, 5, 2.0, 1.5);
    m.flow.hs.fill(1.6);
    SNUCAL(m, nu);
    // 0.05 * 1.6 / 15 = 0.00533. The depth differs from the channel's 1 m, so a result that left
    // the depth out would miss this value.
    const double expected = 0.05 * 1.6 / 15.0;  // 1/15 is held in single precision: agreement to 1e-7
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i) EXPECT_NEAR(m.turb.snu(i, j), expected, 1e-7 * expected);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) EXPECT_NEAR(m.turb.snu_node(i, j), expected, 1e-7 * expected);
    EXPECT_EQ(m.turb.snu_node(0, 2), 0.0);  // boundary nodes are not written
    EXPECT_EQ(m.turb.snu_node(3, 5), 0.0);
}

TEST(Turbulence, CellViscosityRules) {
    struct Case {
        const char* what;
        double re, hs, yplus, tke, eps;
        bool obstacle;
        double zero_eq, ke;  // expected zero-equation and k-epsilon viscosity
    };
    const double u = 0.05, fifteenth = constants::snu_start_factor * u * 1.0;  // depth 1 m
    // k * k / e = 1e-4 / 2e-3 = 0.05, so the turbulent k-epsilon value is 0.05 Cmu.
    const double k = 0.01, e = 0.002, ke = constants::cmu * k * k / e;
    const Case cases[] = {
        {"laminar at re 500", 500.0, 1.0, 1000.0, k, e, false, nu, nu},
        {"turbulent just above", 500.0001, 1.0, 1000.0, k, e, false, fifteenth, ke},
        {"dry", 1e6, 0.5 * hmin, 1000.0, k, e, false, 0.0, 0.0},
        {"obstacle", 1e6, 1.0, 1000.0, k, e, true, 0.0, 0.0},
        {"buffer layer y+ 30", 1e6, 1.0, 30.0, k, e, false, fifteenth, nu},
        {"no dissipation", 1e6, 1.0, 1000.0, k, 0.0, false, fifteenth, nu},
    };
    // Both limits belong to the lower regime: re = 500 is still laminar and y+ = 30 still gives
    // the molecular value. Only the k-epsilon function takes y+, so the buffer layer leaves the
    // zero-equation result alone. Dry and blocked cells give 0, not nu, and zero dissipation falls
    // back to nu where k^2 / eps has no finite value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(zero_equation_viscosity(u, c.hs, c.re, hmin, nu, c.obstacle), c.zero_eq);
        EXPECT_DOUBLE_EQ(ke_viscosity(c.tke, c.eps, c.hs, c.re, c.yplus, hmin, constants::cmu, nu, c.obstacle), c.ke);
    }
}

TEST(Turbulence, WallDistanceIsDistanceToNearerBank) {
    const int nx = 5, ny = 6;
    const double dy = 1.5;
    Model m = channel(nx, ny, 2.0, dy, 0.4);
    test::obstacle(m, 2, 3);
    // A different friction velocity in each row and column shows whether y+ is built with the
    // cell's own value.
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) m.flow.usta(i, j) = 0.01 * (i + j);
    YPCAL_INI(m);
    YPCAL(m, nu);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const bool obst = i == 2 && j == 3;
            // Distance is measured to the banks at j = 0 and j = ny: with ny = 6 and dy = 1.5, row
            // 3 lies 3.75 m from one and 5.25 m from the other. The obstacle has distance 0 itself
            // but does not shorten the distance of its neighbours.
            const double d = obst ? 0.0 : std::min((j - 0.5) * dy, (ny - j + 0.5) * dy);
            EXPECT_NEAR(m.turb.yp(i, j), d, 1e-9) << i << "," << j;
            EXPECT_NEAR(m.turb.yplus(i, j), d * m.flow.usta(i, j) / nu, 1e-9 * (1 + d / nu));
        }
}

TEST(Turbulence, StrainRateOfAnalyticFlows) {
    // The fields are at most linear in x and y, so differences reproduce their gradients to
    // rounding. Shear gives 0.2^2 = 0.04 and stretching 2 (0.04 + 0.04) = 0.16; in solid rotation
    // Uy = -0.2 and Vx = 0.2 cancel.
    struct Case {
        const char* what;
        double (*U)(double, double);
        double (*V)(double, double);
        double strain2;  // 2 (Ux^2 + Vy^2) + (Uy + Vx)^2
    };
    // rates of 0.2 1/s
    const Case cases[] = {
        {"uniform", [](double, double) { return 0.8; }, [](double, double) { return -0.3; }, 0.0},
        {"solid rotation", [](double, double y) { return -0.2 * (y + 1); }, [](double x, double) { return 0.2 * x; },
         0.0},
        {"simple shear", [](double, double y) { return 0.5 + 0.2 * y; }, [](double, double) { return 0.0; }, 0.04},
        {"stretching", [](double x, double) { return 0.2 * x; }, [](double, double y) { return -0.2 * y; }, 0.16},
    };
    const int nx = 7, ny = 6;
    const double dx = 2.0, dy = 1.5, snu = 0.003;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = channel(nx, ny, dx, dy);
        set_velocity(m, dx, dy, c.U, c.V);
        m.turb.snu.fill(snu);
        // A squared strain rate cannot be negative, so a remaining -1 marks a cell that PHKECAL
        // did not write.
        m.turb.strain2.fill(-1.0);
        PHKECAL(m, 10.0, 20.0);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                if (i == 1 || i == nx || j == 1 || j == ny) {
                    EXPECT_EQ(m.turb.strain2(i, j), -1.0);  // the outer ring keeps its values
                    continue;
                }
                EXPECT_NEAR(m.turb.strain2(i, j), c.strain2, 1e-12);
                EXPECT_NEAR(m.turb.pk(i, j), snu * c.strain2, 1e-14);
                EXPECT_GT(m.turb.pkv(i, j), 0.0);
                EXPECT_GT(m.turb.pev(i, j), 0.0);
            }
    }
}

TEST(Turbulence, NoProductionInStillDryOrBlockedCells) {
    Model m = channel(6, 6, 1.0, 1.0);
    // The shear gives every interior cell a strain to work on, so a zero found below comes from
    // the cell's state and not from the flow.
    set_velocity(m, 1.0, 1.0, [](double, double y) { return 0.3 * y; }, [](double, double) { return 0.0; });
    m.turb.snu.fill(0.01);
    m.flow.usta(2, 2) = 0.0;     // still
    m.flow.hs(3, 3) = hmin;      // dry
    test::obstacle(m, 5, 5);     // its corner nodes also block cells (4..5, 4..5)
    PHKECAL(m, 10.0, 20.0);
    const Turbulence& t = m.turb;
    // Without friction velocity only the two bed-shear terms vanish; the production by strain
    // remains. Dry and blocked cells lose all four fields.
    EXPECT_GT(t.pk(2, 2), 0.0);
    EXPECT_EQ(t.pkv(2, 2), 0.0);
    EXPECT_EQ(t.pev(2, 2), 0.0);
    for (auto [i, j] : {std::pair{3, 3}, {4, 4}, {4, 5}, {5, 4}})
        for (const auto* f : {&t.strain2, &t.pk, &t.pkv, &t.pev}) EXPECT_EQ((*f)(i, j), 0.0) << i << "," << j;
}

TEST(Turbulence, WallValuesByLayer) {
    struct Case {
        double yplus;
        double tke, eps;  // expected, from transported values 7 and 9
    };
    const double u = 0.04, yp = 0.2;
    const double k_wall = u * u / std::sqrt(constants::cmu), e_wall = u * u * u / (constants::von_karman * yp);
    const Case cases[] = {{0.0, 0, 0}, {30.0, 0, 0}, {30.5, k_wall, e_wall}, {100.0, k_wall, e_wall}, {100.5, 7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yplus);
        // Both limits again belong to the lower layer: up to y+ = 30 k and eps are zero, above 30
        // and up to 100 they take the wall formulas, and beyond 100 the transported 7 and 9 pass
        // through unchanged.
        const KeValues w = wall_values(7.0, 9.0, c.yplus, yp, u, constants::cmu);
        EXPECT_DOUBLE_EQ(w.tke, c.tke);
        EXPECT_DOUBLE_EQ(w.eps, c.eps);
    }
}

TEST(Turbulence, SourceStepsVanishWhereDryBlockedOrWithoutK) {
    EXPECT_EQ(tke_step(0.1, 0.01, 0.02, 0.03, 0.5, false), 0.0);
    // The net rate is 0.02 + 0.03 - 0.01 = 0.04, two productions less the dissipation, so k rises
    // from 0.1 to 0.12 in 0.5 s.
    EXPECT_DOUBLE_EQ(tke_step(0.1, 0.01, 0.02, 0.03, 0.5, true), 0.1 + 0.04 * 0.5);
    EXPECT_EQ(eps_step(0.01, 0.0, 0.02, 0.03, constants::c1e, constants::c2e, 0.5, true), 0.0);
    EXPECT_EQ(eps_step(0.01, 0.1, 0.02, 0.03, constants::c1e, constants::c2e, 0.5, false), 0.0);
}

TEST(Turbulence, ProductionCoefficientsFollowTheReferenceFlow) {
    Model m = channel(6, 4, 2.0, 1.0);
    const double n = 0.03, h0 = 1.2;
    m.attr.sn.fill(n);
    m.ref.hs0 = h0;
    struct Case {
        double slope;
    };
    // With slope 0 both u0 and usta0 are 0 and their quotient is undefined, yet the same ratio,
    // about 11, is expected. The coefficients therefore cannot depend on dividing these two.
    for (const Case c : {Case{1e-3}, Case{4e-4}, Case{0.0}}) {
        SCOPED_TRACE(c.slope);
        m.ref.usta0 = std::sqrt(constants::g * c.slope * h0);
        m.ref.u0 = std::sqrt(c.slope) * std::pow(h0, 2.0 / 3.0) / n;
        production_coefficients(m);
        // Manning: U0/u*0 = h0^(1/6) / (n sqrt(g)) whatever the slope
        const double ratio = std::pow(h0, 1.0 / 6.0) / (n * std::sqrt(constants::g));
        EXPECT_NEAR(m.turb.ckp, ratio, 1e-12 * ratio);
        const double cep = constants::pkv_factor * constants::c2e * std::sqrt(constants::cmu) * std::pow(ratio, 1.5);
        EXPECT_NEAR(m.turb.cep, cep, 1e-12 * cep);
    }
    // A default Reference has to overwrite the coefficients left by the loop with zeros.
    m.ref = Reference{};
    production_coefficients(m);
    EXPECT_EQ(m.turb.ckp, 0.0);
    EXPECT_EQ(m.turb.cep, 0.0);
}

// Uniform flow from k = eps = 0: k and eps stay non-negative and settle where bed-shear production balances
// dissipation, eps = ckp u*^3 / h and k = C2 eps^2 / pev, giving nu_t = Cmu k^2 / eps = u* h / 3.6^2.
TEST(Turbulence, UniformFlowSettlesAtBedShearEquilibrium) {
    const int nx = 6, ny = 5;
    const double u = 0.05, h = 1.0;
    Model m = channel(nx, ny, 2.0, 1.5);
    m.attr.sn.fill(0.03);
    m.ref.hs0 = h;
    m.ref.usta0 = std::sqrt(constants::g * 1e-3 * h);
    m.ref.u0 = std::sqrt(1e-3) * std::pow(h, 2.0 / 3.0) / 0.03;
    production_coefficients(m);
    set_velocity(m, 2.0, 1.5, [](double, double) { return 0.9; }, [](double, double) { return 0.0; });
    YPCAL_INI(m);
    YPCAL(m, nu);
    Turbulence& t = m.turb;
    for (int step = 0; step < 400; ++step) {
        // The order matters: NUTKE refreshes nut_ke before use_ke_viscosity puts it to use, and
        // the wall and dry-cell corrections come after both transport steps so that these do not
        // overwrite them. The velocity is uniform, so strain produces nothing and k grows from bed
        // shear alone.
        PHKECAL(m, t.ckp, t.cep);
        NUTKE(m, nu);
        use_ke_viscosity(m);
        TKECAL(m);
        EPSCAL(m, constants::c1e, constants::c2e);
        KEWALL(m, constants::cmu);
        DRYCK_C(m, t.tke);
        DRYCK_C(m, t.eps);
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                ASSERT_GE(t.tke(i, j), 0.0);
                ASSERT_GE(t.eps(i, j), 0.0);
            }
        // The new values become the start of the next step; without this copy every step would
        // begin again from the initial state.
        t.tke_old = t.tke;
        t.eps_old = t.eps;
    }
    // The last nut_ke dates from before the final k and eps update, so it is computed once more
    // from the settled values.
    NUTKE(m, nu);
    const double eps_eq = t.ckp * u * u * u / h;
    const double k_eq = constants::c2e * eps_eq * eps_eq / (t.cep * u * u * u * u / (h * h));
    // Inserting eps_eq and k_eq in Cmu k^2 / eps gives Cmu C2^2 ckp^3 u h / cep^2. As cep^2 =
    // pkv_factor^2 C2^2 Cmu ckp^3, everything but u h / pkv_factor^2 cancels.
    const double nut_eq = u * h / (constants::pkv_factor * constants::pkv_factor);
    // The outer ring is left out because PHKECAL does not write production there.
    for (int j = 2; j <= ny - 1; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            EXPECT_NEAR(t.eps(i, j), eps_eq, 1e-6 * eps_eq);
            EXPECT_NEAR(t.tke(i, j), k_eq, 1e-6 * k_eq);
            EXPECT_NEAR(t.nut_ke(i, j), nut_eq, 1e-6 * nut_eq);
        }
}

TEST(Turbulence, PeriodicCopyOfProduction) {
    const int nx = 8, ny = 3;
    Model m = channel(nx, ny, 1.0, 1.0);
    Turbulence& t = m.turb;
    // Each value encodes its own position, 302 being column 3 of row 2, so a copied value tells
    // where it came from.
    for (auto* f : {&t.strain2, &t.pk, &t.pkv, &t.pev})
        for (int j = 0; j <= ny + 1; ++j)
            for (int i = 0; i <= nx + 1; ++i) (*f)(i, j) = 100 * i + j;
    const Turbulence before = t;
    BOUND_PK(m);  // "jrep" = 0: nothing moves
    EXPECT_EQ(t.pk, before.pk);
    m.cond.jrep = 1;
    // The switches are derived from the keys, so they are rebuilt after "jrep" changes.
    m.on = casefile::switches_of(m.cond);
    BOUND_PK(m);
    for (const auto* f : {&t.strain2, &t.pk, &t.pkv, &t.pev})
        for (int j = 1; j <= ny; ++j) {
            // The period is nx - 3 = 5 columns: 0 and 1 take 5 and 6, while 7, 8 and 9 take 2, 3
            // and 4. The sources, columns 2 to 6, are never targets, so the order of copying does
            // not matter.
            for (auto [to, from] : {std::pair{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}, {nx + 1, 4}})
                EXPECT_EQ((*f)(to, j), 100 * from + j);
            EXPECT_EQ((*f)(4, j), 400 + j);
        }
}

// Every routine of the family on a distorted grid with mixed wet, dry, laminar and blocked cells.
Turbulence run_all(int threads) {
    rivora::testing::ThreadCount count(threads);
    const int nx = 23, ny = 17;
    Model m;
    test::rectangular(m, nx, ny, 3.0, 2.0);
    test::jiggle(m, 0.15);
    // The metric coefficients have to describe the displaced nodes, so they are computed after
    // jiggle.
    geometry::GCOEFS(m);
    test::obstacle(m, 7, 9);
    m.ref.hmin = hmin;
    m.cond.dt = 0.2;
    m.cond.jrep = 1;
    m.on = casefile::switches_of(m.cond);
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            m.flow.u_old(i, j) = 0.05 * std::sin(0.3 * i + 0.7 * j);
            m.flow.v_old(i, j) = 0.02 * std::cos(0.5 * i - 0.2 * j);
            m.flow.hs(i, j) = 0.5 + 0.5 * std::sin(0.4 * i * j);  // some cells dry
            m.flow.usta(i, j) = 0.03 + 0.02 * std::cos(1.1 * i + j);
            // Values run from 0 to 2000, and cells where the sine is at most -0.5 fall to the
            // laminar limit of 500 or below.
            m.flow.re(i, j) = 1000.0 * (1.0 + std::sin(0.9 * i - 0.4 * j));  // some cells laminar
            // The offsets 1.2 here and 1.1 below exceed the amplitude of 1, which keeps the
            // starting k and eps positive everywhere.
            m.turb.tke_old(i, j) = 0.01 * (1.2 + std::sin(0.2 * i + 0.1 * j));
            m.turb.eps_old(i, j) = 0.001 * (1.1 + std::cos(0.3 * i * j));
        }
    Turbulence& t = m.turb;
    t.ckp = 12.0;
    t.cep = 30.0;
    YPCAL_INI(m);
    YPCAL(m, nu);
    PHKECAL(m, t.ckp, t.cep);
    BOUND_PK(m);
    SNUCAL(m, nu);
    NUTKE(m, nu);
    use_ke_viscosity(m);
    TKECAL(m);
    EPSCAL(m, constants::c1e, constants::c2e);
    KEWALL(m, constants::cmu);
    // t refers into the local model, and returning by value copies the fields out before the model
    // is destroyed.
    return t;
}

TEST(Turbulence, SameBitsForOneAndTwoThreads) {
    const Turbulence a = run_all(1), b = run_all(2);
    // The comparison is exact, with no tolerance, so a sum whose order depends on the thread count
    // could already fail it by rounding.
    for (auto f : {&Turbulence::snu, &Turbulence::snu_node, &Turbulence::tke, &Turbulence::eps, &Turbulence::yp,
                   &Turbulence::yplus, &Turbulence::strain2, &Turbulence::pk, &Turbulence::pkv, &Turbulence::pev,
                   &Turbulence::nut_ke, &Turbulence::nut_ke_node})
        EXPECT_TRUE(a.*f == b.*f);
}

}  // namespace
}  // namespace rivora::hydro

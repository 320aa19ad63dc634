// Suspended sediment on a straight rectangular reach built in code: the Itakura-Kishi Omega against its
// error-function form, the profile factor against the depth average of the exponential profile, where the bed
// picks up nothing, the relaxation of the concentration to its equilibrium, the inflow concentration, the
// secondary-flow transport across bends, the bed update with the exchange, and thread-count independence.
// Keys: "dt", "j_conf" as set here.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/constants.hpp"
#include "flowbc/channel.hpp"
#include "sediment/bedload.hpp"
#include "sediment/properties.hpp"
#include "sediment/suspended.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora::sediment {
namespace {

constexpr double hmin = 0.005, spec = 1.65;

// The test reach under 0.5 m of water at 1 m/s with a friction velocity of 0.07 m/s, on 0.2 mm sand that the
// flow lifts (Shields number 1.5).
Model sand_reach() {
    const test::Channel ch;
    Model m = ch.build();
    m.ref.hmin = hmin;
    m.cond.dt = 0.5;
    m.cond.spec = spec;
    m.sed.porosity_factor = 1.0 / (1.0 - 0.4);
    const MaterialSet sand = material_set(0.2e-3, spec, 0.7, ch.slope);
    const double usta = 0.07;
    for (int j = 0; j <= ch.ny + 1; ++j)
        for (int i = 0; i <= ch.nx + 1; ++i) {
            m.flow.hs(i, j) = 0.5;
            m.flow.h(i, j) = m.bed.eta(i, j) + 0.5;
            m.flow.uxc(i, j) = m.flow.vti(i, j) = 1.0;
            m.flow.up(i, j) = 1.0 / ch.dx;
            m.flow.usta(i, j) = usta;
            m.flow.tausta(i, j) = usta * usta / (spec * constants::g * sand.diam);
            m.sed.diam_cell(i, j) = sand.diam;
            m.sed.tsc_cell(i, j) = sand.tsc;
            m.sed.gam_cell(i, j) = sand.gam;
            m.sed.sgd_cell(i, j) = sand.sgd;
            m.sed.wf_cell(i, j) = sand.wf;
        }
    return m;
}

// Omega from its definition with the exact normal tail: h = erfc(a) / 2.
double omega_exact(double bstar, double tau) {
    const double a = bstar / tau - 2.0;
    return (tau / bstar) * std::exp(-a * a) / (std::sqrt(std::numbers::pi) * std::erfc(a)) + 2.0 * tau / bstar - 1.0;
}

TEST(SuspendedKernels, OmegaFollowsItsErrorFunctionForm) {
    const double bstar = constants::ik_bstar;
    for (double tau : {0.1, bstar / 2.0, 0.3, 1.0, 3.0, 10.0}) {
        SCOPED_TRACE(tau);
        EXPECT_NEAR(OMEGA_IK(bstar, tau), omega_exact(bstar, tau), 2e-6 * omega_exact(bstar, tau));
    }
    EXPECT_EQ(OMEGA_IK(bstar, no_pickup_shields), 0.0);
    EXPECT_GT(OMEGA_IK(bstar, 1.0), OMEGA_IK(bstar, 0.5));
}

// F(beta) is the near-bed over the depth-averaged concentration of c(z) = cb exp(-beta z / h).
TEST(SuspendedKernels, ProfileFactorIsTheNearBedOverTheDepthAverageOfTheExponentialProfile) {
    for (double beta : {0.5, 3.0, 15.0, 20.0}) {
        const int n = 2000;  // Simpson's rule over the depth
        double mean = 0.0;
        for (int k = 0; k <= n; ++k) {
            const double w = (k == 0 || k == n) ? 1.0 : (k % 2 ? 4.0 : 2.0);
            mean += w * std::exp(-beta * k / n) / (3.0 * n);
        }
        EXPECT_NEAR(PROFR(beta), 1.0 / mean, 1e-9 * PROFR(beta)) << beta;
    }
    EXPECT_EQ(PROFR(25.0), 25.0);
}

TEST(Qsucal, NoPickUpWhereTheFlowCannotLiftOrTheBedCannotSupply) {
    struct Case {
        const char* what;
        void (*set)(Model&, int, int);
        bool picks_up;
    };
    const Case cases[] = {
        {"fine sand under the flow", [](Model&, int, int) {}, true},
        {"still water", [](Model& m, int i, int j) { m.flow.vti(i, j) = 0.0; }, false},
        {"dry cell", [](Model& m, int i, int j) { m.flow.hs(i, j) = 0.5 * hmin; }, false},
        {"Shields number at the floor", [](Model& m, int i, int j) { m.flow.tausta(i, j) = no_pickup_shields; }, false},
        {"settling outweighs the lift (1 mm)",
         [](Model& m, int i, int j) {
             const MaterialSet g = material_set(1e-3, spec, 0.7, 1e-3);
             m.sed.sgd_cell(i, j) = g.sgd, m.sed.wf_cell(i, j) = g.wf;
             m.flow.tausta(i, j) = 0.0049 / (spec * constants::g * g.diam);
         },
         false},
        {"bare fixed bed", [](Model& m, int i, int j) { m.attr.fix_movable(i, j) = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = sand_reach();
        c.set(m, 5, 3);
        QSUCAL(setting(m), m.flow, m.bed, m.sed);
        EXPECT_EQ(m.sed.qsu(5, 3) > 0.0, c.picks_up);
        EXPECT_GT(m.sed.qsu(6, 3), 0.0);
    }
}

// A fixed bed under a deposit one grain deep lets half of its pick-up go, as it lets half of its bedload out.
TEST(Qsucal, FixedBedPicksUpOnlyFromItsDeposit) {
    Model m = sand_reach();
    m.attr.fix_movable(5, 3) = 1;
    m.bed.eta(5, 3) = m.bed.eta0(5, 3) + m.sed.diam_cell(5, 3);
    QSUCAL(setting(m), m.flow, m.bed, m.sed);
    EXPECT_NEAR(m.sed.qsu(5, 3), 0.5 * m.sed.qsu(6, 3), 1e-9 * m.sed.qsu(6, 3));  // the cover is a difference of levels
}

// One exchange step of every cell: near-bed concentration from c_old, then c.
void exchange(Model& m) {
    CBCAL(setting(m), m.flow, m.sed);
    CSOURCE(setting(m), m.flow, m.sed);
    m.sed.c_old = m.sed.c;
}

// Pick-up and settling balance at c_e = qsu / (wf F): a cell holding it keeps it, and a cell starting from clear
// water or from three times as much approaches it steadily, to within 1 % after six relaxation times h / (wf F).
TEST(Csource, ConcentrationRelaxesToWherePickUpAndSettlingBalance) {
    Model m = sand_reach();
    m.cond.dt = 0.1;
    QSUCAL(setting(m), m.flow, m.bed, m.sed);
    const double qsu = m.sed.qsu(5, 3), wf = m.sed.wf_cell(5, 3), usta = m.flow.usta(5, 3);
    const double ce = equilibrium_concentration(qsu, wf, usta).c;
    const double relax = m.flow.hs(5, 3) / (wf * PROFR(profile_beta(wf, usta)));
    ASSERT_GT(ce, 0.0);
    ASSERT_GT(relax, 10.0 * m.cond.dt);
    m.sed.c_old(5, 3) = ce;
    m.sed.c_old(6, 3) = 0.0;
    m.sed.c_old(7, 3) = 3.0 * ce;
    exchange(m);
    EXPECT_NEAR(m.sed.c(5, 3), ce, 1e-14 * ce);
    const int steps = static_cast<int>(6.0 * relax / m.cond.dt) + 1;
    for (int k = 1; k < steps; ++k) {
        const double low = m.sed.c(6, 3), high = m.sed.c(7, 3);
        exchange(m);
        EXPECT_GT(m.sed.c(6, 3), low);
        EXPECT_LT(m.sed.c(7, 3), high);
    }
    EXPECT_NEAR(m.sed.c(6, 3), ce, 0.01 * ce);
    EXPECT_NEAR(m.sed.c(7, 3), ce, 0.01 * ce);
    m.flow.hs(6, 3) = hmin;  // a cell that runs dry holds nothing
    exchange(m);
    EXPECT_EQ(m.sed.c(6, 3), 0.0);
}

// The inflow row (and a side tributary's inflow edge) carries the concentration at which settling wf cb equals
// the pick-up, in the cell and in the ghost cell beyond it; every other cell keeps its value.
TEST(Cinflow, InflowCellsCarryTheirEquilibriumConcentration) {
    struct Case {
        int j_conf, j_in, j_ghost;  // the tributary edge rows (TYPE-B)
    };
    for (const Case k : {Case{0, 0, 0}, Case{2, 6, 7}, Case{3, 1, 0}}) {
        SCOPED_TRACE(k.j_conf);
        Model m = sand_reach();
        m.cond.j_conf = k.j_conf;
        m.on = casefile::switches_of(m.cond);
        if (k.j_conf == 2) m.cond.conf = {0, 4, 4, 6, 8, 12, 1, 1, 0};  // rows 5..6 from the left bank, i = 9..12
        if (k.j_conf == 3) m.cond.conf = {2, 6, 2, 0, 8, 12, -1, 0, 1};  // rows 2 down to 1 from the right bank
        m.sed.c.fill(-1.0);
        QSUCAL(setting(m), m.flow, m.bed, m.sed);
        CINFLOW(setting(m), m.flow, m.sed);
        auto check = [&](int i, int j_in, int i_out, int j_out) {
            const double q = m.sed.qsu(i, j_in), wf = m.sed.wf_cell(i, j_in);
            EXPECT_NEAR(m.sed.c(i, j_in), equilibrium_concentration(q, wf, m.flow.usta(i, j_in)).c, 1e-15);
            EXPECT_NEAR(wf * m.sed.cb(i, j_in), q, 1e-12 * q);
            EXPECT_EQ(m.sed.c(i_out, j_out), m.sed.c(i, j_in));
            EXPECT_EQ(m.sed.cb(i_out, j_out), m.sed.cb(i, j_in));
        };
        for (int j = 1; j <= m.grid.ny; ++j) check(1, j, 0, j);
        int set = 2 * m.grid.ny;
        if (k.j_conf != 0)
            for (int i = 9; i <= 12; ++i, set += 2) check(i, k.j_in, i, k.j_ghost);
        int untouched = 0;
        for (int j = 0; j <= m.grid.ny + 1; ++j)
            for (int i = 0; i <= m.grid.nx + 1; ++i) untouched += m.sed.c(i, j) == -1.0;
        EXPECT_EQ(untouched, (m.grid.nx + 2) * (m.grid.ny + 2) - set);
    }
}

// Across a bend the secondary flow carries suspension towards the inner bank: on a uniform concentration the
// transport through the interior cancels, the outer bank row loses and the inner one gains, and the volume held
// stays (equal cells). Straight flow moves nothing; the stronger the coefficient, the more it moves.
TEST(Csecond, BendCarriesSuspensionTowardsTheInnerBankAndKeepsItsVolume) {
    struct Case {
        double curv, k;
        int inner;  // the inner bank row: j = ny for a left turn, 1 for a right turn
    };
    const double c0 = 1e-3;
    std::vector<double> gained;
    for (const Case t : {Case{0.05, 3.5, 6}, Case{0.05, 7.0, 6}, Case{-0.05, 7.0, 1}, Case{0.0, 7.0, 6}}) {
        SCOPED_TRACE(::testing::Message() << "curvature " << t.curv << " k " << t.k);
        Model m = sand_reach();
        const int nx = m.grid.nx, ny = m.grid.ny, outer = ny + 1 - t.inner;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                m.sed.c(i, j) = c0;
                m.sed.curv(i, j) = t.curv;
            }
        CSECOND(setting(m), m.flow, t.k, m.sed);
        double total = 0.0;
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) total += m.sed.c(i, j) - c0;
        EXPECT_NEAR(total, 0.0, 1e-15);
        for (int j = 2; j <= ny - 1; ++j) EXPECT_EQ(m.sed.c(5, j), c0) << j;
        gained.push_back(m.sed.c(5, t.inner) - c0);
        if (t.curv == 0.0) {
            EXPECT_EQ(m.sed.c(5, t.inner), c0);
        } else {
            EXPECT_GT(m.sed.c(5, t.inner), c0);
            EXPECT_NEAR(m.sed.c(5, outer) - c0, -(m.sed.c(5, t.inner) - c0), 1e-18);
        }
    }
    EXPECT_NEAR(gained[1], 2.0 * gained[0], 1e-15);
    EXPECT_EQ(gained[2], gained[1]);
}

// In the cells of a side tributary the flow runs across the grid, so its secondary flow carries the suspension
// along i: a concentration that changes only across the main channel (along j) moves in the main channel, not
// in the tributary.
TEST(Csecond, SideTributaryCarriesAlongTheSections) {
    Model m = sand_reach();
    m.cond.j_conf = 2;
    m.cond.conf = {0, 4, 4, 6, 8, 12, 1, 1, 0};  // tributary rows 5..6, i = 9..12
    m.on = casefile::switches_of(m.cond);
    for (int j = 0; j <= m.grid.ny + 1; ++j)
        for (int i = 0; i <= m.grid.nx + 1; ++i) {
            m.sed.c(i, j) = 1e-3 * (1.0 + 0.1 * j);
            m.sed.curv(i, j) = 0.05;
        }
    const Field2D<double> before = m.sed.c;
    CSECOND(setting(m), m.flow, 7.0, m.sed);
    EXPECT_NE(m.sed.c(5, 5), before(5, 5));
    for (int i = 10; i <= 11; ++i)
        for (int j = 5; j <= 6; ++j) EXPECT_EQ(m.sed.c(i, j), before(i, j)) << i << "," << j;
}

// Sediment volume (bed volume times 1 - porosity) of the cells i0..i1, in the metric measure of the update.
double bed_volume(const Model& m, int i0, int i1) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = i0; i <= i1; ++i) v += m.bed.eta(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    return v / m.sed.porosity_factor;
}

// Without bedload the bed of the cells 2..nx-1 gains what settles onto it less what it gives up: the exchange
// wf cb - qsu over dt and the cell area, whatever the mix of depositing and eroding cells.
TEST(EtacalS, BedGainsWhatSettlesLessWhatIsPickedUp) {
    Model m = sand_reach();
    const int nx = m.grid.nx, ny = m.grid.ny;
    QSUCAL(setting(m), m.flow, m.bed, m.sed);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) m.sed.c_old(i, j) = 4e-3 * (1.0 + std::sin(0.9 * i + 0.4 * j));
    CBCAL(setting(m), m.flow, m.sed);
    double exchange = 0.0, deposit = 0.0, erosion = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 2; i <= nx - 1; ++i) {
            const double e = (m.sed.wf_cell(i, j) * m.sed.cb(i, j) - m.sed.qsu(i, j)) * m.cond.dt * m.grid.dxi *
                             m.grid.det / m.met.sj(i, j);
            exchange += e;
            (e > 0 ? deposit : erosion) += e;
        }
    ASSERT_GT(deposit, 0.0);
    ASSERT_LT(erosion, 0.0);
    const double before = bed_volume(m, 2, nx - 1), first = m.bed.eta(1, 2);
    ETACAL_S(setting(m), m.sed, m.bed, m.flow);
    EXPECT_NEAR(bed_volume(m, 2, nx - 1) - before, exchange, 1e-12 * std::abs(before));
    EXPECT_EQ(m.bed.eta(1, 2), first);
    for (int j = 1; j <= ny; ++j) EXPECT_EQ(m.sed.dzb(nx, j), m.sed.dzb(nx - 1, j));
}

// A fixed bed keeps every deposit that settles on it, and its pick-up never takes it below its initial level.
TEST(EtacalS, FixedBedKeepsItsDepositsAndErodesNoFurtherThanItsInitialLevel) {
    Model m = sand_reach();
    m.attr.fix_movable(5, 3) = 1;  // bare, under settling only
    m.attr.fix_movable(6, 3) = 1;  // under a thin deposit, with a pick-up that would take more than it
    m.bed.eta(6, 3) = m.bed.eta0(6, 3) + 1e-5;
    m.flow.hs(6, 3) = m.flow.h(6, 3) - m.bed.eta(6, 3);
    m.sed.c_old(5, 3) = 0.01;
    CBCAL(setting(m), m.flow, m.sed);
    m.sed.qsu(6, 3) = 1e-3;
    ETACAL_S(setting(m), m.sed, m.bed, m.flow);
    const double deposit = m.cond.dt * m.sed.porosity_factor * m.sed.wf_cell(5, 3) * m.sed.cb(5, 3);
    EXPECT_NEAR(m.bed.eta(5, 3) - m.bed.eta0(5, 3), deposit, 1e-12);
    EXPECT_EQ(m.bed.eta(6, 3), m.bed.eta0(6, 3));
    EXPECT_EQ(m.flow.hs(6, 3), m.flow.h(6, 3) - m.bed.eta0(6, 3));
}

TEST(SuspendedRoutines, ResultsDoNotDependOnTheThreadCount) {
    auto run = [] {
        Model m = sand_reach();
        m.cond.j_conf = 2;
        m.cond.conf = {0, 4, 4, 6, 8, 12, 1, 1, 0};
        m.on = casefile::switches_of(m.cond);
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= m.grid.nx; ++i) {
                m.flow.tausta(i, j) *= 1.0 + 0.5 * std::sin(0.7 * i + 1.3 * j);
                m.sed.c_old(i, j) = 2e-3 * (1.0 + std::cos(0.5 * i - 0.8 * j));
                m.sed.curv(i, j) = 0.02 * std::sin(0.3 * i);
            }
        m.attr.fix_movable(4, 2) = 1;
        QSUCAL(setting(m), m.flow, m.bed, m.sed);
        CBCAL(setting(m), m.flow, m.sed);
        CSOURCE(setting(m), m.flow, m.sed);
        CSECOND(setting(m), m.flow, 7.0, m.sed);
        CINFLOW(setting(m), m.flow, m.sed);
        CBCAL(setting(m), m.flow, m.sed);
        ETACAL_S(setting(m), m.sed, m.bed, m.flow);
        return std::pair{m.sed.c, m.bed.eta};
    };
    EXPECT_EQ(testing::with_threads(1, run), testing::with_threads(2, run));
}

}  // namespace
}  // namespace rivora::sediment

// Bank shift on straight rectangular reaches built in code: bank-face bedload moves both banks outward by the
// eroded volume over the bank height, the sections' nodes are spread evenly, etmove is the eta-rate of the move in
// any orientation of the channel, the metrics and depths follow the grid; margins that leave no eroding column
// keep the grid; smoothing spreads one column's shift with triangular weights; graded beds use the class fluxes.
// Keys: "j_bank", "i_erosion_start", "i_erosion_end", "j_smooth", "i_smooth", "dt", "j_mix"
// (the repose angle and porosity through Sediment).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/gcoefs.hpp"
#include "sediment/bankshift.hpp"
#include "support/fixtures.hpp"
#include "casefile/switches.hpp"

namespace rivora::sediment {
namespace {

constexpr int nx = 20, ny = 6;
constexpr double dx = 10.0, dy = 2.0, depth = 0.5, hmin = 0.005, bank = 1.0;

// Cells of 10 m x 2 m turned by `angle` about node (0, 0), a flat bed at 0 under 0.5 m of water, banks 1 m high,
// eroding between the margins; no bedload and no bed change yet.
Model reach(double angle = 0.0, int start = 2, int end = 2) {
    Model m;
    test::rectangular(m, nx, ny, dx, dy, angle);
    geometry::GCOEFS(m);
    m.cond.j_bank = 1;
    m.cond.dt = 0.5;
    m.on = casefile::switches_of(m.cond);
    m.ref.hmin = hmin;
    m.sed.tantc_inv = 1.0 / 0.7;
    m.sed.porosity_factor = 1.0 / (1.0 - 0.4);
    m.sed.i_erosion_start = start;
    m.sed.i_erosion_end = end;
    for (auto& top : m.sec.bank_top) top = {bank, bank};
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) {
            m.flow.hs(i, j) = depth;
            m.flow.h(i, j) = depth;
        }
    return m;
}

// Bank material q (m2/s, physical) entering the channel through both bank faces of every section.
void banks_feed(Model& m, double q) {
    for (int i = 0; i <= nx; ++i) {
        m.sed.qbet(i, 0) = q * m.met.et_r_vp(i, 0);
        m.sed.qbet(i, ny) = -q * m.met.et_r_vp(i, ny);
    }
}

double water(const Model& m) {
    double v = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) v += m.flow.hs(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    return v;
}

// Distance of node (i, j) from node (i, 0) of the unmoved reach, along the section and along the channel.
struct Local {
    double across, along;
};
Local local(const Model& m, int i, int j, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double px = m.grid.x(i, j), py = m.grid.y(i, j);
    return {-s * px + c * py, c * px + s * py - i * dx};
}

// The shift of one step: q dt / (1 - porosity) / bank height, on each bank of every eroding column (3..17). Node
// line i lies between cell columns i and i + 1 and moves by the mean of their shifts: lines 3..16 by the whole
// shift, lines 2 and 17 by half of it, the other lines of the margins 2..18 by 0; the other nodes spread evenly,
// etmove is the rate at which a point at rest crosses the section, the metrics are those of the new grid and every
// cell keeps its water. The same in any orientation of the reach, also along y (sections along x).
TEST(Bankshift, BankMaterialWidensTheReachEvenlyInAnyOrientation) {
    const double q = 1e-3, shift = q * 0.5 / 0.6 / bank;
    for (double angle : {0.0, 0.4, std::numbers::pi / 2, -2.5}) {
        SCOPED_TRACE(angle);
        Model m = reach(angle);
        banks_feed(m, q);
        const double before = water(m);
        BANKSHIFT(m);
        for (int i = 0; i <= nx; ++i) {
            const double s = i < 2 || i > 17 ? 0.0 : (i == 2 || i == 17 ? shift / 2 : shift);
            const double w = ny * dy, w_new = w + 2 * s;
            for (int j = 0; j <= ny; ++j) {
                const Local p = local(m, i, j, angle);
                EXPECT_NEAR(p.across, -s + w_new * j / ny, 1e-12) << i << "," << j;
                EXPECT_NEAR(p.along, 0.0, 1e-12) << i << "," << j;
                // a rate of 1e-13 1/s is a position error of 1e-12 m over the step
                EXPECT_NEAR(m.grid.etmove(i, j), s * (1.0 - 2.0 * j / ny) / m.cond.dt / ((w + w_new) / 2), 1e-13)
                    << i << "," << j;
            }
        }
        Model fresh = m;
        geometry::GCOEFS(fresh);
        const auto got = m.met.fields(), want = fresh.met.fields();
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(*got[k], *want[k]) << "metric field " << k;
        EXPECT_NEAR(water(m), before, 1e-12 * before);
        EXPECT_NEAR(m.flow.hs(10, 3), depth * (ny * dy) / (ny * dy + 2 * shift), 1e-12);
    }
}


// Each bank by itself: a deposit in its bank cell moves it out by the rise over the repose slope; bedload into the
// bank (out of the channel) moves it in by the volume over the bank height left above the bank cell's bed.
TEST(Bankshift, EachBankMovesByItsOwnCellAndFace) {
    constexpr double q = 1e-3, dt = 0.5, pf = 1.0 / 0.6;
    struct Case {
        const char* name;
        void (*set)(Model&);
        double left, right;  // shift of cell column 10, m, positive outwards
    };
    const Case cases[] = {
        {"deposit at the left bank", [](Model& m) { m.sed.dzb(10, 1) = 0.01; }, 0.01 / 0.7, 0.0},
        {"deposit at the right bank", [](Model& m) { m.sed.dzb(10, ny) = 0.014; }, 0.0, 0.014 / 0.7},
        {"bedload into the left bank over a raised bank cell",
         [](Model& m) {
             m.bed.eta(10, 1) = 0.4;
             m.sed.qbet(10, 0) = -q * m.met.et_r_vp(10, 0);
         },
         -q * dt * pf / 0.6, 0.0},
        {"bedload into the right bank", [](Model& m) { m.sed.qbet(10, ny) = q * m.met.et_r_vp(10, ny); }, 0.0,
         -q * dt * pf / bank},
        {"a bank cell at the bank top: the bank height floors at hmin",
         [](Model& m) {
             m.bed.eta(10, 1) = bank;
             m.sed.qbet(10, 0) = 1e-6 * m.met.et_r_vp(10, 0);
         },
         1e-6 * dt * pf / hmin, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = reach();
        c.set(m);
        BANKSHIFT(m);
        for (int i = 1; i <= nx; ++i) {
            EXPECT_NEAR(m.sed.db[0][i], i == 10 ? c.left : 0.0, 1e-15) << i;
            EXPECT_NEAR(m.sed.db[1][i], i == 10 ? c.right : 0.0, 1e-15) << i;
        }
        EXPECT_NEAR(m.grid.y(10, 0), -c.left / 2, 1e-12);
        EXPECT_NEAR(m.grid.y(10, ny), ny * dy + c.right / 2, 1e-12);
    }
}

// Margins whose sum reaches nx - 1 leave no eroding column: whatever the bedload and bed change, no node moves,
// etmove stays 0 and no depth changes.
TEST(Bankshift, MarginsThatLeaveNoErodingColumnKeepTheGrid) {
    const int margins[][2] = {{10, 9}, {0, 19}, {19, 0}, {20, 20}};
    for (const auto& mg : margins) {
        SCOPED_TRACE(testing::Message() << mg[0] << " " << mg[1]);
        Model m = reach(0.0, mg[0], mg[1]);
        banks_feed(m, 1e-3);
        m.sed.dzb.fill(0.01);
        const Model before = m;
        BANKSHIFT(m);
        EXPECT_EQ(m.grid.x, before.grid.x);
        EXPECT_EQ(m.grid.y, before.grid.y);
        EXPECT_EQ(m.met.sj, before.met.sj);
        EXPECT_EQ(m.flow.hs, before.flow.hs);
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) EXPECT_EQ(m.grid.etmove(i, j), 0.0);
    }
}

// One eroding column (10) with smoothing of half-width m: the shift spreads over columns 10 - 2m .. 10 + 2m with the
// weights (2m + 1 - |k|) / (2m + 1)^2, on both banks, and the bank nodes follow the smoothed shift.
TEST(Bankshift, SmoothingSpreadsOneErodingColumnWithTriangularWeights) {
    const double q = 1e-3, shift = q * 0.5 / 0.6 / bank;
    for (int half : {1, 2}) {
        SCOPED_TRACE(half);
        Model m = reach();
        m.cond.j_smooth = 1;
        m.cond.i_smooth = half;
        m.on = casefile::switches_of(m.cond);
        m.sed.qbet(10, 0) = q * m.met.et_r_vp(10, 0);
        m.sed.qbet(10, ny) = -q * m.met.et_r_vp(10, ny);
        BANKSHIFT(m);
        const double n = 2 * half + 1;
        int spread = 0;
        for (int i = 1; i <= nx; ++i) {
            const int k = std::abs(i - 10);
            const double want = k <= 2 * half ? shift * (n - k) / (n * n) : 0.0;
            for (int b : {0, 1}) EXPECT_NEAR(m.sed.db[b][i], want, 1e-15) << i;
            spread += m.sed.db[0][i] != 0.0;
        }
        EXPECT_EQ(spread, 4 * half + 1);
        for (int i = 2; i <= 18; ++i)
            EXPECT_NEAR(m.grid.y(i, 0), -(m.sed.db[0][i] + m.sed.db[0][i + 1]) / 2, 1e-12) << i;
    }
}

// The first pass of the smoothing reaches the window limits m and nx - m, so a uniform shift stays uniform up to
// them (a first pass without its limits would leave zeros there and halve the shift next to them).
TEST(Bankshift, SmoothingKeepsAUniformShiftUpToTheWindowLimits) {
    const int n = 20, half = 3;
    std::vector<double> db(n + 2, 0.25), work(n + 2, 0.0);
    smooth_bank_shift(db, work, n, half);
    for (int i = 0; i <= n + 1; ++i) EXPECT_DOUBLE_EQ(db[i], 0.25) << i;
}

// A graded bed carries its bedload per class: the bank moves by the sum of the class fluxes through its face.
TEST(Bankshift, GradedBedMovesTheBankByTheClassFluxes) {
    const double q = 1e-3;
    Model uniform = reach(), graded = reach();
    uniform.sed.qbet(10, 0) = q * uniform.met.et_r_vp(10, 0);
    graded.cond.j_mix = 1;
    graded.on = casefile::switches_of(graded.cond);
    graded.mix.allocate_classes(nx, ny, 2, 1);
    graded.mix.qbk_vp[0](10, 0) = 0.25 * q * graded.met.et_r_vp(10, 0);
    graded.mix.qbk_vp[1](10, 0) = 0.75 * q * graded.met.et_r_vp(10, 0);
    BANKSHIFT(uniform);
    BANKSHIFT(graded);
    EXPECT_GT(uniform.sed.db[0][10], 0.0);
    EXPECT_DOUBLE_EQ(graded.sed.db[0][10], uniform.sed.db[0][10]);
    EXPECT_EQ(graded.grid.y, uniform.grid.y);
}

}  // namespace
}  // namespace rivora::sediment

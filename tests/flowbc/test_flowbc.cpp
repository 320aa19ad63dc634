// Boundary and initial flow on a straight rectangular channel: Manning normal depth of the reference flow,
// the upstream levels and the initial surface, exact inflow and section discharges, hydrograph ends,
// free outflow, and the stops for sections and inflows that cannot carry the discharge.
// Keys: "j_upv", "j_conf" and the confluence node lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channel.hpp"
#include "core/fatal.hpp"
#include "flowbc/inflow_outflow.hpp"
#include "flowbc/initl.hpp"
#include "flowbc/reference.hpp"
#include "casefile/switches.hpp"

namespace rivora {
namespace {

using namespace flowbc;
using test::Channel;

// A straight channel after the set-up steps up to the initial surface: slopes, reference flow, starting
// viscosity and upstream levels (all but the last when `levels` is false).
struct Prepared {
    Channel ch;
    Model m = ch.build();
    FlowBC bc = ch.state();
    explicit Prepared(bool levels = true) {
        boundary_slopes(m, bc);
        reference_flow(m, bc);
        m.ref.snu0 = 1e-6;
        if (levels) UPWL_INI(m, bc);
    }
};

// The same channel at its initial state with the boundary values of the first row.
struct Started : Prepared {
    Started() {
        INITL(m, bc);
        interpolate_hydrograph(m.hyd, 0.0, m.clock);
    }
};

// What a routine that must stop prints: the console output and the lines of its stop (none if it returned).
struct Stop {
    std::string console;
    std::vector<std::string> lines;
};
template <class Fn>
Stop run_to_stop(Fn fn) {
    Stop out;
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (const FatalStop& stop) {
        out.lines = stop.lines;
    }
    out.console = testing::internal::GetCapturedStdout();
    return out;
}

double face_sum(const Model& m, int i) {
    double q = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j) q += m.flow.qface(i, j);
    return q;
}

TEST(ReferenceFlow, StraightChannelGivesManningNormalDepth) {
    Prepared p;
    const Channel& ch = p.ch;
    const Model& m = p.m;
    const double yn = ch.normal_depth(ch.q);
    EXPECT_NEAR(m.ref.hs0, yn, 1e-6 * yn);
    EXPECT_DOUBLE_EQ(m.ref.hmin, m.ref.hs0 / 100);
    EXPECT_NEAR(m.ref.usta0, std::sqrt(9.8 * ch.slope * yn), 1e-6);
    // U0 is the mean velocity of the uniform flow: Q / (B yn)
    EXPECT_NEAR(m.ref.u0, ch.q / (ch.width() * yn), 1e-6);
    // upstream levels: normal depth of each row's discharge above the first section's bed, within the
    // bisection tolerance of 1/1000 of the largest discharge
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(m.hyd.wl_up[k] - m.bed.eta(1, 1), ch.normal_depth(m.hyd.q[k]), 2e-3 * ch.normal_depth(m.hyd.q[k]))
            << "row " << k;
}

TEST(ReferenceFlow, FlatBedTakesTheSlopeThatMakesTheDownstreamDepthUniform) {
    Channel ch;
    ch.slope = 0.0;
    Model m = ch.build();
    m.hyd.q = {ch.q, ch.q};
    const double y_down = 1.7;
    m.hyd.wl_down = {ch.bed0 + y_down, ch.bed0 + y_down};
    FlowBC bc = ch.state();
    boundary_slopes(m, bc);
    EXPECT_EQ(bc.slope, 0.0);
    testing::internal::CaptureStdout();
    reference_flow(m, bc);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(bc.slope, 0.0);
    EXPECT_EQ(out.rfind(" Mean bed slope is not positive", 0), 0u) << out;
    EXPECT_NEAR(m.ref.hs0, y_down, 1e-6 * y_down);
}

TEST(Initl, StraightChannelStartsAtNormalDepthCarryingTheFirstDischarge) {
    Started s;
    const Channel& ch = s.ch;
    const Model& m = s.m;
    const int nx = ch.nx, ny = ch.ny;
    const double yn = ch.normal_depth(ch.q);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            EXPECT_NEAR(m.flow.hs(i, j), yn, 1e-3 * yn) << i << "," << j;
            EXPECT_DOUBLE_EQ(m.flow.h(i, j), m.bed.eta(i, j) + m.flow.hs(i, j));
            EXPECT_EQ(m.flow.h_old(i, j), m.flow.h(i, j));
        }
    for (int i = 0; i <= nx; ++i) {
        EXPECT_NEAR(face_sum(m, i), ch.q, 1e-9 * ch.q) << "section " << i;
        EXPECT_NEAR(m.flow.qc[i], ch.q, 1e-9 * ch.q) << "section " << i;
    }
    // velocity times flow area is the discharge on every face; u and u_old agree; no cross flow
    for (int i = 1; i <= nx - 1; ++i)
        for (int j = 1; j <= ny; ++j) {
            const double speed = m.flow.u(i, j) / m.met.xi_r_up(i, j);
            EXPECT_NEAR(speed * 0.5 * (m.flow.hs(i, j) + m.flow.hs(i + 1, j)) * ch.dy, ch.q / ny, 1e-9 * ch.q);
            EXPECT_EQ(m.flow.u_old(i, j), m.flow.u(i, j));
            EXPECT_EQ(m.flow.v(i, j), 0.0);
        }
    EXPECT_EQ(m.flow.hs(0, 3), m.flow.hs(1, 3));
    EXPECT_EQ(m.flow.usta(4, 4), m.ref.usta0);
    EXPECT_EQ(m.turb.snu(4, 4), m.ref.snu0);
}

// The two lateral layouts of the test channel: a tributary from the left bank (rows 4..6) and from the right
// bank (rows 3 down to 1), both joining over cells i = 9..12.
const Confluence left_bank{.m1 = 0, .m2 = 3, .j1 = 3, .j2 = 6, .i1 = 8, .i2 = 12, .s = 1, .a = 1, .b = 0};
const Confluence right_bank{.m1 = 3, .m2 = 6, .j1 = 3, .j2 = 0, .i1 = 8, .i2 = 12, .s = -1, .a = 0, .b = 1};

// The test channel with a lateral tributary carrying qt0, at its initial state; `change_bed` may alter the
// bed after the section statistics.
struct LateralStart {
    Model m;
    FlowBC bc;
    LateralStart(const Channel& ch, int j_conf, const Confluence& conf, double qt0,
                 const std::function<void(Model&)>& change_bed = {})
        : m(ch.build()), bc(ch.state()) {
        m.cond.j_conf = j_conf;
        m.cond.conf = conf;
        m.on = casefile::switches_of(m.cond);
        m.hyd.qt = {qt0, qt0};
        geometry::AVGEO_CONF(m);
        if (change_bed) change_bed(m);
        boundary_slopes(m, bc);
        bc.slope_t = bc.slope_vt = 1e-3;  // the straight test reach has no bed fall across
        reference_flow(m, bc);
        UPWL_INI(m, bc);
        INITL(m, bc);
    }
};

TEST(Initl, LateralTributaryRowsCarryItsDischargeTowardsTheMainChannel) {
    struct Case {
        int j_conf;
        Confluence conf;
        std::vector<int> rows;  // tributary rows whose v-faces lie between two wet cells
    };
    const Case cases[] = {{2, left_bank, {4, 5}}, {3, right_bank, {3, 2, 1}}};
    const double qt0 = 2.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "j_conf = " << c.j_conf);
        const Channel ch;
        LateralStart st(ch, c.j_conf, c.conf, qt0);
        const Model& m = st.m;
        for (int j : c.rows) {
            EXPECT_NEAR(st.bc.qc_t[j], qt0, 1e-9 * qt0) << "row " << j;
            for (int i = c.conf.i1 + 1; i <= c.conf.i2; ++i) EXPECT_LT(m.flow.v(i, j) * c.conf.s, 0.0) << i << "," << j;
        }
        // main sections: Q0 above the tributary's downstream end, Q0 + Qt0 from there on
        for (int i = 1; i <= ch.nx; ++i)
            EXPECT_NEAR(m.flow.qc[i], i < c.conf.i2 ? ch.q : ch.q + qt0, 1e-9 * ch.q) << "section " << i;
    }
}

// A dry tributary cell lets no water out towards the main channel but may receive it from further out,
// from either bank: the face out of it is closed, the face into it carries the tributary's flow.
TEST(Initl, LateralTributaryFaceOutOfADryCellIsClosedOnBothBanks) {
    struct Case {
        int j_conf;
        Confluence conf;
        int dry_row, out_face, in_face;  // v-face rows out of and into the dry cell
    };
    const Case cases[] = {{2, left_bank, 5, 4, 5}, {3, right_bank, 2, 2, 1}};
    const int i_dry = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "j_conf = " << c.j_conf);
        LateralStart st(Channel{}, c.j_conf, c.conf, 2.5,
                        [&](Model& m) { m.bed.eta(i_dry, c.dry_row) += 3.0; });  // above the tributary's level
        const Model& m = st.m;
        ASSERT_EQ(m.flow.hs(i_dry, c.dry_row), m.ref.hmin);
        EXPECT_EQ(m.flow.v(i_dry, c.out_face), 0.0);
        EXPECT_LT(m.flow.v(i_dry, c.in_face) * c.conf.s, 0.0);
    }
}

TEST(Initl, DryCellStartsAtMinimumDepthWithoutFlow) {
    Prepared p;
    Model& m = p.m;
    m.attr.dry_cond(7, 2) = 1;
    INITL(m, p.bc);
    EXPECT_EQ(m.flow.hs(7, 2), m.ref.hmin);
    EXPECT_EQ(m.flow.h(7, 2), m.bed.eta(7, 2) + m.ref.hmin);
    EXPECT_EQ(m.flow.u(7, 2), 0.0);
    EXPECT_EQ(m.flow.qu(7, 2), 0.0);
    EXPECT_GT(m.flow.u(7, 3), 0.0);
}

TEST(Initl, SectionThatCannotCarryTheDischargeStopsTheRun) {
    struct Case {
        const char* name;
        const char* message;
        void (*spoil)(Model&);
    };
    const Case cases[] = {
        {"all-obstacle section", " Uniform Flow Calculation didn't Converge(main)",
         [](Model& m) {
             for (int j = 1; j <= m.grid.ny; ++j) m.attr.obst(5, j) = 1;
         }},
        {"all-Qin_cell section", " Uniform Flow Calculation didn't Converge(main)",
         [](Model& m) {
             for (int j = 1; j <= m.grid.ny; ++j) m.attr.qin_cell(9, j) = 1;
         }},
        // branching tributary on a channel without a tributary slope: no conveyance at any level
        {"tributary without slope", " uniform flow calculation didn't converge(tri)",
         [](Model& m) {
             m.cond.j_conf = 1;
             m.cond.conf = {.m1 = 0, .m2 = 3, .j1 = 3, .j2 = 6, .i1 = 8, .i2 = 8, .s = 1, .a = 0, .b = 0};
             m.on = casefile::switches_of(m.cond);
             m.hyd.qt = {2.0, 2.0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p;
        c.spoil(p.m);
        const Stop stop = run_to_stop([&] { INITL(p.m, p.bc); });
        EXPECT_EQ(stop.lines, std::vector<std::string>{c.message});
        EXPECT_EQ(stop.console, std::string(c.message) + "\n");
    }
}

TEST(UpwlIni, InflowThatCannotCarryTheDischargeStopsTheRun) {
    Prepared p(false);
    for (int j = 1; j <= p.ch.ny; ++j) (j % 2 ? p.m.attr.obst : p.m.attr.qin_cell)(1, j) = 1;
    const Stop stop = run_to_stop([&] { UPWL_INI(p.m, p.bc); });
    ASSERT_EQ(stop.lines.size(), 1u);
    EXPECT_EQ(stop.lines[0].front(), ' ');
    EXPECT_NE(stop.lines[0].find("hydrograph row 1"), std::string::npos) << stop.lines[0];
    EXPECT_NE(stop.lines[0].find("main channel"), std::string::npos) << stop.lines[0];
}

TEST(Interpolation, EndsTakeTheEndRowsAndTheMiddleIsLinear) {
    Hydrograph hyd;
    hyd.time = {0.0, 100.0, 300.0};
    hyd.q = {10.0, 30.0, 20.0};
    hyd.qt = {1.0, 2.0, 4.0};
    hyd.wl_up = {5.0, 6.0, 5.5};
    hyd.wl_upt = {7.0, 8.0, 9.0};
    hyd.wl_down = {-1.0, -2.0, -3.0};
    struct Case {
        double t;
        double q, qt, wl_up, wl_upt, wl_down;
    };
    const Case cases[] = {
        {-50.0, 10.0, 1.0, 5.0, 7.0, -1.0},   // before the first row
        {0.0, 10.0, 1.0, 5.0, 7.0, -1.0},     // at the first row
        {50.0, 20.0, 1.5, 5.5, 7.5, -1.5},    // halfway through the first interval
        {200.0, 25.0, 3.0, 5.75, 8.5, -2.5},  // halfway through the second
        {300.0, 20.0, 4.0, 5.5, 9.0, -3.0},   // at the last row
        {1e6, 20.0, 4.0, 5.5, 9.0, -3.0},     // long after the last row: no extrapolation
    };
    for (const Case& c : cases) {
        Clock clk;
        interpolate_hydrograph(hyd, c.t, clk);
        EXPECT_DOUBLE_EQ(clk.q, c.q) << "t = " << c.t;
        EXPECT_DOUBLE_EQ(clk.qt, c.qt) << "t = " << c.t;
        EXPECT_DOUBLE_EQ(clk.wl_up, c.wl_up) << "t = " << c.t;
        EXPECT_DOUBLE_EQ(clk.wl_upt, c.wl_upt) << "t = " << c.t;
        EXPECT_DOUBLE_EQ(clk.wl_down, c.wl_down) << "t = " << c.t;
    }
}

TEST(Upstream, InflowCarriesExactlyQOverTheOpenFaces) {
    for (int j_upv : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "j_upv = " << j_upv);
        Started s;
        Model& m = s.m;
        m.cond.j_upv = j_upv;
        m.on = casefile::switches_of(m.cond);
        m.attr.obst(1, 2) = 1;
        m.attr.obst(1, 6) = 1;
        m.attr.qin_cell(1, 4) = 1;
        // uneven first-cell depths: the share of a face follows its Manning flow y^(5/3)
        for (int j = 1; j <= s.ch.ny; ++j) m.flow.hs(1, j) *= 1.0 + 0.1 * j;
        m.clock.q = 21.5;
        UPSTREAM(m, s.bc);
        double total = 0.0;
        for (int j = 1; j <= s.ch.ny; ++j) {
            total += m.flow.qface(0, j);
            EXPECT_EQ(m.flow.hs(0, j), m.flow.hs(1, j));
            EXPECT_EQ(m.flow.u_old(0, j), m.flow.u(0, j));
            const bool closed = j == 2 || j == 4 || j == 6;
            if (closed) {
                EXPECT_EQ(m.flow.u(0, j), 0.0) << j;
                EXPECT_EQ(m.flow.qface(0, j), 0.0) << j;
                continue;
            }
            const double y = j_upv == 1 ? m.clock.wl_up - m.bed.eta(1, j) : m.flow.hs(1, j);
            // velocity times inflow area is the face discharge
            EXPECT_NEAR(m.flow.u(0, j) / m.met.xi_r_up(0, j) * y * m.met.dn(0, j), m.flow.qface(0, j), 1e-12 * 21.5);
        }
        EXPECT_NEAR(total, 21.5, 1e-12 * 21.5);
        EXPECT_DOUBLE_EQ(m.flow.qc[0], total);
        // shares: open faces 1 and 3 in the ratio of y^(5/3)
        const double y1 = j_upv == 1 ? m.clock.wl_up - m.bed.eta(1, 1) : m.flow.hs(1, 1);
        const double y3 = j_upv == 1 ? m.clock.wl_up - m.bed.eta(1, 3) : m.flow.hs(1, 3);
        EXPECT_NEAR(m.flow.qface(0, 3) / m.flow.qface(0, 1), std::pow(y3 / y1, 5.0 / 3.0), 1e-12);
    }
}

TEST(Upstream, NoDischargeLeavesTheInflowFacesAsTheyWere) {
    Started s;
    Model& m = s.m;
    for (int j = 1; j <= s.ch.ny; ++j) m.flow.u(0, j) = m.flow.u_old(0, j) = 0.125 * j;
    m.clock.q = 0.0;
    UPSTREAM(m, s.bc);
    for (int j = 1; j <= s.ch.ny; ++j) {
        EXPECT_EQ(m.flow.u(0, j), 0.125 * j);
        EXPECT_EQ(m.flow.u_old(0, j), 0.125 * j);
    }
}

TEST(Upstream, LateralTributaryFlowsTowardsTheMainChannel) {
    struct Case {
        int j_conf;
        Confluence conf;
        int jm, jc, jg;  // inflow v-face row, cell row inside it, ghost row beyond
    };
    const Case cases[] = {
        {2, left_bank, 6, 6, 7},
        {3, right_bank, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "j_conf = " << c.j_conf);
        Started s;
        Model& m = s.m;
        m.cond.j_conf = c.j_conf;
        m.cond.conf = c.conf;
        m.on = casefile::switches_of(m.cond);
        s.bc.slope_vt = 1e-3;
        m.attr.qin_cell(10, c.jc) = 1;
        m.clock.q = 0.0;
        m.clock.qt = 3.0;
        UPSTREAM(m, s.bc);
        double total = 0.0;
        for (int i = c.conf.i1 + 1; i <= c.conf.i2; ++i) {
            total += s.bc.qface_t[i];
            EXPECT_EQ(m.flow.hs(i, c.jg), m.flow.hs(i, c.jc));
            EXPECT_EQ(m.flow.v_old(i, c.jm), m.flow.v(i, c.jm));
            if (i == 10) {
                EXPECT_EQ(m.flow.v(i, c.jm), 0.0);
            } else {
                EXPECT_LT(m.flow.v(i, c.jm) * c.conf.s, 0.0) << i;  // towards -s j
                EXPECT_NEAR(-c.conf.s * m.flow.v(i, c.jm) / m.met.et_r_vp(i, c.jm) * m.flow.hs(i, c.jc) * m.met.ds(i, c.jm),
                            s.bc.qface_t[i], 1e-12);
            }
        }
        EXPECT_NEAR(total, 3.0, 1e-12);
        EXPECT_DOUBLE_EQ(s.bc.qc_t[c.jm], total);
    }
}

TEST(Downstream, FreeOutflowOnlyInOpenCells) {
    Started s;
    Model& m = s.m;
    const int nx = s.ch.nx, ny = s.ch.ny;
    for (int j = 1; j <= ny; ++j) m.flow.hs(nx - 1, j) = 0.3 + 0.1 * j;
    m.flow.hs(nx - 1, 2) = 0.0;  // a dry neighbour gives hmin
    for (int j : {1, 2, 3, 5}) m.attr.dist_type(nx, j) = 1;
    m.attr.obst(nx, 5) = 1;           // open but an obstacle: left alone
    m.attr.dist_type(4, 1) = 1;       // open side cell
    m.flow.hs(4, 2) = 0.9;
    const Model before = m;
    DOWNSTREAM(m);
    for (int j = 1; j <= ny; ++j) {
        const bool open = j == 1 || j == 2 || j == 3;
        if (!open) {
            EXPECT_EQ(m.flow.hs(nx, j), before.flow.hs(nx, j)) << j;
            EXPECT_EQ(m.flow.h(nx, j), before.flow.h(nx, j)) << j;
            EXPECT_EQ(m.flow.h_old(nx, j), before.flow.h_old(nx, j)) << j;
            continue;
        }
        const double want = std::max(m.ref.hmin, before.flow.hs(nx - 1, j));
        EXPECT_EQ(m.flow.hs(nx, j), want) << j;
        EXPECT_EQ(m.flow.h(nx, j), m.bed.eta(nx, j) + want) << j;
        EXPECT_EQ(m.flow.h_old(nx, j), m.flow.h(nx, j)) << j;
    }
    EXPECT_EQ(m.flow.hs(4, 1), 0.9);
    EXPECT_EQ(m.flow.h(4, 1), m.bed.eta(4, 1) + 0.9);
    EXPECT_EQ(m.flow.h_old(4, 1), before.flow.h_old(4, 1));  // side cells: h only
    EXPECT_EQ(m.flow.hs(4, ny), before.flow.hs(4, ny));
}

}  // namespace
}  // namespace rivora

// Suspended sediment: pick-up rate, near-bed concentration, exchange with the bed, inflow concentration and the
// secondary-flow transport. Each cell is computed on its own from the fields of the step, so every loop is parallel.
// Keys: "dt", "j_conf" (with its node lines); the strength of the secondary-flow transport through the caller.
#include "sediment/suspended.hpp"

#include <algorithm>

#include "core/cell_loop.hpp"

namespace rivora::sediment {

namespace {

bool side_tributary(const Model& m) { return m.cond.j_conf == 2 || m.cond.j_conf == 3; }

}  // namespace

void QSUCAL(Model& m) {
    Sediment& s = m.sed;
    const Flow& f = m.flow;
    const double hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        double q = pickup_rate(f.vti(i, j), f.hs(i, j), hmin, f.tausta(i, j), s.sgd_cell(i, j), s.wf_cell(i, j));
        if (q > 0.0 && m.attr.fix_movable(i, j) == 1)
            q *= cover_factor(m.bed.eta(i, j) - m.bed.eta0(i, j), s.diam_cell(i, j));
        s.qsu(i, j) = q;
    });
}

void CBCAL(Model& m) {
    Sediment& s = m.sed;
    const Flow& f = m.flow;
    const double hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        s.cb(i, j) = near_bed_concentration(s.c_old(i, j), f.hs(i, j), hmin, f.usta(i, j), s.wf_cell(i, j));
    });
}

void CSOURCE(Model& m) {
    Sediment& s = m.sed;
    const double hmin = m.ref.hmin, dt = m.cond.dt;
    each_cell(m, [&](int i, int j) {
        s.c(i, j) = exchanged_concentration(s.c_old(i, j), s.qsu(i, j), s.wf_cell(i, j), s.cb(i, j), m.flow.hs(i, j),
                                            hmin, dt);
    });
}

void CINFLOW(Model& m) {
    Sediment& s = m.sed;
    const Flow& f = m.flow;
    // the cell (inside) and the ghost cell beyond it take the equilibrium of the cell inside
    auto impose = [&](int i_in, int j_in, int i_out, int j_out) {
        const Concentration e = equilibrium_concentration(s.qsu(i_in, j_in), s.wf_cell(i_in, j_in), f.usta(i_in, j_in));
        s.c(i_in, j_in) = s.c(i_out, j_out) = e.c;
        s.cb(i_in, j_in) = s.cb(i_out, j_out) = e.cb;
    };
    for (int j = 1; j <= m.grid.ny; ++j) impose(1, j, 0, j);
    if (side_tributary(m)) {
        const Confluence& t = m.cond.conf;
        for (int i = t.i1 + 1; i <= t.i2; ++i) impose(i, t.j2 + t.b, i, t.j2 + t.a);
    }
}

void CSECOND(Model& m, double k) {
    Sediment& s = m.sed;
    const Flow& f = m.flow;
    const double dt = m.cond.dt;
    Field2D<double>& F = s.sec_work;
    each_in(box::whole(m.grid), [&](int i, int j) { F(i, j) = s.c(i, j) * f.up(i, j) * f.hs(i, j) * s.curv(i, j); });

    // a side tributary runs across the grid: there the transverse direction is i, turned by its sign s
    const bool trib = side_tributary(m);
    const Confluence& t = m.cond.conf;
    const int trib_lo = std::min(t.j1 + t.a, t.j2 + t.b), trib_hi = std::max(t.j1 + t.a, t.j2 + t.b);
    auto in_tributary = [&](int i, int j) { return trib && i > t.i1 && i <= t.i2 && j >= trib_lo && j <= trib_hi; };
    each_cell(m, [&](int i, int j) {
        const double d = in_tributary(i, j) ? -k * (F(i + t.s, j) - F(i - t.s, j)) : -k * (F(i, j + 1) - F(i, j - 1));
        const double c = s.c(i, j) + d * dt;
        s.c(i, j) = c < tiny_suspended ? 0.0 : c;
    });
}

}  // namespace rivora::sediment

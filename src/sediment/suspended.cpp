// Suspended sediment: pick-up rate, near-bed concentration, exchange with the bed, inflow concentration and the
// secondary-flow transport. Each cell is computed on its own from the fields of the step, so every loop is parallel.
// Keys: "dt", "j_conf" (with its node lines); the strength of the secondary-flow transport through the caller.
#include "sediment/suspended.hpp"

#include <algorithm>

#include "core/cell_loop.hpp"

namespace rivora::sediment {

void QSUCAL(const Setting& in, const Flow& f, const Bed& bed, Sediment& s) {
    const double hmin = in.ref.hmin;
    each_cell(in.grid, [&](int i, int j) {
        double q = pickup_rate(f.vti(i, j), f.hs(i, j), hmin, f.tausta(i, j), s.sgd_cell(i, j), s.wf_cell(i, j));
        if (q > 0.0 && in.attr.fix_movable(i, j) == 1)
            q *= cover_factor(bed.eta(i, j) - bed.eta0(i, j), s.diam_cell(i, j));
        s.qsu(i, j) = q;
    });
}

void CBCAL(const Setting& in, const Flow& f, Sediment& s) {
    const double hmin = in.ref.hmin;
    each_cell(in.grid, [&](int i, int j) {
        s.cb(i, j) = near_bed_concentration(s.c_old(i, j), f.hs(i, j), hmin, f.usta(i, j), s.wf_cell(i, j));
    });
}

void CSOURCE(const Setting& in, const Flow& f, Sediment& s) {
    const double hmin = in.ref.hmin, dt = in.cond.dt;
    each_cell(in.grid, [&](int i, int j) {
        s.c(i, j) = exchanged_concentration(s.c_old(i, j), s.qsu(i, j), s.wf_cell(i, j), s.cb(i, j), f.hs(i, j),
                                            hmin, dt);
    });
}

void CINFLOW(const Setting& in, const Flow& f, Sediment& s) {
    // the cell (inside) and the ghost cell beyond it take the equilibrium of the cell inside
    auto impose = [&](int i_in, int j_in, int i_out, int j_out) {
        const Concentration e = equilibrium_concentration(s.qsu(i_in, j_in), s.wf_cell(i_in, j_in), f.usta(i_in, j_in));
        s.c(i_in, j_in) = s.c(i_out, j_out) = e.c;
        s.cb(i_in, j_in) = s.cb(i_out, j_out) = e.cb;
    };
    for (int j = 1; j <= in.grid.ny; ++j) impose(1, j, 0, j);
    if (in.on.side_tributary()) {
        const Confluence& t = in.cond.conf;
        for (int i = t.i1 + 1; i <= t.i2; ++i) impose(i, t.j2 + t.b, i, t.j2 + t.a);
    }
}

void CSECOND(const Setting& in, const Flow& f, double k, Sediment& s) {
    const int nx = in.grid.nx, ny = in.grid.ny;
    const double dt = in.cond.dt;
    Field2D<double>& F = s.sec_work;
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) F(i, j) = s.c(i, j) * f.up(i, j) * f.hs(i, j) * s.curv(i, j);

    // a side tributary runs across the grid: there the transverse direction is i, turned by its sign s
    const bool trib = in.on.side_tributary();
    const Confluence& t = in.cond.conf;
    const int trib_lo = std::min(t.j1 + t.a, t.j2 + t.b), trib_hi = std::max(t.j1 + t.a, t.j2 + t.b);
    auto in_tributary = [&](int i, int j) { return trib && i > t.i1 && i <= t.i2 && j >= trib_lo && j <= trib_hi; };
    each_cell(in.grid, [&](int i, int j) {
        const double d = in_tributary(i, j) ? -k * (F(i + t.s, j) - F(i - t.s, j)) : -k * (F(i, j + 1) - F(i, j - 1));
        const double c = s.c(i, j) + d * dt;
        s.c(i, j) = c < tiny_suspended ? 0.0 : c;
    });
}

}  // namespace rivora::sediment

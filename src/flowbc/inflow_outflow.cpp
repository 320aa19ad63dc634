// Per-step flow boundary values: hydrograph interpolation, inflow distribution and free outflow.
// Inflow: each open inflow face gets the share y dn V / sum(y dn V) of the discharge, V = y^(2/3)/n sqrt(I_v);
// outflow: zero depth gradient into "DistType" = 1 cells. Keys: "j_upv", "j_conf", confluence node lines.
#include "flowbc/inflow_outflow.hpp"

#include <algorithm>

#include "flowbc/conveyance.hpp"

namespace rivora::flowbc {

namespace {

// Inflow through the u-faces (0, j), j in cells, into cells (1, j). Depths not above `cut` carry nothing.
// Returns the discharge through the faces, or nothing when no open face carries flow (faces left unchanged).
std::optional<double> inflow_ufaces(Model& m, FlowBC& bc, Span cells, double level, double q, double slope,
                                    double cut) {
    const Attributes& a = m.attr;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    Flow& fl = m.flow;
    const double sqrt_i = std::sqrt(slope);
    const bool from_level = m.on.inflow_depth_from_level;

    double sum = 0.0;
    for (int j = cells.lo; j <= cells.hi; ++j) {
        fl.hs(0, j) = fl.hs(1, j);
        const double y0 = from_level ? level - eta(1, j) : fl.hs(1, j);
        const double y = y0 > cut ? y0 : 0.0;
        bc.y_in[j] = y;
        bc.v_in[j] = manning_speed(y, a.sn(1, j), sqrt_i);
        bc.w_in[j] = closed_cell(a, 1, j) ? 0.0 : y * g.dn(0, j) * bc.v_in[j];
        sum += bc.w_in[j];
    }
    if (!(sum > 0.0)) return std::nullopt;

    double qsum = 0.0;
    for (int j = cells.lo; j <= cells.hi; ++j) {
        const double u = closed_cell(a, 1, j) ? 0.0 : bc.v_in[j] * q / sum * g.xi_r_up(0, j);
        fl.u(0, j) = fl.u_old(0, j) = u;
        fl.qu(0, j) = bc.y_in[j] * u / g.sj(1, j);
        fl.qface(0, j) = bc.w_in[j] * q / sum;
        qsum += fl.qface(0, j);
    }
    return qsum;
}

// Lateral tributary: inflow through the v-faces (i, jm) of the inflow edge into cells (i, jc), flowing
// towards -s j. Depths not above 2 hmin carry nothing; face discharges are counted in the flow direction.
void inflow_vfaces(Model& m, FlowBC& bc) {
    const Attributes& a = m.attr;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const Confluence& f = m.cond.conf;
    Flow& fl = m.flow;
    const LateralInflow e = lateral_inflow(f, m.on.tributary);
    const double sqrt_i = std::sqrt(bc.slope_vt);
    const double cut = 2.0 * m.ref.hmin, level = m.clock.wl_upt, q = m.clock.qt;
    const bool from_level = m.on.inflow_depth_from_level;

    double sum = 0.0;
    for (int i = f.i1 + 1; i <= f.i2; ++i) {
        fl.hs(i, e.jg) = fl.hs(i, e.jc);
        const double y0 = from_level ? level - eta(i, e.jc) : fl.hs(i, e.jc);
        const double y = y0 > cut ? y0 : 0.0;
        bc.y_in[i] = y;
        bc.v_in[i] = manning_speed(y, a.sn(i, e.jc), sqrt_i);
        bc.w_in[i] = closed_cell(a, i, e.jc) ? 0.0 : -f.s * y * g.ds(i, e.jm) * bc.v_in[i];
        sum += bc.w_in[i];
    }
    if (!(std::abs(sum) > 0.0)) return;  // no open face carries flow (or the slope gave NaN)

    double qsum = 0.0;
    for (int i = f.i1 + 1; i <= f.i2; ++i) {
        const double v = closed_cell(a, i, e.jc) ? 0.0 : bc.v_in[i] * q / sum * g.et_r_vp(i, e.jm);
        fl.v(i, e.jm) = fl.v_old(i, e.jm) = v;
        fl.qv(i, e.jm) = bc.y_in[i] * v / g.sj(i, e.jm);
        bc.qface_t[i] = bc.w_in[i] * q / sum;
        qsum += bc.qface_t[i];
    }
    bc.qc_t[e.jm] = qsum;
}

}  // namespace

void interpolate_hydrograph(const Hydrograph& hyd, double t, Clock& clk) {
    const int last = hyd.rows() - 1;
    int k0 = 0, k1 = 0;
    double w = 0.0;
    if (t <= 0.0) {
        k0 = k1 = 0;
    } else if (t > hyd.time[last]) {
        k0 = k1 = last;
    } else {
        k0 = k1 = last;  // times that fall in no interval (a table out of order) take the last row
        for (int k = 1; k <= last; ++k) {
            if (hyd.time[k - 1] <= t && t <= hyd.time[k]) {
                k0 = k - 1, k1 = k;
                const double span = hyd.time[k] - hyd.time[k - 1];
                w = span > 0.0 ? (t - hyd.time[k - 1]) / span : 1.0;  // a repeated time takes the later row
            }
        }
    }
    auto at = [&](const std::vector<double>& col) { return col[k0] + (col[k1] - col[k0]) * w; };
    clk.q = at(hyd.q);
    clk.qt = at(hyd.qt);
    clk.wl_up = at(hyd.wl_up);
    clk.wl_upt = at(hyd.wl_upt);
    clk.wl_down = at(hyd.wl_down);
}

void UPSTREAM(Model& m, FlowBC& bc) {
    const Clock& clk = m.clock;
    if (clk.q > 0.0) {
        if (auto q = inflow_ufaces(m, bc, main_inflow_cells(m), clk.wl_up, clk.q, bc.slope_v, 0.0)) m.flow.qc[0] = *q;
    }
    if (clk.qt > 0.0) {
        const Confluence& f = m.cond.conf;
        switch (layout(m.on)) {
            case Layout::branching:
                if (auto q = inflow_ufaces(m, bc, Span{f.j1 + 1, f.j2}, clk.wl_upt, clk.qt, bc.slope_vt,
                                           2.0 * m.ref.hmin))
                    bc.qc_t[0] = *q;
                break;
            case Layout::lateral: inflow_vfaces(m, bc); break;
            default: break;
        }
    }
}

void DOWNSTREAM(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double hmin = m.ref.hmin;
    const Attributes& a = m.attr;
    const Field2D<double>& eta = m.bed.eta;
    Flow& fl = m.flow;
    auto open = [&](int i, int j) { return a.obst(i, j) == 0 && a.dist_type(i, j) == 1; };

    // open side rows: depth of the row inside (the corners of the last column are outflow cells)
    for (int i = 1; i <= nx - 1; ++i) {
        if (open(i, 1)) {
            fl.hs(i, 1) = std::max(hmin, fl.hs(i, 2));
            fl.h(i, 1) = eta(i, 1) + fl.hs(i, 1);
        }
        if (open(i, ny)) {
            fl.hs(i, ny) = std::max(hmin, fl.hs(i, ny - 1));
            fl.h(i, ny) = eta(i, ny) + fl.hs(i, ny);
        }
    }
    // outflow end: depth of the section upstream
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        if (!open(nx, j)) continue;
        fl.hs(nx, j) = std::max(hmin, fl.hs(nx - 1, j));
        fl.h(nx, j) = fl.h_old(nx, j) = eta(nx, j) + fl.hs(nx, j);
    }
}

}  // namespace rivora::flowbc

// Reference uniform flow and the upstream-level table: slopes, reference depth and scales, and per hydrograph row
// the inflow level at which Manning flow y^(5/3)/n sqrt(I) over the inflow cells carries that row's discharge.
// Keys: "j_upv_slope", "upv_slope", "upv_slope_t", "j_conf" and the confluence node lines.
#include "flowbc/reference.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "flowbc/conveyance.hpp"

namespace rivora::flowbc {

namespace {

constexpr double slope_floor = 1e-8;      // slopes below this take the fallback slope
constexpr double depth_floor = 1e-4;      // smallest downstream depth of the fallback slope, m
constexpr double bracket_factor = 1000.0;  // upper bracket: this many uniform-flow depths above the mean bed
constexpr int max_trials = 200;           // bisection trials per row before the run stops

[[noreturn]] void level_not_found(int row, const char* channel) {
    fatal({fmtf::ld(fmt::format("Upstream water level not found for hydrograph row {} ({}): no level in the "
                                "bracket carries its discharge",
                                row + 1, channel))});
}

// Discharge through one inflow face of width w at depth y: y w y^(2/3) / n sqrt(I), in this order.
double face_discharge(double y, double w, double n, double sqrt_i) { return y * w * std::pow(y, two_thirds) / n * sqrt_i; }

double largest(const std::vector<double>& v) {
    double mx = v.empty() ? 0.0 : v.front();
    for (double x : v) mx = std::max(mx, x);
    return mx;
}

// Levels of every row with a discharge; a dry row keeps the level last found (0 before the first).
template <class FlowAt>
void fill_levels(const std::vector<double>& q, std::vector<double>& level, double lo, double hi, double q_max,
                 const char* channel, FlowAt flow) {
    const double tol = q_max / 1000.0;
    double last = 0.0;
    for (std::size_t k = 0; k < q.size(); ++k) {
        if (q[k] > constants::q_small) {
            auto s = bisect_level(lo, hi, q[k], max_trials, flow, [&](double f) { return std::abs(f - q[k]) < tol; });
            if (!s) level_not_found(static_cast<int>(k), channel);
            last = *s;
        }
        level[k] = last;
    }
}

}  // namespace

void boundary_slopes(const Model& m, FlowBC& bc) {
    const Conditions& c = m.cond;
    const double ib = m.sec.slope_bed, it = m.sec.slope_trib;
    bc.slope = ib > 0.0 ? ib : 0.0;
    bc.slope_t = ib > 0.0 ? it : 0.0;
    bc.slope_v = m.on.inflow_slopes_given ? c.upv_slope : ib;
    bc.slope_vt = m.on.inflow_slopes_given ? c.upv_slope_t : it;
}

double inflow_width(const Model& m) {
    double w0 = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j) {
        const int blocked = (m.attr.obst_node(0, j - 1) == 1) + (m.attr.obst_node(0, j) == 1);
        w0 += m.met.dn(0, j) * (blocked == 0 ? 1.0 : blocked == 1 ? 0.5 : 0.0);
    }
    return w0;
}

double fallback_slope(const Model& m, double q_max, double w0) {
    const double y = std::max(depth_floor, m.hyd.wl_down[0] - m.sec.zbmin[m.grid.nx]);
    const double r = m.attr.n_bed * q_max / w0 / std::pow(y, 5.0 / 3.0);
    return r * r;
}

void reference_flow(Model& m, FlowBC& bc) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double q0 = m.hyd.q[0];
    const double n_ref = m.attr.sn(nx, ny / 2);
    Reference& r = m.ref;
    if (q0 < constants::q_small) {
        r.hs0 = std::max(0.0, m.hyd.wl_down[0] - m.sec.zbave[nx]);
    } else {
        if (bc.slope <= 0.0) {
            bc.slope = fallback_slope(m, largest(m.hyd.q), inflow_width(m));
            fmt::print("{}\n", fmtf::ld("Mean bed slope is not positive; the reference depth uses the slope", bc.slope));
        }
        r.hs0 = std::pow(q0 * n_ref / (std::sqrt(bc.slope) * m.sec.width_mean), constants::uniform_depth_exponent);
    }
    // without a reference depth the dry threshold and the iteration tolerance would be 0
    if (!(r.hs0 > 0.0))
        fatal({fmtf::ld(fmt::format("The reference depth is 0: the first discharge of the hydrograph is {} m3/s and "
                                    "the mean bed of the last section lies at {:.3f} m, above the downstream level, "
                                    "elevation 0 m",
                                    q0, m.sec.zbave[nx] + m.grid.datum)),
               fmtf::ld("Start the hydrograph with a positive first discharge (above 1e-6 m3/s)")});
    r.hmin = r.hs0 / 100.0;
    r.usta0 = std::sqrt(constants::g * bc.slope * r.hs0);
    r.u0 = std::sqrt(bc.slope) * std::pow(r.hs0, two_thirds) / n_ref;
}

void UPWL_INI(Model& m, FlowBC& bc) {
    const int ny = m.grid.ny;
    const Attributes& a = m.attr;
    const Metrics& g = m.met;
    const Sections& sec = m.sec;
    const Field2D<double>& eta = m.bed.eta;
    Hydrograph& hyd = m.hyd;

    const double q_max = largest(hyd.q), qt_max = largest(hyd.qt);
    const double w0 = inflow_width(m);
    if (bc.slope < slope_floor) bc.slope = fallback_slope(m, q_max, w0);
    if (bc.slope_v < slope_floor) bc.slope_v = fallback_slope(m, q_max, w0);

    // Main channel: inflow cells (1, j) through the faces (0, j).
    const double n1 = a.sn(1, ny / 2);
    const double ha = std::pow(n1 * q_max / (sec.bsec[1] * std::sqrt(bc.slope)), constants::uniform_depth_exponent);
    const double hb = std::pow(n1 * q_max / (sec.bsec[1] * std::sqrt(bc.slope_v)), constants::uniform_depth_exponent);
    const double d = bracket_factor * std::max(ha, hb);
    const Span cells = main_inflow_cells(m);
    const double sqrt_iv = std::sqrt(bc.slope_v);
    auto main_flow = [&](double s) {
        double f = 0.0;
        for (int j = cells.lo; j <= cells.hi; ++j) {
            const double y = s - eta(1, j);
            if (y > 0.0 && !closed_cell(a, 1, j)) f += face_discharge(y, g.dn(0, j), a.sn(1, j), sqrt_iv);
        }
        return f;
    };
    fill_levels(hyd.q, hyd.wl_up, sec.zbmin[1], sec.zbave[1] + d, q_max, "main channel", main_flow);

    const Confluence& f = m.cond.conf;
    const double sqrt_ivt = std::sqrt(bc.slope_vt);
    switch (layout(m.on)) {
        case Layout::branching: {
            // Tributary inflow cells (1, j), j = J1+1..J2, through the faces (0, j).
            const double nt = a.sn(1, (f.j1 + 1 + f.j2) / 2);
            const double dt = bracket_factor * std::pow(nt * qt_max / (sqrt_ivt * sec.bsec_trib[1]), constants::uniform_depth_exponent);
            auto trib_flow = [&](double s) {
                double q = 0.0;
                for (int j = f.j1 + 1; j <= f.j2; ++j) {
                    const double y = s - eta(1, j);
                    if (y > 0.0 && !closed_cell(a, 1, j)) q += face_discharge(y, g.dn(0, j), a.sn(1, j), sqrt_ivt);
                }
                return q;
            };
            fill_levels(hyd.qt, hyd.wl_upt, sec.zbmin_trib[1], sec.zbave_trib[1] + dt, qt_max, "tributary", trib_flow);
            break;
        }
        case Layout::lateral: {
            // Tributary inflow cells (i, jc), i = I1+1..I2, along the inflow edge.
            const LateralInflow e = lateral_inflow(f, m.on.tributary);
            const double nt = a.sn((f.i1 + 1 + f.i2) / 2, e.jc);
            const double dt =
                bracket_factor * std::pow(nt * qt_max / (sqrt_ivt * sec.bsec_trib[e.jm]), constants::uniform_depth_exponent);
            auto trib_flow = [&](double s) {
                double q = 0.0;
                for (int i = f.i1 + 1; i <= f.i2; ++i) {
                    const double y = s - eta(i, e.jc);
                    if (y > 0.0 && !closed_cell(a, i, e.jc))
                        q += face_discharge(y, g.dn(i, e.jc), a.sn(i, e.jc), sqrt_ivt);
                }
                return q;
            };
            fill_levels(hyd.qt, hyd.wl_upt, sec.zbmin_trib[e.jc], sec.zbave_trib[e.jc] + dt, qt_max, "tributary",
                        trib_flow);
            break;
        }
        default: break;
    }
}

}  // namespace rivora::flowbc

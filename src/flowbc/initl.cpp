// Initial water surface and velocities: section levels by bisection on Manning uniform flow
// F(S) = sum y^(2/3)/n sqrt(I) y b over wet open cells, depths from the levels, face speeds sqrt(I) y^(2/3)/n
// scaled per section to the target discharge. Keys: "j_conf", confluence node lines, "DryCond".
#include "flowbc/initl.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/cell_loop.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "flowbc/conveyance.hpp"

namespace rivora::flowbc {

namespace {

constexpr int max_trials = 501;       // bisection trials per section before the run stops
constexpr double head_room = 5.0;     // upper bracket: this many reference depths above the highest bed

struct Section {
    Span cells;
    double target;
};

Span clamp(Span s, int lo, int hi) { return {std::max(s.lo, lo), std::min(s.hi, hi)}; }

// Tributary rows of the lateral layout, from the main channel outward: J1 + a, J1 + a + s, ..., J2 + b.
template <class Fn>
void each_trib_row(const Confluence& f, Fn fn) {
    const int first = f.j1 + f.a, last = f.j2 + f.b;
    if (f.s > 0)
        for (int j = first; j <= last; ++j) fn(j);
    else
        for (int j = first; j >= last; --j) fn(j);
}

// Level of one section: bisection between lo and hi, relative tolerance; nothing when it does not converge.
template <class FlowAt>
std::optional<double> converged_level(double lo, double hi, double target, FlowAt flow) {
    return bisect_level(lo, hi, target, max_trials, flow,
                        [&](double f) { return std::abs(f - target) / target < constants::section_rel_tol; });
}
// As converged_level; stops the run with `message`.
template <class FlowAt>
double section_level(double lo, double hi, double target, const char* message, FlowAt flow) {
    const auto s = converged_level(lo, hi, target, flow);
    if (!s) fatal({fmtf::ld(message)});
    return *s;
}

// Manning discharge at level s through one section: cross-section `line` over cells j (width
// (dn(i, j) + dn(i-1, j)) / 2), or tributary row `line` over cells i (width (ds(i, j) + ds(i, j-1)) / 2).
double section_flow(const Model& m, bool row, int line, Span cells, double s, double sqrt_i) {
    const Attributes& a = m.attr;
    const Metrics& g = m.met;
    double f = 0.0;
    for (int k = cells.lo; k <= cells.hi; ++k) {
        const int i = row ? k : line, j = row ? line : k;
        const double y = s - m.bed.eta(i, j);
        if (y > m.ref.hmin && !closed_cell(a, i, j)) {
            const double b = row ? (g.ds(i, j) + g.ds(i, j - 1)) / 2 : (g.dn(i, j) + g.dn(i - 1, j)) / 2;
            f += manning_speed(y, a.sn(i, j), sqrt_i) * y * b;
        }
    }
    return f;
}

// Unit flux and discharge of u-face (i, j) from its velocity u_old; returns the face discharge.
double ufluxes(Model& m, int i, int j) {
    Flow& fl = m.flow;
    const Metrics& g = m.met;
    const double hl = fl.hs(i, j), hr = fl.hs(i + 1, j), u = fl.u_old(i, j);
    fl.qu(i, j) = (hl + hr) * u / (g.sj(i, j) + g.sj(i + 1, j));
    fl.qface(i, j) = (u / g.xi_r_up(i, j)) * (hl + hr) / 2 * g.dn(i, j) * g.sin_up(i, j);
    return fl.qface(i, j);
}

// Unit flux of v-face (i, j) from its velocity v_old; returns the face discharge along +j.
double vfluxes(Model& m, int i, int j) {
    Flow& fl = m.flow;
    const Metrics& g = m.met;
    const double hl = fl.hs(i, j), hr = fl.hs(i, j + 1), v = fl.v_old(i, j);
    fl.qv(i, j) = (hl + hr) * v / (g.sj(i, j) + g.sj(i, j + 1));
    return (v / g.et_r_vp(i, j)) * (hl + hr) / 2 * g.ds(i, j);
}

// Manning velocity of u-face (i, j) on slope sqrt_i, cut at a dry upstream cell and between obstacle nodes.
double uface_speed(Model& m, int i, int j, double sqrt_i) {
    const Flow& fl = m.flow;
    const double hmin = m.ref.hmin, hl = fl.hs(i, j), hr = fl.hs(i + 1, j);
    const double v = sqrt_i * std::pow((hl + hr) / 2, two_thirds) / m.attr.sn_up(i, j);
    double u = v * m.met.xi_r_up(i, j);
    if ((hl <= hmin && u > 0.0) || (hr <= hmin && u < 0.0)) u = 0.0;
    if (m.attr.obst_node(i, j - 1) == 1 && m.attr.obst_node(i, j) == 1) u = 0.0;
    return u;
}

// Manning velocity of tributary v-face (i, j), flowing towards -s j; no flow out of a dry cell, whichever
// bank the tributary joins from (its source cell is (i, j+1) from the left bank, (i, j) from the right).
double vface_speed(Model& m, int i, int j, double sqrt_i, int s) {
    const Flow& fl = m.flow;
    const double hmin = m.ref.hmin, hl = fl.hs(i, j), hr = fl.hs(i, j + 1);
    const double speed = sqrt_i * std::pow((hl + hr) / 2, two_thirds) / m.attr.sn_vp(i, j);
    double v = -s * speed * m.met.et_r_vp(i, j);
    if ((hl <= hmin && v > 0.0) || (hr <= hmin && v < 0.0)) v = 0.0;
    if (m.attr.obst_node(i - 1, j) == 1 && m.attr.obst_node(i, j) == 1) v = 0.0;
    return v;
}

// Manning velocities of the u-faces (i, j), j in faces; returns the section discharge through them.
double set_ufaces(Model& m, int i, Span faces, double sqrt_i) {
    double q = 0.0;
    for (int j = faces.lo; j <= faces.hi; ++j) {
        m.flow.u_old(i, j) = uface_speed(m, i, j, sqrt_i);
        q += ufluxes(m, i, j);
    }
    return q;
}

// Scales the u-faces (i, j), j in faces, from the discharge `now` to `target`; returns the new discharge.
// A section that carries nothing stays as it is.
double scale_ufaces(Model& m, int i, Span faces, double target, double now) {
    if (now == 0.0) return now;
    const double factor = target / now;
    double q = 0.0;
    for (int j = faces.lo; j <= faces.hi; ++j) {
        m.flow.u_old(i, j) *= factor;
        q += ufluxes(m, i, j);
    }
    return q;
}

}  // namespace

void INITL(Model& m, FlowBC& bc) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Conditions& c = m.cond;
    const Confluence& f = c.conf;
    const Layout lay = layout(m.on);
    const bool branching = lay == Layout::branching, lateral = lay == Layout::lateral;
    const double q0 = m.hyd.q[0];
    const double qt0 = branching || lateral ? m.hyd.qt[0] : 0.0;
    const Reference& ref = m.ref;
    const double hmin = ref.hmin;
    const double sqrt_i = std::sqrt(bc.slope), sqrt_it = std::sqrt(bc.slope_t);
    const Sections& sec = m.sec;
    const Field2D<double>& eta = m.bed.eta;
    Flow& fl = m.flow;
    std::vector<double>& level = bc.level;
    std::vector<double>& level_t = bc.level_t;

    // Cells and target discharge of main section i; joint flow below the junction.
    auto main_section = [&](int i) -> Section {
        switch (lay) {
            case Layout::none: return {{1, ny}, q0};
            case Layout::branching: return i < f.i2 ? Section{{1, f.m2}, q0} : Section{{1, ny}, q0 + qt0};
            default: return {{f.m1 + 1, f.m2}, i < f.i2 ? q0 : q0 + qt0};
        }
    };
    // Faces of main section i that get a velocity: as the section, but the branching split ends at I1.
    auto main_faces = [&](int i) -> Span {
        if (branching) return i <= f.i1 ? Span{1, f.m2} : Span{1, ny};
        return main_section(i).cells;
    };
    const Span trib_cells = clamp({f.j1 + 1, f.j2}, 1, ny);  // branching tributary, level search
    const Span trib_band = clamp({f.j1, f.j2}, 1, ny);       // branching tributary, depths and faces
    const Span trib_cols{f.i1 + 1, f.i2};                     // lateral tributary cells along i

    // 1. main section levels, each on its own (spread over the threads: a bisection of a whole cross-section
    // per section); the last section takes the downstream level
    level[nx] = m.hyd.wl_down[0];
    bool converged = true;
#pragma omp parallel for schedule(dynamic, 16) reduction(&& : converged)
    for (int i = 1; i <= nx - 1; ++i) {
        const Section s = main_section(i);
        const auto lv = converged_level(sec.zbmin[i], sec.zbmax[i] + head_room * ref.hs0, s.target,
                                        [&](double lv) { return section_flow(m, false, i, s.cells, lv, sqrt_i); });
        if (lv)
            level[i] = *lv;
        else
            converged = false;
    }
    if (!converged) fatal({fmtf::ld("Uniform Flow Calculation didn't Converge(main)")});

    // 2. tributary levels: per section (branching) or per cell row (lateral)
    constexpr const char* trib_message = "uniform flow calculation didn't converge(tri)";
    if (branching) {
        for (int i = 1; i <= f.i1; ++i)
            level_t[i] = section_level(sec.zbmin_trib[i], sec.zbmax_trib[i] + head_room * ref.hs0, qt0, trib_message,
                                       [&](double lv) { return section_flow(m, false, i, trib_cells, lv, sqrt_it); });
    } else if (lateral) {
        each_trib_row(f, [&](int j) {
            level_t[j] = section_level(sec.zbmin_trib[j], sec.zbmax_trib[j] + head_room * ref.hs0, qt0, trib_message,
                                       [&](double lv) { return section_flow(m, true, j, trib_cols, lv, sqrt_it); });
        });
    }

    // 3. depths and levels from the section levels
    auto set_depth = [&](int i, int j, double lv) {
        fl.hs(i, j) = std::max(hmin, lv - eta(i, j));
        fl.h(i, j) = fl.h_old(i, j) = eta(i, j) + fl.hs(i, j);
    };
    each_cell(m, [&](int i, int j) { set_depth(i, j, level[i]); });
    if (branching) {
#pragma omp parallel for schedule(static)
        for (int j = trib_band.lo; j <= trib_band.hi; ++j)
            for (int i = 1; i <= f.i1; ++i) set_depth(i, j, level_t[i]);
    } else if (lateral) {
        each_trib_row(f, [&](int j) {
            for (int i = trib_cols.lo; i <= trib_cols.hi; ++i) set_depth(i, j, level_t[j]);
        });
    }

    // 4. Manning face velocities and section discharges (a section's faces are its own: any thread)
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= nx - 1; ++i) fl.qc[i] = set_ufaces(m, i, main_faces(i), sqrt_i);
    // A lateral tributary flows towards -s j: its row discharges are counted in that direction.
    const int side = f.s;
    if (branching) {
        for (int i = 1; i <= f.i1 - 1; ++i) bc.qc_t[i] = set_ufaces(m, i, trib_band, sqrt_it);
    } else if (lateral) {
        each_trib_row(f, [&](int j) {
            double q = 0.0;
            for (int i = trib_cols.lo; i <= trib_cols.hi; ++i) {
                fl.v_old(i, j) = vface_speed(m, i, j, sqrt_it, side);
                q += vfluxes(m, i, j);
            }
            bc.qc_t[j] = -side * q;
        });
    }

    // 5. scale every section to its target discharge
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= nx - 1; ++i) {
        const Section sc = main_section(i);
        fl.qc[i] = scale_ufaces(m, i, sc.cells, sc.target, fl.qc[i]);
    }
    if (branching) {
        for (int i = 1; i <= f.i1 - 1; ++i) bc.qc_t[i] = scale_ufaces(m, i, trib_band, qt0, bc.qc_t[i]);
    } else if (lateral) {
        each_trib_row(f, [&](int j) {
            if (bc.qc_t[j] == 0.0) return;
            const double factor = qt0 / bc.qc_t[j];
            double q = 0.0;
            for (int i = trib_cols.lo; i <= trib_cols.hi; ++i) {
                fl.v_old(i, j) *= factor;
                q += vfluxes(m, i, j);
            }
            bc.qc_t[j] = -side * q;
        });
    }

    // 6. end sections and the branching seam; a lateral mouth needs no seam (its inflow faces are set each step)
    fl.qc[0] = q0;
    fl.qc[nx] = fl.qc[nx - 1];
    if (branching) bc.qc_t[f.i1] = qt0;
    if (lateral) bc.qc_t[f.j1] = bc.qc_t[f.j2] = qt0;
    auto copy_uface = [&](int to, int from, int j) {
        fl.u_old(to, j) = fl.u_old(from, j);
        fl.qu(to, j) = fl.qu(from, j);
        fl.qface(to, j) = fl.qface(from, j);
    };
    for (int j = 1; j <= ny; ++j) {
        copy_uface(0, 1, j);
        copy_uface(nx, nx - 1, j);
        fl.hs(0, j) = fl.hs(1, j);
        fl.h(0, j) = fl.h(1, j);
        fl.h_old(0, j) = fl.h_old(1, j);
    }
    if (branching && f.i1 >= 1)
        for (int j = trib_band.lo; j <= trib_band.hi; ++j) copy_uface(f.i1, f.i1 - 1, j);

    // 7. cells that start dry, velocity copies, turbulence and transport start values
    const Attributes& a = m.attr;
    each_cell(m, [&](int i, int j) {
        if (a.dry_cond(i, j) != 1) return;
        fl.hs(i, j) = hmin;
        fl.h(i, j) = fl.h_old(i, j) = eta(i, j) + hmin;
        fl.u_old(i, j) = fl.v_old(i, j) = fl.qu(i, j) = fl.qv(i, j) = 0.0;
    });
    fl.u = fl.u_old;
    fl.v = fl.v_old;
    fl.usta.fill(ref.usta0);

    Turbulence& t = m.turb;
    each_cell(m, [&](int i, int j) { t.snu(i, j) = ref.snu0; });
    each_in(Box{0, nx, 1, ny - 1}, [&](int i, int j) { t.snu_node(i, j) = ref.snu0; });

    // the fields of a model switched off stay as allocated (zero) and untouched: a page read is a page held
    m.grid.etmove.fill(0.0);
    if (m.on.suspended_load())
        for (auto* z : {&m.sed.c, &m.sed.c_old}) z->fill(0.0);
    if (m.on.k_epsilon())
        for (auto* z : {&t.strain2, &t.pk, &t.pkv, &t.pev, &t.tke, &t.tke_old, &t.eps, &t.eps_old}) z->fill(0.0);
}

}  // namespace rivora::flowbc

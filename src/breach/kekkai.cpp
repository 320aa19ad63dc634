// Levee breach: trigger and initial opening, the lateral sediment flux out of each levee end driven by the
// largest levee-material Shields number in a search window of the gap, and the bed update of a breach run.
// Keys: "kekkai_wl", "tsTerget", "tsRate_j", "tsRate_k", "alphaSta", "betaSta", "spec", "slambda", "dt", "j_conf".
#include "breach/kekkai.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "breach/inputs.hpp"
#include "breach/levee.hpp"
#include "core/append_line.hpp"
#include "core/cell_loop.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "sediment/bedload.hpp"

namespace rivora::breach {

namespace {

// A levee end at u-face (i, j): a levee cell with open ground downstream (upstream side of the gap) or upstream
// (downstream side).
enum class EndSide { none, upstream, downstream };
EndSide end_side(const Field2D<int32_t>& bank, int i, int j) {
    if (bank(i, j) == 1 && bank(i + 1, j) == 0) return EndSide::upstream;
    if (bank(i, j) == 0 && bank(i + 1, j) == 1) return EndSide::downstream;
    return EndSide::none;
}

// Distance between the midpoints of u-faces a and b of row j (a midpoint is the mean of nodes (m, j-1), (m, j)).
double face_distance(const Grid& g, int a, int b, int j) {
    const double dx = 0.5 * (g.x(b, j - 1) + g.x(b, j)) - 0.5 * (g.x(a, j - 1) + g.x(a, j));
    const double dy = 0.5 * (g.y(b, j - 1) + g.y(b, j)) - 0.5 * (g.y(a, j - 1) + g.y(a, j));
    return std::sqrt(dx * dx + dy * dy);
}

// A search record goes to its log when the driver opened one.
void write_record(std::FILE* f, const char* name, const std::string& line) {
    if (f) append_line(f, line, name);
}

// Solid volume of the levee cells that the initial breach opens, m3: the opening takes it out of the model, so
// the budget keeps it.
double opened_levee_volume(const Grid& grid, const Metrics& met, const Sediment& sed, const Attributes& attr,
                           const Bed& bed) {
    const int nx = grid.nx, ny = grid.ny;
    const Field2D<int32_t>& bank = attr.bank_cell;
    double removed = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            if (attr.kekkai_cell(i, j) == 1 && bank(i, j) == 1)
                removed += (bed.eta(i, j) - bed.eta_fix(i, j)) * grid.dxi * grid.det / met.sj(i, j) /
                           sed.porosity_factor;
    return removed;
}

// The cells of the initial breach drop to the non-erodible level and leave the levee. Their water keeps its
// depth and goes down with the bed: a surface left where it was would fill the opened cell with water that
// never flowed in (the bed update sets depth = level - bed).
void open_initial_breach(const Grid& grid, Attributes& attr, Bed& bed, Flow& flow) {
    const int nx = grid.nx, ny = grid.ny;
    Field2D<int32_t>& bank = attr.bank_cell;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            if (attr.kekkai_cell(i, j) == 1 && bank(i, j) == 1) {
                bed.eta(i, j) = bed.eta_fix(i, j);
                flow.h(i, j) = bed.eta(i, j) + flow.hs(i, j);
                bank(i, j) = 0;
            }
}

// Gap length at a levee end of row j and the range it gives in percentage mode; unchanged when the
// gap runs to the end of the grid.
void measure_gap(const Grid& grid, const Attributes& attr, const Conditions& cond, Breach& b, int i, int j,
                 bool upstream_side) {
    const Field2D<int32_t>& bank = attr.bank_cell;
    const int nx = grid.nx;
    if (upstream_side) {
        for (int k = i + 1; k <= nx; ++k)
            if (bank(k, j) != 0) {
                b.dby_j = face_distance(grid, i, k - 1, j);
                b.drange_j = b.dby_j * static_cast<double>(cond.tsRate_j) / 100.0;
                return;
            }
    } else if (i >= 2) {
        for (int k = i - 1; k >= 1; --k)
            if (bank(k, j) != 0) {
                b.dby_k = face_distance(grid, i, k, j);
                b.drange_k = b.dby_k * static_cast<double>(cond.tsRate_k) / 100.0;
                return;
            }
    }
}

// Extra cells of the search window: the first u-face m beyond face i whose distance from it reaches the
// range (within search_tol) ends the window; 0 when no face reaches it.
int search_extent(const Grid& grid, Breach& b, int i, int j, bool upstream_side) {
    if (upstream_side) {
        for (int f = i + 1; f <= grid.nx; ++f) {
            b.tansaku_l = face_distance(grid, i, f, j);
            if (b.drange_j - b.tansaku_l <= constants::search_tol) return f - i - 1;
        }
    } else if (i > 1) {
        for (int f = i - 1; f >= 1; --f) {
            b.tansaku_l = face_distance(grid, i, f, j);
            if (b.drange_k - b.tansaku_l <= constants::search_tol) return i - 1 - f;
        }
    }
    return 0;
}

// The fluxes out of the levee end at cell i of row j; returns the extra cells of its search window.
int levee_end(const Inputs& in, Breach& b, int i, int j, bool upstream_side) {
    const Conditions& c = in.cond;
    const Flow& f = in.flow;
    const Metrics& mt = in.met;
    const Field2D<int32_t>& bank = in.attr.bank_cell;
    const int nx = in.grid.nx;
    const int levee = upstream_side ? i : i + 1;

    if (in.on.levee_ends_in_percent) measure_gap(in.grid, in.attr, c, b, i, j, upstream_side);
    const int iplus = search_extent(in.grid, b, i, j, upstream_side);
    // the upstream-side window starts at the gap cell next to the end, the downstream-side one at cell i - 1
    const int lo = upstream_side ? i + 1 : std::max(i - 1 - iplus, 2);
    const int hi = upstream_side ? std::min(i + 1 + iplus, nx - 1) : i - 1;

    double largest = 0.0;  // ties go to the later cell
    for (int k = lo; k <= hi; ++k)
        if (f.tausta_t(k, j) >= largest) {
            largest = f.tausta_t(k, j);
            b.g_last = k;
        }
    const double excess = largest - in.sed.tsc_cell(levee, j);
    if (!(excess > 0.0)) return iplus;

    const int g = b.g_last;
    const double qb = levee_end_rate(c.alphaSta, c.betaSta, excess, c.spec, constants::g, in.sed.diam_cell(levee, j));
    double rx = (f.uxc(g, j) + f.uxc(g + 1, j)) / (f.vti(g, j) + f.vti(g + 1, j));
    double ry = (f.uyc(g, j) + f.uyc(g + 1, j)) / (f.vti(g, j) + f.vti(g + 1, j));
    const double fu = end_face_factor(0.5 * (mt.xi_y(g, j) + mt.xi_y(g + 1, j)), rx,
                                      0.5 * (mt.xi_x(g, j) + mt.xi_x(g + 1, j)), ry);
    b.qbr_up(i, j) = upstream_side ? qb * fu : -(qb * fu);

    // side flux over cells (g, j), (g, j + 1); its ratios become the ones the next condition tests
    const auto side = [&]() {
        rx = (f.uxc(g, j) + f.uxc(g, j + 1)) / (f.vti(g, j) + f.vti(g, j + 1));
        ry = (f.uyc(g, j) + f.uyc(g, j + 1)) / (f.vti(g, j) + f.vti(g, j + 1));
        return qb * end_face_factor(0.5 * (mt.et_x(g, j) + mt.et_x(g, j + 1)), ry,
                                    0.5 * (mt.et_y(g, j) + mt.et_y(g, j + 1)), rx);
    };
    // a side face of row 0 or ny is the wall: the ghost row beyond it is no open ground, nothing goes out there
    const bool above = j < in.grid.ny, below = j > 1;
    if (upstream_side) {
        if (above && bank(i, j + 1) == 0 && ry > 0 && rx < 0) b.qbr_vp(i, j) = side();
        if (below && bank(i, j - 1) == 0 && ry > 0 && rx > 0) b.qbr_vp(i, j - 1) = -side();
    } else {
        if (above && bank(i + 1, j + 1) == 0 && ry > 0 && rx > 0) b.qbr_vp(i + 1, j) = side();
        if (below && bank(i + 1, j - 1) == 0 && ry > 0 && rx < 0) b.qbr_vp(i + 1, j - 1) = -side();
    }
    return iplus;
}

}  // namespace

std::string end_record(double time, int i, int j, double gap, double range, double distance, int iplus) {
    return fmtf::F(time, 10, 3) + fmtf::I(i, 5) + fmtf::I(j, 5) + fmtf::F(gap, 13, 8) + fmtf::F(range, 13, 8) +
           fmtf::F(distance, 13, 8) + fmtf::I(iplus, 5);
}

void check_trigger(const Grid& grid, const Attributes& attr, const Bed& bed, const Conditions& cond) {
    const int is = attr.i_shitei, js = attr.j_shitei;
    const double eta = bed.eta(is, js);
    if (eta >= cond.kekkai_wl - grid.datum)
        fatal({fmtf::ld("kekkai_wl is failure!"), fmtf::ld("i=", is, "j=", js),
               fmtf::ld("kekkai_wl=", cond.kekkai_wl, "    eta=", eta)});
}

// The faces no end writes stay 0 all through the pass, which passes the NaN check and which the fixed-bed
// clipping keeps, so the cells that touch only such faces change nothing and are left out. An end at (i, j)
// writes the u-face (i, j) and the v-faces (c, j) and (c, j-1), c = i on the upstream side and i + 1 on the
// downstream side; u-face (a, b) is checked or clipped by cells (a, b) and (a+1, b), v-face (a, b) by cells
// (a, b) and (a, b+1).
const std::vector<Cell>& levee_end_visits(const Grid& grid, const Attributes& attr, std::vector<Cell>& visits) {
    const int nx = grid.nx, ny = grid.ny;
    const Field2D<int32_t>& bank = attr.bank_cell;
    visits.clear();
    const auto visit = [&](int i, int j) {
        if (i >= 1 && i <= nx - 1 && j >= 1 && j <= ny) visits.push_back({i, j});
    };
    each_in_order(box::inner_ufaces(grid), [&](int i, int j) {
        const EndSide side = end_side(bank, i, j);
        if (side == EndSide::none) return;
        const int c = side == EndSide::upstream ? i : i + 1;
        visit(i, j);
        visit(i + 1, j);
        for (int k = j - 1; k <= j + 1; ++k) visit(c, k);
    });
    std::sort(visits.begin(), visits.end(), [](Cell a, Cell b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
    visits.erase(std::unique(visits.begin(), visits.end()), visits.end());
    return visits;
}

void KEKKAI(Model& m, bool output_step, const EndLog& log) {
    Breach& b = m.breach;
    each_node(m.grid, [&](int i, int j) { b.qbr_up(i, j) = b.qbr_vp(i, j) = 0.0; });

    if (b.kekkai_flag == 0 && m.flow.h(m.attr.i_shitei, m.attr.j_shitei) >= m.cond.kekkai_wl - m.grid.datum) {
        b.kekkai_flag = 1;
        b.opened_volume += opened_levee_volume(m.grid, m.met, m.sed, m.attr, m.bed);
        open_initial_breach(m.grid, m.attr, m.bed, m.flow);
    }
    if (b.kekkai_flag == 0) return;

    // serial: a cell writes faces of its neighbours, and the fixed-bed clipping acts on earlier writes
    const Inputs in = inputs(m);
    const Field2D<int32_t>& bank = m.attr.bank_cell;
    b.tansaku_l = 0.0;
    for (const auto [i, j] : levee_end_visits(m.grid, m.attr, b.visits)) {
        const EndSide side = end_side(bank, i, j);
        const bool upstream_side = side == EndSide::upstream;
        if (side != EndSide::none) {
            const int iplus = levee_end(in, b, i, j, upstream_side);
            if (output_step) {
                if (upstream_side)
                    write_record(log.upstream, "tsCheck_j.d",
                                 end_record(m.clock.time, i, j, b.dby_j, b.drange_j, b.tansaku_l, iplus));
                else
                    write_record(log.downstream, "tsCheck_k.d",
                                 end_record(m.clock.time, i, j, b.dby_k, b.drange_k, b.tansaku_l, iplus));
            }
        }
        if (std::isnan(b.qbr_up(i, j)) || std::isnan(b.qbr_vp(i, j)))
            fatal({fmtf::ld("Calculation is failure! (kekkai)")});
        if (m.attr.fix_movable(i, j) == 1) {  // nothing leaves a fixed bed
            b.qbr_up(i, j) = std::min(0.0, b.qbr_up(i, j));
            b.qbr_vp(i, j) = std::min(0.0, b.qbr_vp(i, j));
            b.qbr_up(i - 1, j) = std::max(0.0, b.qbr_up(i - 1, j));
            b.qbr_vp(i, j - 1) = std::max(0.0, b.qbr_vp(i, j - 1));
        }
    }
}

void KEKKAI2(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    Sediment& s = m.sed;
    const Breach& b = m.breach;

    // levee limiter (serial: a cell scales faces it shares with its neighbours). A face is scaled only by the cell
    // its flux leaves, and a factor in [0, 1] keeps the sign, so no face is scaled twice and the order of the
    // cells does not matter: rows, for contiguous reads.
    each_in_order(box::cells(m.grid), [&](int i, int j) {
        if (m.attr.bank_cell(i, j) != 1) return;
        const double rise = m.bed.eta(i, j) - m.bed.eta0(i, j);
        if (!(rise >= 0.0)) return;
        const double keep = sediment::cover_factor(rise, s.diam_cell(i, j));
        if (keep == 1.0) return;
        if (s.qbxi(i, j) > 0.0) s.qbxi(i, j) *= keep;
        if (s.qbxi(i - 1, j) < 0.0) s.qbxi(i - 1, j) *= keep;
        if (s.qbet(i, j) > 0.0) s.qbet(i, j) *= keep;
        if (s.qbet(i, j - 1) < 0.0) s.qbet(i, j - 1) *= keep;
    });

    // row by row (each reads only fluxes and writes only its own row): continuity with the ordinary and the
    // levee-end fluxes, the end cells, the bed and depth of every open cell (the water level stays), the levee
    // flags and the material
    const Field2D<double>& sj = m.met.sj;
    Flow& f = m.flow;
    const double dt = m.cond.dt, slambda = m.cond.slambda, dxi = m.grid.dxi, det = m.grid.det, hmin = m.ref.hmin;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j) {
        for (int i = 1; i <= nx; ++i) {
            const double qe = (s.qbxi(i, j) + b.qbr_up(i, j)) / ((sj(i, j) + sj(i + 1, j)) / 2);
            const double qw = (s.qbxi(i - 1, j) + b.qbr_up(i - 1, j)) / ((sj(i - 1, j) + sj(i, j)) / 2);
            const double qn = (s.qbet(i, j) + b.qbr_vp(i, j)) / ((sj(i, j) + sj(i, j + 1)) / 2);
            const double qs = (s.qbet(i, j - 1) + b.qbr_vp(i, j - 1)) / ((sj(i, j - 1) + sj(i, j)) / 2);
            s.dzb(i, j) = -sj(i, j) * dt / (1.0 - slambda) * ((qe - qw) / dxi + (qn - qs) / det);
        }
        sediment::fixed_end_rows_at(nx, j, s.dzb);
        sediment::fix_inflow_edge_at(m.on, m.cond.conf, j, s.dzb);
        for (int i = 1; i <= nx; ++i)
            if (m.attr.obst(i, j) == 0)
                sediment::move_bed_under_surface(f.h(i, j), hmin, m.bed.eta(i, j) + s.dzb(i, j), m.bed.eta(i, j),
                                                 f.hs(i, j));
        refresh_levees_at(m.grid, m.bed, m.attr, j);
        assign_material_at(m.grid, m.on, m.attr, s, j);
    }
    sediment::fix_inflow_edge(m.on, m.cond.conf, s.dzb);  // an inflow edge on a line beyond the grid's rows
}

}  // namespace rivora::breach

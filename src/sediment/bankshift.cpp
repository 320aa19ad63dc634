// Bank erosion: per cell column, the bank moves out by the bed change of its bank cell over the repose slope plus the
// bank material that the bank face lets into the channel spread over the bank height; the shift may be smoothed along
// the channel, the bank nodes move, the section's nodes are spread evenly between them, the metrics are recomputed.
// Keys: "j_bank", "i_erosion_start", "i_erosion_end", "tantc", "slambda", "j_smooth", "i_smooth", "dt", "jrep",
// "j_mix".
#include "sediment/bankshift.hpp"

#include <algorithm>
#include <cmath>

#include "core/cell_loop.hpp"
#include "core/periodic.hpp"
#include "geometry/gcoefs.hpp"

namespace rivora::sediment {
namespace {

// Bedload through the bank face of row jf (0 or ny) at section i, contravariant, positive towards increasing j:
// `qbet`, or on a graded bed the sum of the class fluxes.
double bank_face_flux(const Model& m, int i, int jf) {
    if (m.cond.j_mix == 0) return m.sed.qbet(i, jf);
    double q = 0.0;
    for (const auto& qk : m.mix.qbk_vp) q += qk(i, jf);
    return q;
}

// Step 1: the shift of both banks for every eroding cell column, then the end columns; the number of
// non-zero shifts.
int column_shifts(Model& m) {
    Sediment& s = m.sed;
    const Metrics& g = m.met;
    const Field2D<double>& eta = m.bed.eta;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double hmin = m.ref.hmin, dt = m.cond.dt, pf = s.porosity_factor;
    for (auto* v : {&s.db[0], &s.db[1]}) std::fill(v->begin(), v->end(), 0.0);
    int count = 0;
    for (int i = s.i_erosion_start + 1; i <= nx - s.i_erosion_end - 1; ++i) {
        const double h2 = std::max(hmin, m.sec.bank_top[i][1] - eta(i, ny));
        const double d2 = s.dzb(i, ny) * s.tantc_inv - bank_face_flux(m, i, ny) * pf / h2 * dt / g.et_r_vp(i, ny);
        if (d2 != 0.0) {
            s.db[1][i] += d2;
            ++count;
        }
        const double h1 = std::max(hmin, m.sec.bank_top[i][0] - eta(i, 1));
        const double d1 = s.dzb(i, 1) * s.tantc_inv + bank_face_flux(m, i, 0) * pf / h1 * dt / g.et_r_vp(i, 0);
        if (d1 != 0.0) {
            s.db[0][i] += d1;
            ++count;
        }
    }
    for (auto* v : {&s.db[0], &s.db[1]}) {
        std::vector<double>& d = *v;
        if (periodic::active(m.cond.jrep, nx)) {
            d[0] = d[nx - 3];
            d[1] = d[nx - 2];
            d[nx] = d[3];
            d[nx + 1] = d[4];
        } else {
            d[0] = d[1];
            d[nx + 1] = d[nx];
        }
    }
    return count;
}

// Shift of the columns of a periodic reach that repeat the period: 0, 1 <- nx-3, nx-2 and nx-1, nx, nx+1 <- 2, 3, 4.
void repeat_ends(std::vector<double>& d, int nx) {
    periodic::copy_sections(d, nx);
    d[nx + 1] = d[4];
}

// Mean of v over the indices i - m .. i + m that lie inside lo..hi (v(i) itself if none do).
double window_mean(const std::vector<double>& v, int i, int m, int lo, int hi) {
    const int a = std::max(i - m, lo), b = std::min(i + m, hi);
    if (a > b) return v[i];
    double sum = 0.0;
    for (int k = a; k <= b; ++k) sum += v[k];
    return sum / (b - a + 1);
}

// Step 3 for node line i: the bank nodes move out along their last cell edge by the mean shift of the two cell
// columns beside the line, the other nodes are spread evenly on the straight line between them; etmove of the line.
void move_node_line(Model& m, int i) {
    Grid& gr = m.grid;
    const Metrics& g = m.met;
    const Sediment& s = m.sed;
    const int ny = gr.ny;
    const double s1 = (s.db[0][i] + s.db[0][i + 1]) / 2, s2 = (s.db[1][i] + s.db[1][i + 1]) / 2;
    const double x0 = gr.x(i, 0), y0 = gr.y(i, 0), xn = gr.x(i, ny), yn = gr.y(i, ny);

    const double f1 = 1 + s1 / g.dn(i, 1);
    gr.x(i, 0) = gr.x(i, 1) - (gr.x(i, 1) - x0) * f1;
    gr.y(i, 0) = gr.y(i, 1) - (gr.y(i, 1) - y0) * f1;
    const double f2 = 1 + s2 / g.dn(i, ny);
    gr.x(i, ny) = gr.x(i, ny - 1) + (xn - gr.x(i, ny - 1)) * f2;
    gr.y(i, ny) = gr.y(i, ny - 1) + (yn - gr.y(i, ny - 1)) * f2;
    for (int j = 1; j <= ny - 1; ++j) {
        gr.x(i, j) = gr.x(i, 0) + (gr.x(i, ny) - gr.x(i, 0)) * j / ny;
        gr.y(i, j) = gr.y(i, 0) + (gr.y(i, ny) - gr.y(i, 0)) * j / ny;
    }

    // distances along the old section line (its y extent when the section runs along y), so that a section
    // lying along x has a rate too
    const double w = std::hypot(xn - x0, yn - y0);
    const double ex = (xn - x0) / w, ey = (yn - y0) / w;
    const double s0 = (gr.x(i, 0) - x0) * ex + (gr.y(i, 0) - y0) * ey;
    const double w_new = (gr.x(i, ny) - gr.x(i, 0)) * ex + (gr.y(i, ny) - gr.y(i, 0)) * ey;
    for (int j = 0; j <= ny; ++j) gr.etmove(i, j) = node_eta_rate(static_cast<double>(j) / ny, w, w_new, s0, m.cond.dt);
}

// Every open cell whose area changed keeps its water: its depth scales by old over new area (areas go as 1/sj),
// the level follows. Dry cells stay at the minimum depth; no wet cell falls below it.
void keep_water(Model& m) {
    const double hmin = m.ref.hmin;
    Flow& f = m.flow;
    const Field2D<double>&sj = m.met.sj, &sj0 = m.sed.sj_before;
    each_cell(m, [&](int i, int j) {
        if (sj(i, j) == sj0(i, j) || m.attr.obst(i, j) == 1 || !(f.hs(i, j) > hmin)) return;
        f.hs(i, j) = std::max(hmin, f.hs(i, j) * (sj(i, j) / sj0(i, j)));
        f.h(i, j) = m.bed.eta(i, j) + f.hs(i, j);
    });
}

}  // namespace

void smooth_bank_shift(std::vector<double>& db, std::vector<double>& work, int nx, int m) {
    const int lo = m, hi = nx - m;
    // the first pass covers the window limits too, so the second never averages a value it did not produce
    for (int i = lo; i <= hi; ++i) work[i] = window_mean(db, i, m, lo, hi);
    for (int i = lo + 1; i <= hi - 1; ++i) db[i] = window_mean(work, i, m, lo, hi);
}

void BANKSHIFT(Model& m) {
    Sediment& s = m.sed;
    const Conditions& c = m.cond;
    const int nx = m.grid.nx;
    m.grid.etmove.fill(0.0);
    s.sj_before = m.met.sj;  // the areas of the grid this step's bed update ran on, whether or not it moves

    const int count = column_shifts(m);
    const int half = c.i_smooth;
    const bool smoothed = count >= 1 && c.j_smooth == 1 && half > 0 && half < nx - half - 1;
    if (smoothed)
        for (auto* v : {&s.db[0], &s.db[1]}) {
            smooth_bank_shift(*v, s.db_work, nx, half);
            // a periodic reach: the repeated columns take the smoothed shift of their partners, so that the node
            // lines one period apart, which are the same place, move alike
            if (periodic::active(c.jrep, nx)) repeat_ends(*v, nx);
        }
    if (count == 0 && !smoothed) return;

    const int first = s.i_erosion_start, last = nx - s.i_erosion_end;
#pragma omp parallel for schedule(static)
    for (int i = first; i <= last; ++i) move_node_line(m, i);
    geometry::GCOEFS(m);
    keep_water(m);
}

}  // namespace rivora::sediment

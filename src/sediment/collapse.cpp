// Slope collapse: every pair of neighbouring cells (not obstacles, at least one wet) whose bed slope exceeds
// "tantc" exchanges bed so that the slope equals it, in fixed sweep orders, with increments summed from the bed as it was.
// Keys: "tantc", "jrep", "j_conf".
#include "sediment/collapse.hpp"

#include <utility>

#include "sediment/bedload.hpp"

#include "core/cell_loop.hpp"

namespace rivora::sediment {
namespace {

// One line of cells k = 1..n (a section across or a row along the channel): down-slope sweep from the last
// pair to the first for rising slopes, then from the first to the last for falling ones. `at(k)` gives the
// cell of index k, `spacing(k)` the centre distance of the pair (k, k+1).
template <class At, class Spacing>
void collapse_line(Model& m, int n, At at, Spacing spacing) {
    const Field2D<double>& eta = m.bed.eta;
    const Field2D<double>& sj = m.met.sj;
    const Field2D<double>& hs = m.flow.hs;
    Field2D<double>& dzc = m.sed.dzc;
    const double tan_c = m.cond.tantc, hmin = m.ref.hmin;
    auto exchange = [&](int k, bool rising) {
        const auto [ia, ja] = at(k);
        const auto [ib, jb] = at(k + 1);
        if (m.attr.obst(ia, ja) == 1 || m.attr.obst(ib, jb) == 1) return;
        if (!(hs(ia, ja) > hmin || hs(ib, jb) > hmin)) return;
        const double rise = eta(ib, jb) - eta(ia, ja), d = spacing(k);
        if (!(rising ? rise / d > tan_c : -(rise / d) > tan_c)) return;
        const double r = sj(ib, jb) / sj(ia, ja);
        const double e = collapse_exchange(rise, d, tan_c, r);
        dzc(ia, ja) += e;
        dzc(ib, jb) -= r * e;
    };
    for (int k = n - 1; k >= 1; --k) exchange(k, true);
    for (int k = 1; k <= n - 1; ++k) exchange(k, false);
}

}  // namespace

void COLLAPSE(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    Sediment& s = m.sed;
    Field2D<double>& dzc = s.dzc;
    dzc.fill(0.0);
    const Metrics& g = m.met;
    // each section, then each row, is one independent line: the sums into a cell keep their order
#pragma omp parallel for schedule(static)
    for (int i = 1; i <= nx; ++i)
        collapse_line(m, ny, [i](int k) { return std::pair{i, k}; }, [&, i](int k) { return g.dn_vp(i, k); });
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        collapse_line(m, nx, [j](int k) { return std::pair{k, j}; }, [&, j](int k) { return g.ds_up(k, j); });
    end_rows(m, dzc);

    Flow& f = m.flow;
    Field2D<double>& eta = m.bed.eta;
    const double hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        const double dz = dzc(i, j);
        if (dz == 0.0) return;  // untouched cells keep their depth bit for bit
        const double z = eta(i, j) + dz;
        if (f.hs(i, j) <= hmin) {  // a dry cell: the surface follows the bed
            eta(i, j) = z;
            f.h(i, j) = z + hmin;
            return;
        }
        move_bed_under_surface(f.h(i, j), hmin, z, eta(i, j), f.hs(i, j));
        s.dzb(i, j) += dz;
    });
}

}  // namespace rivora::sediment

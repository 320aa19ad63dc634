// Layer column of a graded bed: initial stack, mean diameter, and the update of bed, depth and layers from the
// class bed changes (Exner per class). Fractions are clipped at 0 and scaled to sum 1; a vector with nothing
// left after the clip keeps its previous composition. Keys: "e_d", "nm", "spec", "dt", "jrep".
#include "mixsize/layers.hpp"

#include <cmath>
#include <utility>

#include "core/cell_loop.hpp"
#include "core/cell_to_node.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "core/periodic.hpp"
#include "sediment/bedload.hpp"
#include "sediment/properties.hpp"

namespace rivora::mixsize {

namespace {

const char* const change_layers =
    "Please change the thickness of deposited layer, thickness of movable bed layer or the maximum number of "
    "deposited layer.";

// The first cell (i outer, j inner) whose column would hold no full layer or more than "nm" stops the run.
void check_layer_counts(const Grid& grid, const Conditions& cond, const Sediment& sed, const MixSize& x) {
    const double d = cond.e_d;
    for (int i = 1; i <= grid.nx; ++i)
        for (int j = 1; j <= grid.ny; ++j) {
            const int n = layer_step(sed.dzb(i, j), x.etop(i, j), x.nlay(i, j), d).nlay;
            if (n < 1) fatal({fmtf::ld("Number of deposited layer became zero at i=", i, "j=", j), fmtf::ld(change_layers)}, true);
            if (n > x.nm)
                fatal({fmtf::ld("Number of deposited layer exceeds maximum number", x.nm, "at i=", i, "j=", j),
                       fmtf::ld(change_layers)},
                      true);
        }
}

// Class changes of every cell. A fixed-bed cell needs no hold at its initial bed: the bedload lets out of it only
// what has deposited on it, and it keeps what enters.
void class_changes(const Grid& grid, const Metrics& met, const Conditions& cond, const Switches& on, MixSize& x,
                   Sediment& s) {
    const Field2D<double>& sj = met.sj;
    const double dt = cond.dt, dxi = grid.dxi, det = grid.det, pf = s.porosity_factor;
    each_cell(grid, [&](int i, int j) {
        double sum = 0.0;
        for (int k = 0; k < x.nk; ++k) {
            x.dzk[k](i, j) = sediment::exner_change(x.qbk_up[k], x.qbk_vp[k], sj, i, j, dt, dxi, det, pf);
            sum += x.dzk[k](i, j);
        }
        s.dzb(i, j) = sum;
    });
    const int nx = grid.nx, ny = grid.ny;
    const bool repeat = periodic::active(on, nx);
    auto ends = [&](Field2D<double>& dz) {
        if (repeat)
            periodic::copy_rows(dz, 1, ny, true);
        else
            sediment::fixed_end_rows(nx, ny, dz);
    };
    ends(s.dzb);
    for (auto& dz : x.dzk) ends(dz);
}

// The new fractions of class k: exchange layer, top layer and the full layer stored at the new count.
struct NewFractions {
    double fe, ftop, layer;
};

NewFractions new_fractions(const MixSize& x, int i, int j, int k, double dz, double t, int n, double d) {
    const double E = x.e_m, fe = x.fe[k](i, j), ft = x.ftop[k](i, j), dzk = x.dzk[k](i, j);
    if (dz > 0.0) {
        const double fe_new = (1.0 - dz / E) * fe + dzk / E;
        if (t + dz < d) return {fe_new, (ft * t + fe * dz) / (t + dz), x.layer(n, k)(i, j)};
        return {fe_new, fe, ft * t / d + fe * (1.0 - t / d)};
    }
    if (t + dz > 0.0) return {fe - ft * dz / E + dzk / E, ft, x.layer(n, k)(i, j)};
    const double below = x.layer(n, k)(i, j);
    return {fe + ft * t / E - below * (t + dz) / E + dzk / E, below, x.layer(n - 1, k)(i, j)};
}

// Layer update of one column: new top layer and count, fractions clipped and scaled to sum 1 (a vector whose
// clipped entries are all 0 keeps its composition). Each class reads its old values before it writes.
void update_column(MixSize& x, int i, int j, double dz, double d) {
    const double t = x.etop(i, j);
    const int n = x.nlay(i, j);
    const LayerStep next = layer_step(dz, t, n, d);
    double sum_fe = 0.0, sum_ft = 0.0, sum_fl = 0.0;
    for (int k = 0; k < x.nk; ++k) {
        const NewFractions f = new_fractions(x, i, j, k, dz, t, n, d);
        sum_fe += std::max(f.fe, 0.0);
        sum_ft += std::max(f.ftop, 0.0);
        sum_fl += std::max(f.layer, 0.0);
    }
    for (int k = 0; k < x.nk; ++k) {
        const NewFractions f = new_fractions(x, i, j, k, dz, t, n, d);
        if (sum_fe > 0.0) x.fe[k](i, j) = std::max(f.fe, 0.0) / sum_fe;
        if (sum_ft > 0.0) x.ftop[k](i, j) = std::max(f.ftop, 0.0) / sum_ft;
        if (sum_fl > 0.0) x.layer(next.nlay, k)(i, j) = std::max(f.layer, 0.0) / sum_fl;
    }
    x.etop(i, j) = next.etop;
    x.nlay(i, j) = next.nlay;
}

// The whole column of cell `from` at `to`, up to full layer `layers`.
void copy_column(MixSize& x, int to, int from, int j, int lo, int hi) {
    x.etop(to, j) = x.etop(from, j);
    x.nlay(to, j) = x.nlay(from, j);
    for (int k = 0; k < x.nk; ++k) {
        x.fe[k](to, j) = x.fe[k](from, j);
        x.ftop[k](to, j) = x.ftop[k](from, j);
        for (int l = lo; l <= hi; ++l) x.layer(l, k)(to, j) = x.layer(l, k)(from, j);
    }
}

// End columns: without repetition the outflow columns nx, nx + 1 take the column of nx - 1 (its uppermost full
// layer only); periodic ends take the whole column, the bed change on their own initial bed and the depth.
void end_columns(const Grid& grid, const Switches& on, MixSize& x, Bed& bed, Flow& f) {
    Field2D<double>& eta = bed.eta;
    const Field2D<double>& eta0 = bed.eta0;
    const int nx = grid.nx, ny = grid.ny;
    if (!periodic::active(on, nx)) {
        for (int j = 1; j <= ny; ++j) {
            const int top = x.nlay(nx - 1, j);
            copy_column(x, nx, nx - 1, j, top, top);
            copy_column(x, nx + 1, nx - 1, j, top, top);
        }
        return;
    }
    const std::pair<int, int> ends[] = {{0, nx - 3}, {1, nx - 2}, {nx - 1, 2}, {nx, 3}, {nx + 1, 4}};
    for (int j = 1; j <= ny; ++j)
        for (const auto& [to, from] : ends) {
            eta(to, j) = eta0(to, j) + (eta(from, j) - eta0(from, j));
            f.hs(to, j) = f.hs(from, j);
            f.h(to, j) = eta(to, j) + f.hs(to, j);
            copy_column(x, to, from, j, 1, x.nlay(from, j));
        }
}

}  // namespace

LayerStep layer_step(double dz, double t, int n, double d) {
    if (dz > 0.0) return t + dz < d ? LayerStep{t + dz, n} : LayerStep{t + dz - d, n + 1};
    return t + dz > 0.0 ? LayerStep{t + dz, n} : LayerStep{t + dz + d, n - 1};
}

void LAYINIT(const Grid& grid, const Conditions& cond, const Switches& on, const Bed& bed, MixSize& mix,
             double viscosity) {
    MixSize& x = mix;
    const double d = cond.e_d;
    for (int i = 1; i <= grid.nx; ++i)
        for (int j = 1; j <= grid.ny; ++j) {
            const double T = bed.eta(i, j) - x.e_m - x.eta_base(i, j);
            int n = 1;
            double etop = T - d;
            while (etop > d) {
                ++n;
                if (n > x.nm)
                    fatal({fmtf::ld("Error !"),
                           fmtf::ld("The number of deposited layer exceeds maximum number", x.nm, "at i=", i, "j=", j),
                           fmtf::ld("Please change the thickness of deposited layer or the maximum number of "
                                    "deposited layer.")},
                          true);
                etop = T - n * d;
            }
            x.nlay(i, j) = n;
            x.etop(i, j) = etop;
            for (int k = 0; k < x.nk; ++k) {
                x.fe[k](i, j) = x.ftop[k](i, j) = x.pk0[k];
                for (int l = 1; l <= n; ++l) x.layer(l, k)(i, j) = x.pk0[k];
            }
        }
    DMCAL(grid, cond, on, mix, viscosity);
}

void DMCAL(const Grid& grid, const Conditions& cond, const Switches& on, MixSize& mix, double viscosity) {
    MixSize& x = mix;
    const double spec = cond.spec, g = constants::g;
    each_cell(grid, [&](int i, int j) {
        double dm = 0.0;
        for (int k = 0; k < x.nk; ++k) dm += x.dk[k] * x.fe[k](i, j);
        const double usc = sediment::USCCAL(dm, spec, viscosity, g);
        x.dm_cell(i, j) = dm;
        x.tscm(i, j) = usc * usc / (spec * g * dm);
    });
    if (periodic::active(on, grid.nx)) {
        periodic::copy_rows(x.dm_cell, 1, grid.ny, false);
        periodic::copy_rows(x.tscm, 1, grid.ny, false);
    }
}

void DMNODE(const Field2D<double>& dm_cell, Field2D<double>& dm_node) {
    CEL2GRI(dm_cell, dm_node);
    each_in(Box{0, dm_node.nx(), 0, dm_node.ny()}, [&](int i, int j) { dm_node(i, j) *= 1000.0; });  // m to mm
}

void ZBMIX(Model& m) {
    MixSize& x = m.mix;
    Sediment& s = m.sed;
    Flow& f = m.flow;
    Field2D<double>& eta = m.bed.eta;
    class_changes(m.grid, m.met, m.cond, m.on, x, s);
    check_layer_counts(m.grid, m.cond, s, x);
    const double d = m.cond.e_d, hmin = m.ref.hmin;
    each_cell(m, [&](int i, int j) {
        const double dz = s.dzb(i, j);
        eta(i, j) += dz;
        update_column(x, i, j, dz, d);
        // depth: the level holds unless the bed comes within hmin of it (the bed keeps its change)
        if (m.attr.obst(i, j) == 0 && dz != 0.0)
            sediment::move_bed_under_surface(f.h(i, j), hmin, eta(i, j), eta(i, j), f.hs(i, j));
    });
    end_columns(m.grid, m.on, x, m.bed, f);
}

}  // namespace rivora::mixsize

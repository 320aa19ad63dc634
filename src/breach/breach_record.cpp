// Breach record: the levee band as drawn (per column the run of levee cells nearest the designated
// cell's row), its cells that have left the levee, the cut width, the discharge through the land-side faces
// of breached cells, the water above the minimum depth beyond the band, and the water that has crossed the
// land side's faces: onto it from the computed grid, off it over the grid edge. Reads "dt".
#include "breach/breach_record.hpp"

#include "core/cell_loop.hpp"
#include "hydro/hcal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace rivora::breach {

namespace {

struct Run {
    int lo = 0, hi = 0;
};

// The run of levee cells of column i nearest to row j (inside it counts as distance 0); the lower run on a tie.
Run nearest_run(const Field2D<int32_t>& bank, int ny, int i, int j) {
    Run best;
    int best_distance = 0;
    for (int r = 1; r <= ny; ++r) {
        if (bank(i, r) != 1 || (r > 1 && bank(i, r - 1) == 1)) continue;
        Run run{r, r};
        while (run.hi < ny && bank(i, run.hi + 1) == 1) ++run.hi;
        const int distance = j < run.lo ? run.lo - j : j > run.hi ? j - run.hi : 0;
        if (best.lo == 0 || distance < best_distance) best = run, best_distance = distance;
    }
    return best;
}

// +1 when the land lies at higher j than the run in column i, -1 at lower j.
int land_side(const Grid& grid, const Flow& flow, int i, Run run, int j_river) {
    const int to_lo = j_river - run.lo, to_hi = run.hi - j_river;
    if (to_lo < to_hi) return +1;  // the designated cell is nearer the band's low side: the river is there
    if (to_hi < to_lo) return -1;
    const auto depth = [&](int j) { return j >= 1 && j <= grid.ny ? flow.hs(i, j) : 0.0; };
    return depth(run.lo - 1) >= depth(run.hi + 1) ? +1 : -1;
}

// Length along i of cell (i, j): distance between the midpoints of its two u-faces.
double cell_length(const Grid& grid, int i, int j) {
    const auto& x = grid.x;
    const auto& y = grid.y;
    const double dx = 0.5 * (x(i, j - 1) + x(i, j)) - 0.5 * (x(i - 1, j - 1) + x(i - 1, j));
    const double dy = 0.5 * (y(i, j - 1) + y(i, j)) - 0.5 * (y(i - 1, j - 1) + y(i - 1, j));
    return std::hypot(dx, dy);
}

}  // namespace

LeveeBand levee_band(const Grid& grid, const Attributes& attr, const Flow& flow, const Field2D<int32_t>& levee) {
    const int nx = grid.nx, is = attr.i_shitei, js = attr.j_shitei;
    LeveeBand b;
    b.lo.assign(nx + 2, 0);
    b.hi.assign(nx + 2, 0);
    if (is < 1 || js < 1) return b;
    for (int i = 1; i <= nx; ++i) {
        const Run run = nearest_run(levee, grid.ny, i, js);
        b.lo[i] = run.lo, b.hi[i] = run.hi;
    }
    // the side is told at the designated cell's column, or the nearest column with a band
    for (int d = 0; d <= nx && b.land_dir == 0; ++d)
        for (int i : {is - d, is + d})
            if (b.land_dir == 0 && i >= 1 && i <= nx && b.lo[i] > 0) b.land_dir = land_side(grid, flow, i, {b.lo[i], b.hi[i]}, js);
    return b;
}

double breach_discharge(const Grid& grid, const Attributes& attr, const Flow& flow, const LeveeBand& band) {
    double q = 0.0;
    if (band.land_dir == 0) return q;
    for (int i = 1; i <= grid.nx; ++i)
        if (band.lo[i] != 0 && attr.bank_cell(i, band.land_edge(i)) == 0)
            q += (band.land_dir > 0 ? flow.qv(i, band.hi[i]) : -flow.qv(i, band.lo[i] - 1)) * grid.dxi;
    return q;
}

bool on_land_side(const Grid& grid, const Attributes& attr, const LeveeBand& band, int i, int j) {
    if (band.land_dir == 0 || i < 1 || i > grid.nx || band.lo[i] == 0) return false;
    if (band.land_dir > 0 ? j <= band.hi[i] : j >= band.lo[i]) return false;
    return hydro::has_continuity_level(grid, attr, i, j);
}

std::vector<LandFace> land_faces(const Grid& grid, const Attributes& attr, const LeveeBand& band) {
    std::vector<LandFace> faces;
    // the face (fi, fj) of a land-side cell towards cell (a, b); sign +1 when a positive flux enters the land side
    const auto add = [&](int a, int b, int fi, int fj, bool u_face, int sign) {
        if (on_land_side(grid, attr, band, a, b)) return;
        faces.push_back({fi, fj, u_face, sign, !hydro::has_continuity_level(grid, attr, a, b)});
    };
    each_in_order(box::cells(grid), [&](int i, int j) {
        if (!on_land_side(grid, attr, band, i, j)) return;
        add(i - 1, j, i - 1, j, true, +1);
        add(i + 1, j, i, j, true, -1);
        add(i, j - 1, i, j - 1, false, +1);
        add(i, j + 1, i, j, false, -1);
    });
    return faces;
}

LandFlow land_flow(const Grid& grid, const Flow& flow, const std::vector<LandFace>& faces) {
    LandFlow f;
    for (const LandFace& face : faces) {
        const double q = face.sign * (face.u_face ? flow.qu(face.i, face.j) * grid.det
                                                  : flow.qv(face.i, face.j) * grid.dxi);
        if (face.edge)
            f.edge_outflow -= q;
        else
            f.inflow += q;
    }
    return f;
}

void add_land_flow(const Grid& grid, const Flow& flow, const Conditions& cond, const std::vector<LandFace>& faces,
                   LandWater& totals) {
    const LandFlow f = land_flow(grid, flow, faces);
    totals.inflow += f.inflow * cond.dt;
    totals.edge_outflow += f.edge_outflow * cond.dt;
}

std::vector<Cell> land_cells(const Grid& grid, const Attributes& attr, const LeveeBand& band) {
    std::vector<Cell> cells;
    each_in_order(box::cells(grid), [&](int i, int j) {
        if (on_land_side(grid, attr, band, i, j)) cells.push_back({i, j});
    });
    return cells;
}

double land_water_held(const Flow& flow, const Metrics& met, const std::vector<Cell>& cells) {
    double v = 0.0;
    for (const Cell& c : cells) v += flow.hs(c.i, c.j) * met.area(c.i, c.j);
    return v;
}

BreachRecord breach_record(const Inputs& in, double time, const LandWater& totals, const LeveeBand& band) {
    BreachRecord r;
    r.time = time;
    r.totals = totals;
    if (band.land_dir == 0) return r;
    const auto& bank = in.attr.bank_cell;
    const int nx = in.grid.nx, ny = in.grid.ny;
    const double hmin = in.ref.hmin;
    for (int i = 1; i <= nx; ++i) {
        const int lo = band.lo[i], hi = band.hi[i];
        if (lo == 0) continue;
        int open = 0;
        double length = 0;
        for (int j = lo; j <= hi; ++j) {
            open += bank(i, j) == 0;
            length += cell_length(in.grid, i, j);
        }
        r.breached_cells += open;
        if (open == hi - lo + 1) r.width += length / open;
        if (open > 0) r.opening_width += length / (hi - lo + 1);
        const int first = band.land_dir > 0 ? hi + 1 : 1, last = band.land_dir > 0 ? ny : lo - 1;
        for (int j = first; j <= last; ++j)
            if (on_land_side(in.grid, in.attr, band, i, j))
                r.land_volume += std::max(in.flow.hs(i, j) - hmin, 0.0) * in.met.area(i, j);
    }
    r.discharge = breach_discharge(in.grid, in.attr, in.flow, band);
    return r;
}

std::string breach_record_row(const BreachRecord& r) {
    return fmt::format("{:.3f},{},{:.3f},{:.4f},{:.3f},{:.3f},{:.3f},{:.3f},{:.3f}", r.time, r.breached_cells, r.width,
                       r.discharge, r.land_volume, r.totals.inflow, r.totals.edge_outflow, r.totals.bed_taken,
                       r.opening_width);
}

}  // namespace rivora::breach

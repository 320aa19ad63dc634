// Section statistics: cell bed as the mean of the corner nodes with elevation, bed min/max/mean of each section's
// open cells, unblocked widths, distances along a node line and the least-squares bed line through the sections.
// Keys: "bheight", "eta_kiban", "j_mix", "e_thick", "j_conf", "j_m1", "j_m2", "j_t1", "j_t2", "i_t1", "i_t2".
#include "geometry/avgeo.hpp"

#include "core/cell_loop.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rivora::geometry {

namespace {

// Cell bed from the corners that have an elevation; the initial bed takes the same value.
void cell_bed(Model& m) {
    const Grid& g = m.grid;
    Bed& bed = m.bed;
    each_cell(g, [&](int i, int j) {
        const double corners[4] = {g.eta_node(i - 1, j - 1), g.eta_node(i, j - 1), g.eta_node(i - 1, j),
                                   g.eta_node(i, j)};
        double sum = 0.0;
        int n = 0;
        for (double z : corners)
            if (z < no_elevation) {
                sum += z;
                ++n;
            }
        bed.eta(i, j) = n > 0 ? sum / n : no_elevation;
        bed.eta0(i, j) = bed.eta(i, j);
    });
}

void bank_tops_and_fixed_level(Model& m) {
    const Grid& g = m.grid;
    for (int i = 1; i <= g.nx; ++i) {
        m.sec.bank_top[i][0] = m.bed.eta0(i, 1) + m.cond.bheight;
        m.sec.bank_top[i][1] = m.bed.eta0(i, g.ny) + m.cond.bheight;
    }
    if (!m.bed.fixed_levels_given)  // otherwise the case file's levels per cell stand
        each_cell(g, [&](int i, int j) { m.bed.eta_fix(i, j) = m.cond.eta_kiban - g.datum; });
}

// A run of n cells or n segments from (i, j) in steps of (di, dj).
struct Line {
    int i, j, di, dj, n;
};

struct Stats {
    double zmin, zmax, zave;
    int n;  // open (non-obstacle) cells
};

// Bed minimum, maximum and mean over the non-obstacle cells of a run; 9999 for all three when there is none.
Stats section_stats(const Model& m, Line c) {
    double zmin = no_elevation, zmax = -no_elevation, sum = 0.0;
    int n = 0;
    for (int k = 0; k < c.n; ++k) {
        const int i = c.i + k * c.di, j = c.j + k * c.dj;
        if (m.attr.obst(i, j) == 1) continue;
        const double z = m.bed.eta(i, j);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
        sum += z;
        ++n;
    }
    if (n == 0) return {no_elevation, no_elevation, no_elevation, 0};
    return {zmin, zmax, sum / n, n};
}

double node_distance(const Grid& g, int i0, int j0, int i1, int j1) {
    const double dx = g.x(i1, j1) - g.x(i0, j0);
    const double dy = g.y(i1, j1) - g.y(i0, j0);
    return std::sqrt(dx * dx + dy * dy);
}

// Summed length of the segments of a node run, leaving out those whose two end nodes are both obstacle nodes.
double open_width(const Model& m, Line s) {
    double w = 0.0;
    for (int k = 0; k < s.n; ++k) {
        const int i0 = s.i + k * s.di, j0 = s.j + k * s.dj;
        const int i1 = i0 + s.di, j1 = j0 + s.dj;
        if (m.attr.obst_node(i0, j0) == 1 && m.attr.obst_node(i1, j1) == 1) continue;
        w += node_distance(m.grid, i0, j0, i1, j1);
    }
    return w;
}

// Least-squares line z = a s + b, accumulated point by point in section order.
struct LineFit {
    double n = 0, s = 0, ss = 0, z = 0, sz = 0;

    void add(double si, double zi) {
        n += 1.0;
        s += si;
        ss += si * si;
        z += zi;
        sz += si * zi;
    }
    // Slope and intercept; with fewer than two distinct positions the slope is 0 through the mean.
    std::pair<double, double> line() const {
        const double den = n * ss - s * s;
        if (den == 0.0) return {0.0, n > 0 ? z / n : 0.0};
        return {(n * sz - s * z) / den, (z * ss - sz * s) / den};
    }
};

// Fit over the sections lo..hi that have at least one open cell.
std::pair<double, double> fit_sections(const std::vector<double>& s, const std::vector<double>& z,
                                       const std::vector<int>& open, int lo, int hi, int step) {
    LineFit f;
    if ((hi - lo) * step >= 0)
        for (int k = lo;; k += step) {
            if (open[k] > 0) f.add(s[k], z[k]);
            if (k == hi) break;
        }
    return f.line();
}

// Distances along node row `row`, node columns 0..nx, and their cell-centre means.
void distances_along_row(const Grid& g, std::vector<double>& s_node, std::vector<double>& s_cell,
                         auto row_of) {
    s_node[0] = 0.0;
    for (int i = 1; i <= g.nx; ++i) {
        const int r = row_of(i);
        s_node[i] = s_node[i - 1] + node_distance(g, i - 1, r, i, r);
    }
    for (int i = 1; i <= g.nx; ++i) s_cell[i] = 0.5 * (s_node[i] + s_node[i - 1]);
}

// Deviation of the bed from the fitted line and the base plane "e_thick" below its lowest point.
void mixed_size_base(Model& m, double a, double b) {
    const Grid& g = m.grid;
    MixSize& mx = m.mix;
    const std::vector<double>& s_cell = m.sec.s_cell;
    each_cell(g, [&](int i, int j) { mx.eta_dev(i, j) = m.bed.eta(i, j) - (a * s_cell[i] + b); });
    double e_min = no_elevation;
    each_in_order(box::cells(g), [&](int i, int j) { e_min = std::min(e_min, mx.eta_dev(i, j)); });
    each_cell(g, [&](int i, int j) { mx.eta_base(i, j) = a * s_cell[i] + b - m.cond.e_thick + e_min; });
}

double mean_over(const std::vector<double>& v, int lo, int hi) {
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k) sum += v[k];
    return hi >= lo ? sum / (hi - lo + 1) : 0.0;
}

// Main-channel sections, widths, distances, length, slope and mean width; the cells of section i are
// j = jlo(i)..jhi(i), the node row of the distance at node column i is row_of(i). Returns the fitted line.
std::pair<double, double> main_channel(Model& m, auto jlo, auto jhi, auto row_of) {
    const Grid& g = m.grid;
    Sections& sec = m.sec;
    const int nx = g.nx;
    std::vector<int> open(nx + 2, 0);

#pragma omp parallel for schedule(static)
    for (int i = 1; i <= nx; ++i) {
        const Stats st = section_stats(m, {i, jlo(i), 0, 1, jhi(i) - jlo(i) + 1});
        sec.zbmin[i] = st.zmin;
        sec.zbmax[i] = st.zmax;
        sec.zbave[i] = st.zave;
        open[i] = st.n;
    }

    distances_along_row(g, sec.s_node, sec.s_cell, row_of);
    sec.chan_len = sec.s_cell[nx] - sec.s_cell[1];

    const auto ab = fit_sections(sec.s_cell, sec.zbave, open, 1, nx, 1);
    sec.slope_bed = -ab.first;

#pragma omp parallel for schedule(static)
    for (int i = 0; i <= nx; ++i) sec.bsec[i] = open_width(m, {i, jlo(i) - 1, 0, 1, jhi(i) - jlo(i) + 1});
    sec.width_mean = mean_over(sec.bsec, 0, nx);
    return ab;
}

// Branching tributary: sections i = 1..i2 over the cells j = j1+1..j2, widths on node columns 0..i1,
// distances along node row (j1+j2)/2, slope fitted over the sections 1..i1.
void tributary_branching(Model& m, int i1, int i2, int j1, int j2) {
    const Grid& g = m.grid;
    Sections& sec = m.sec;
    std::vector<int> open(sec.zbave_trib.size(), 0);
    const int last = std::min(i2, g.nx);

#pragma omp parallel for schedule(static)
    for (int i = 1; i <= last; ++i) {
        const Stats st = section_stats(m, {i, j1 + 1, 0, 1, j2 - j1});
        sec.zbmin_trib[i] = st.zmin;
        sec.zbmax_trib[i] = st.zmax;
        sec.zbave_trib[i] = st.zave;
        open[i] = st.n;
    }

    const int row = (j1 + j2) / 2;
    distances_along_row(g, sec.s_trib_node, sec.s_trib_cell, [row](int) { return row; });

    const auto ab = fit_sections(sec.s_trib_cell, sec.zbave_trib, open, 1, std::min(i1, last), 1);
    sec.slope_trib = -ab.first;

    for (int i = 0; i <= i1; ++i) sec.bsec_trib[i] = open_width(m, {i, j1, 0, 1, j2 - j1});
    sec.width_mean_trib = mean_over(sec.bsec_trib, 0, i1);
}

// Lateral tributary: sections are the cell rows from the mouth line j1 outward to the inflow line j2
// (step +1 from the left bank, -1 from the right bank), each over the cells i = i1+1..i2; widths on the
// node rows j1..j2; distances along node column (i1+i2)/2 from row j1; slope fitted against distance.
void tributary_lateral(Model& m, bool left_bank, int i1, int i2, int j1, int j2) {
    const Grid& g = m.grid;
    Sections& sec = m.sec;
    const int step = left_bank ? 1 : -1;
    const int first = j1 + (left_bank ? 1 : 0), last = j2 + (left_bank ? 0 : 1);
    const int rows = (last - first) * step + 1;  // cell rows of the tributary
    const int lines = (j2 - j1) * step + 1;      // node rows j1..j2
    std::vector<int> open(sec.zbave_trib.size(), 0);

    for (int k = 0; k < rows; ++k) {
        const int j = first + k * step;
        const Stats st = section_stats(m, {i1 + 1, j, 1, 0, i2 - i1});
        sec.zbmin_trib[j] = st.zmin;
        sec.zbmax_trib[j] = st.zmax;
        sec.zbave_trib[j] = st.zave;
        open[j] = st.n;
    }

    const int ic = (i1 + i2) / 2;
    if (lines > 0) sec.s_trib_node[j1] = 0.0;
    for (int k = 1; k < lines; ++k) {
        const int j = j1 + k * step;
        sec.s_trib_node[j] = sec.s_trib_node[j - step] + node_distance(g, ic, j - step, ic, j);
    }
    for (int k = 0; k < rows; ++k) {
        const int j = first + k * step;
        sec.s_trib_cell[j] = 0.5 * (sec.s_trib_node[j - 1] + sec.s_trib_node[j]);
    }

    const auto ab = rows > 0 ? fit_sections(sec.s_trib_cell, sec.zbave_trib, open, first, last, step)
                             : std::pair<double, double>{0.0, 0.0};
    sec.slope_trib = ab.first;

    double sum = 0.0;
    for (int k = 0; k < lines; ++k) {
        const int j = j1 + k * step;
        sec.bsec_trib[j] = open_width(m, {i1, j, 1, 0, i2 - i1});
        sum += sec.bsec_trib[j];
    }
    sec.width_mean_trib = lines > 0 ? sum / lines : 0.0;
}

}  // namespace

void AVGEO(Model& m) {
    const int ny = m.grid.ny, jc = m.grid.jc;
    cell_bed(m);
    bank_tops_and_fixed_level(m);
    const auto [a, b] = main_channel(
        m, [](int) { return 1; }, [ny](int) { return ny; }, [jc](int) { return jc; });
    if (m.on.graded_bed) mixed_size_base(m, a, b);
}

void AVGEO_CONF(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const Confluence& c = m.cond.conf;
    // Lines outside the grid are pulled onto its edge so that no run leaves the arrays.
    const int m1 = std::clamp(c.m1, 0, ny), m2 = std::clamp(c.m2, 0, ny);
    const int j1 = std::clamp(c.j1, 0, ny), j2 = std::clamp(c.j2, 0, ny);
    const int i1 = std::clamp(c.i1, 0, nx), i2 = std::clamp(c.i2, 0, nx);
    const bool lateral = m.on.side_tributary();

    cell_bed(m);
    bank_tops_and_fixed_level(m);

    // Branching layout: downstream of the junction (i >= i1) the main channel is the whole width.
    const auto whole = [&](int i) { return !lateral && i >= i1; };
    main_channel(
        m, [&](int i) { return whole(i) ? 1 : m1 + 1; }, [&](int i) { return whole(i) ? ny : m2; },
        [&](int i) { return whole(i) ? (ny + 1) / 2 : (m1 + m2) / 2; });

    if (lateral)
        tributary_lateral(m, m.on.tributary == Tributary::from_left, i1, i2, j1, j2);
    else
        tributary_branching(m, i1, i2, j1, j2);
}

}  // namespace rivora::geometry

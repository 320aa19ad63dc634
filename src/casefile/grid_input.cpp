// Grid, attributes and tables: case-file node (i+1, j+1) becomes model node (i, j); coordinates
// and elevations move to the internal origin (x_off, y_off, datum); cells keep their (i, j).
// Reads: grid attributes of "GridConditions", "discharge_waterlevel", "discharge_t", "mixfile".
#include "casefile/grid_input.hpp"

#include <cgnslib.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "casefile/condition_keys.hpp"
#include "core/cell_loop.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::casefile {

namespace {

// Ends the run through fatal with one line of text. Being noreturn, it lets the checks below carry
// on after their if without an else branch.
[[noreturn]] void stop(const std::string& text) { fatal({fmtf::ld(text)}); }

// The copy functions index these vectors with computed offsets and no bounds check, so an array of
// any other length has to end the run here, before it reaches them.
template <class T>
void check_length(std::string_view what, const std::vector<T>& data, std::size_t expected, const std::string& file) {
    if (data.size() != expected)
        stop(fmt::format("{} in {} has {} values; expected {}", what, file, data.size(), expected));
}

// The cf reader comes in as an argument, so one body serves integer and real attributes; the
// element type of data must be the one that reader fills. A non-zero status counts as missing, and
// the length is looked at only after a successful read.
template <class T, class Reader>
void read_attribute(CfLayer& cf, std::string_view name, std::vector<T>& data, std::size_t expected,
                    const std::string& file, Reader reader) {
    if (reader(cf, name, data) != 0) stop(fmt::format("Grid attribute \"{}\" is missing from {}", name, file));
    check_length(fmt::format("Grid attribute \"{}\"", name), data, expected, file);
}

// A NaN or infinite coordinate, elevation or real attribute leaves the metrics or the flow undefined.
void check_finite(std::string_view what, const std::vector<double>& data, int isize, const std::string& file) {
    // The flat index is turned back into the 1-based pair of the case file: with isize 5, k = 7
    // gives (7 % 5 + 1, 7 / 5 + 1) = (3, 2). Cell arrays must therefore be passed with their own
    // row length, one less than that of the nodes.
    for (std::size_t k = 0; k < data.size(); ++k)
        if (!std::isfinite(data[k]))
            stop(fmt::format("{} in {} holds {} at index ({}, {}); every value must be a finite number", what, file,
                             data[k], k % isize + 1, k / isize + 1));
}

}  // namespace

// The size is read first because every expected length follows from it. Lengths are then checked
// as each array arrives, and finiteness last, so a returned GridInput can be indexed and computed
// with directly.
GridInput read_grid_input(CfLayer& cf, const std::string& file_name) {
    GridInput in;
    if (cf_get_grid_size_2d(cf, in.isize, in.jsize) != 0)
        stop(fmt::format("Zone \"OvraZone\" of {} is not a structured grid with \"GridConditions\"", file_name));
    // With fewer than two nodes in a direction there would be no cell at all, and the cell row
    // length isize - 1 used as a divisor in check_finite would drop to zero.
    if (in.isize < 2 || in.jsize < 2)
        stop(fmt::format("Grid of {} has {} x {} nodes; at least 2 x 2 are needed", file_name, in.isize, in.jsize));
    // The cast comes before the multiplication so that the product is formed in size_t and not in
    // int. A grid of 5 x 4 nodes gives 20 nodes and 12 cells.
    const auto nodes = static_cast<std::size_t>(in.isize) * in.jsize;
    const auto cells = static_cast<std::size_t>(in.isize - 1) * (in.jsize - 1);

    if (const int st = cf_get_grid_coords_2d(cf, in.x, in.y); st != 0)  // any status but 1 is the library's
        stop(fmt::format("Grid coordinates \"CoordinateX\" and \"CoordinateY\" cannot be read from {}{}", file_name,
                         st == 1 ? std::string() : ": " + std::string(cg_get_error())));
    check_length("Grid coordinate \"CoordinateX\"", in.x, nodes, file_name);
    check_length("Grid coordinate \"CoordinateY\"", in.y, nodes, file_name);

    read_attribute(cf, "Elevation", in.elevation, nodes, file_name, cf_read_grid_real_node);
    read_attribute(cf, "Obstacle", in.obstacle, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "Fix_movable", in.fix_movable, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "vegetation", in.vegetation, cells, file_name, cf_read_grid_real_cell);
    read_attribute(cf, "roughness_cell", in.roughness_cell, cells, file_name, cf_read_grid_real_cell);
    read_attribute(cf, "Bank_cell", in.bank_cell, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "DistType", in.dist_type, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "Qin_cell", in.qin_cell, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "DryCond", in.dry_cond, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "Kekkai_cell", in.kekkai_cell, cells, file_name, cf_read_grid_integer_cell);
    read_attribute(cf, "Shitei_cell", in.shitei_cell, cells, file_name, cf_read_grid_integer_cell);
    // optional: the non-erodible level per cell; absent (unreadable), "eta_kiban" holds everywhere
    if (cf_read_grid_real_cell(cf, "eta_kiban_cell", in.eta_kiban_cell) != 0) in.eta_kiban_cell.clear();
    // Emptiness is the flag for "not given": copy_attributes derives fixed_levels_given from it.
    // Once the attribute is present it is held to the same length and finiteness rules as the
    // required ones.
    if (!in.eta_kiban_cell.empty()) {
        check_length("Grid attribute \"eta_kiban_cell\"", in.eta_kiban_cell, cells, file_name);
        check_finite("Grid attribute \"eta_kiban_cell\"", in.eta_kiban_cell, in.isize - 1, file_name);
    }
    // These checks must stay ahead of the copies. In copy_grid std::min would silently pass over a
    // NaN, and in fill_roughness a NaN gets past the test for n <= 0.
    check_finite("Grid coordinate \"CoordinateX\"", in.x, in.isize, file_name);
    check_finite("Grid coordinate \"CoordinateY\"", in.y, in.isize, file_name);
    check_finite("Grid attribute \"Elevation\"", in.elevation, in.isize, file_name);
    check_finite("Grid attribute \"vegetation\"", in.vegetation, in.isize - 1, file_name);
    check_finite("Grid attribute \"roughness_cell\"", in.roughness_cell, in.isize - 1, file_name);
    return in;
}

// Works in three passes: copy the raw values, find the extremes, subtract the origin. It has to
// run before copy_attributes and read_hydrograph, because both subtract the datum that is set
// here.
void copy_grid(Model& m, const GridInput& in) {
    Grid& g = m.grid;
    const int isize = in.isize, jsize = in.jsize;
#pragma omp parallel for schedule(static)
    for (int j = 0; j < jsize; ++j)
        for (int i = 0; i < isize; ++i) {
            const auto k = static_cast<std::size_t>(j) * isize + i;
            g.x(i, j) = in.x[k];
            g.y(i, j) = in.y[k];
            g.eta_node(i, j) = in.elevation[k];
        }

    // internal origin: extremes over all nodes, marker elevations included
    double xmin = constants::origin_limit, ymin = constants::origin_limit;
    // The search starts from origin_limit, so a minimum can never come out above that limit, nor
    // the maximum elevation below its negative.
    double zmin = constants::origin_limit, zmax = -constants::origin_limit;
    // The lambda updates four captured variables without any lock, so the nodes must be visited
    // one after another and not by a parallel loop.
    each_in_order(box::nodes(g), [&](int i, int j) {
        xmin = std::min(xmin, g.x(i, j));
        ymin = std::min(ymin, g.y(i, j));
        zmin = std::min(zmin, g.eta_node(i, j));
        zmax = std::max(zmax, g.eta_node(i, j));
    });
    g.x_off = xmin;
    g.y_off = ymin;
    // The datum lies a tenth of the relief below the lowest node. With elevations from 10 to 20 it
    // is 10 - 0.1 * 10 = 9, and internal elevations run from 1 to 11; on a flat grid it equals the
    // bed and they are all 0.
    g.datum = zmin - 0.1 * (zmax - zmin);

    each_node(g, [&](int i, int j) {
        g.x(i, j) -= g.x_off;
        g.y(i, j) -= g.y_off;
        g.eta_node(i, j) -= g.datum;
    });
}

// Needs the datum from copy_grid and c_tree from the conditions to be in place, since both are
// worked into the stored values here.
void copy_attributes(Model& m, const GridInput& in) {
    Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double veg_factor = m.cond.c_tree * 0.5;
    each_cell(m, [&](int i, int j) {
        // Model cells count from 1 while the file's array counts from 0, with i running fastest.
        // With nx = 4, cell (2, 3) is entry 2 * 4 + 1 = 9.
        const auto k = static_cast<std::size_t>(j - 1) * nx + (i - 1);
        a.obst(i, j) = in.obstacle[k];
        a.fix_movable(i, j) = in.fix_movable[k];
        a.cveg(i, j) = in.vegetation[k] * veg_factor;
        a.bank_cell(i, j) = in.bank_cell[k];
        a.dist_type(i, j) = in.dist_type[k];
        a.qin_cell(i, j) = in.qin_cell[k];
        a.dry_cond(i, j) = in.dry_cond[k];
        a.kekkai_cell(i, j) = in.kekkai_cell[k];
    });
    // When no levels are given eta_fix is left untouched, so code that uses it has to look at
    // fixed_levels_given first.
    m.bed.fixed_levels_given = !in.eta_kiban_cell.empty();
    if (m.bed.fixed_levels_given)
        each_cell(m, [&](int i, int j) {
            m.bed.eta_fix(i, j) = in.eta_kiban_cell[static_cast<std::size_t>(j - 1) * nx + (i - 1)] - m.grid.datum;
        });

    int count = 0;
    // The pair (0, 0) stands for no designated cell, which is allowed; real cells start at 1, so
    // the two cannot be confused.
    a.i_shitei = a.j_shitei = 0;
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j)
            if (in.shitei_cell[static_cast<std::size_t>(j - 1) * nx + (i - 1)] == 1) {
                if (++count == 2) fatal({fmtf::ld("Terget cell must be only one."), fmtf::ld("Calculation stop!")});
                a.i_shitei = i;
                a.j_shitei = j;
            }
}

// Reads the obst array, so copy_attributes must have run. An obstacle in cell (2, 3) marks nodes
// (1, 2), (2, 2), (1, 3) and (2, 3).
void mark_obstacle_nodes(Model& m) {
    Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    // each node looks at its up to four cells, so every node is written by one thread only
    each_node(m.grid, [&](int i, int j) {
        bool corner = false;
        // Node (i, j) touches cells i to i + 1 and j to j + 1. The clamps keep the search inside
        // 1..nx and 1..ny, so corner node (0, 0) looks at cell (1, 1) alone.
        for (int jc = std::max(j, 1); jc <= std::min(j + 1, ny); ++jc)
            for (int ic = std::max(i, 1); ic <= std::min(i + 1, nx); ++ic) corner = corner || a.obst(ic, jc) == 1;
        a.obst_node(i, j) = corner ? 1 : 0;
    });
}

// Fills every column to the same number of rows, so the row index k can be used across all of
// them. The datum and the conditions must already be set.
void read_hydrograph(CfLayer& cf, Model& m, const std::string& file_name) {
    Hydrograph& h = m.hyd;
    const Conditions& c = m.cond;
    int n = 0;
    std::vector<double> time, discharge;
    // A table without rows is refused here because the first time is read unconditionally further
    // down.
    if (cf_read_functional_size(cf, hydrograph_key, n) != 0 || n < 1 ||
        cf_read_functional_with_name(cf, hydrograph_key, "time", time) != 0 ||
        cf_read_functional_with_name(cf, hydrograph_key, "discharge", discharge) != 0)
        stop(fmt::format("The discharge table \"{}\" (columns \"time\" and \"discharge\") cannot be read from {}",
                         hydrograph_key, file_name));
    if (time.size() != static_cast<std::size_t>(n) || discharge.size() != static_cast<std::size_t>(n))
        stop(fmt::format("The discharge table \"{}\" in {} has columns of different lengths ({} times, {} discharges)",
                         hydrograph_key, file_name, time.size(), discharge.size()));

    const auto rows = static_cast<std::size_t>(n);
    h.time.resize(rows);
    h.q = discharge;
    h.qt.assign(rows, 0.0);
    h.wl_down.assign(rows, 0.0 - m.grid.datum);  // no level column: elevation 0 of the case file
    h.wl_up.assign(rows, 0.0);
    h.wl_upt.assign(rows, 0.0);
    // Only i_sec_hour == 1 means the table is in seconds; any other value is taken as hours, so
    // 0.5 becomes 1800 s.
    for (std::size_t k = 0; k < rows; ++k) h.time[k] = c.i_sec_hour == 1 ? time[k] : time[k] * 3600.0;

    if (c.j_conf != 0) {
        int nt = 0;
        std::vector<double> param, value;
        if (cf_read_functional_size(cf, tributary_key, nt) != 0)
            stop(fmt::format("The tributary discharge table \"{}\" is missing from {}", tributary_key, file_name));
        if (nt != n)
            fatal({fmtf::ld("Number of discharge data for tributary is different from number of discharge data for "
                            "main river!"),
                   fmtf::ld("Number of data and time should be same in both main and tributary river")});
        if (cf_read_functional(cf, tributary_key, param, value) != 0 || value.size() != rows)
            stop(fmt::format("The tributary discharge table \"{}\" cannot be read from {}", tributary_key, file_name));
        // Only the discharge column is kept: row k of the tributary is paired with row k of the
        // main table, which is why the row counts must agree.
        h.qt = value;
    }

    for (std::size_t k = 0; k < rows; ++k) {
        // Tested after the conversion to seconds, so an overflow in that step is caught too. It
        // also precedes the order test, where a comparison with NaN would be false and let the row
        // through.
        if (!std::isfinite(h.time[k]) || !std::isfinite(h.q[k]) || !std::isfinite(h.qt[k]))
            stop(fmt::format("Row {} of the discharge table \"{}\" in {} holds a value that is not a finite number",
                             k + 1, hydrograph_key, file_name));
        // Equal neighbouring times are accepted. The message quotes the times in the unit of the
        // table, not the converted ones.
        if (k > 0 && h.time[k] < h.time[k - 1])
            stop(fmt::format("The times of the discharge table \"{}\" in {} decrease from row {} to row {} ({} to {}); "
                             "they must not decrease",
                             hydrograph_key, file_name, k, k + 1, time[k - 1], time[k]));
    }
    // Saved before the loop, which turns h.time[0] itself into 0. Times of 7200 and 10800 become 0
    // and 3600, and first_time keeps the 7200.
    h.first_time = h.time[0];
    for (auto& t : h.time) t -= h.first_time;
}

void read_mixture(CfLayer& cf, Model& m, const std::string& file_name) {
    int n = 0;
    std::vector<double> param, value;
    if (cf_read_functional_size(cf, mixture_key, n) != 0 || n < 2 || cf_read_functional(cf, mixture_key, param, value) != 0 ||
        param.size() != static_cast<std::size_t>(n) || value.size() != static_cast<std::size_t>(n))
        stop(fmt::format("The grain-size table \"{}\" (columns \"Param\" and \"Value\", at least 2 rows) cannot be "
                         "read from {}",
                         mixture_key, file_name));
    // The table has one row more than nk, so 5 rows give nk = 4; the minimum of 2 rows keeps nk at
    // 1 or more.
    m.mix.nk = n - 1;
    m.mix.mix_param = std::move(param);
    m.mix.mix_value = std::move(value);
}

// The order matters: n_bed goes everywhere, the cell values overwrite it, and only then can the
// face values be formed from the cells.
void fill_roughness(Model& m, const GridInput& in) {
    Attributes& a = m.attr;
    const int nx = m.grid.nx, ny = m.grid.ny;
    each_in_order(box::nodes(m.grid), [&](int i, int j) { a.sn(i, j) = a.n_bed; });
    // the first faulty cell in row order stops the run
    each_in_order(box::cells(m.grid), [&](int i, int j) {
        const double n = in.roughness_cell[static_cast<std::size_t>(j - 1) * nx + (i - 1)];
        a.sn(i, j) = n;
        if (n <= 0.0)  // a NaN passes, as a comparison with NaN is false
            fatal({fmtf::A("Manning roughness coefficient(", 30) + fmtf::I(i, 5) + fmtf::A(",", 1) + fmtf::I(j, 5) +
                       fmtf::A(") is", 4) + fmtf::F(n, 10, 3),
                   fmtf::ld("This coefficient should be larger than 0")});
    });
    // An inner face takes the mean of the cells on both sides: 0.02 and 0.03 give 0.025. The outer
    // faces copy their one adjoining cell, so the n_bed held at i = 0 never enters a face value.
    each_in_order(Box{0, nx, 1, ny}, [&](int i, int j) {
        a.sn_up(i, j) = i == 0 ? a.sn(1, j) : i == nx ? a.sn(nx, j) : 0.5 * (a.sn(i, j) + a.sn(i + 1, j));
    });
    // The same rule in the j direction: faces j = 0 and j = ny copy cells 1 and ny, the others
    // average cells j and j + 1.
    each_in_order(Box{1, nx, 0, ny}, [&](int i, int j) {
        a.sn_vp(i, j) = j == 0 ? a.sn(i, 1) : j == ny ? a.sn(i, ny) : 0.5 * (a.sn(i, j) + a.sn(i, j + 1));
    });
}

}  // namespace rivora::casefile

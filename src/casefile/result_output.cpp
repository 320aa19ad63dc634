// Result output: node (i, j) of the model is case-file node (i+1, j+1); coordinates and elevations
// get the internal origin back; cell arrays (Shields number, levee flag, grain size) are read at
// the node's own index. Every write is attempted; the first failed status is returned.
#include "casefile/result_output.hpp"

#include <algorithm>
#include <string_view>

#include "casefile/layout.hpp"
#include "core/constants.hpp"

namespace rivora::casefile {

// Writes one complete output: time and discharge, then the grid, then the node fields one by one.
// The buffers belong to the caller and are reused, so their memory is not allocated anew for each
// output of the same size.
int WRITE_CGNS(CfLayer& cf, OutputBuffers& b, const Model& m, double time, double q) {
    const Grid& g = m.grid;
    const int isize = g.isize, jsize = g.jsize;
    const auto n = static_cast<std::size_t>(isize) * jsize;
    b.a.resize(n);
    b.b.resize(n);
    b.bank.resize(n);

    int status = 0;
    // With statuses 0, 3, 0, 5 the result is 3: a later success does not erase a failure, and a
    // later failure does not replace the first.
    const auto keep = [&status](int s) {
        if (status == 0) status = s;
    };
    keep(cf_write_sol_time(cf, time));
    keep(cf_write_sol_base_iterative_real(cf, "DischValues", q));

    // out[k] = value(i, j) for every node, in case-file order
    const auto fill = [isize, jsize](auto& out, const auto& value) {
#pragma omp parallel for schedule(static)
        // Each j fills its own stretch of isize entries, so the threads never write to the same
        // element.
        for (int j = 0; j < jsize; ++j)
            for (int i = 0; i < isize; ++i) out[static_cast<std::size_t>(j) * isize + i] = value(i, j);
    };
    const auto real_field = [&](std::string_view name, const auto& value) {
        // Every real field passes through the same buffer b.a, so it must be written out before
        // the next fill overwrites it.
        fill(b.a, value);
        keep(cf_write_sol_real(cf, name, b.a.data()));
    };
    const auto bed = [&g](int i, int j) { return g.eta_node(i, j) + g.datum; };
    const Flow& f = m.flow;

    fill(b.a, [&g](int i, int j) { return g.x(i, j) + g.x_off; });
    fill(b.b, [&g](int i, int j) { return g.y(i, j) + g.y_off; });
    keep(cf_write_sol_grid_coords_2d(cf, b.a.data(), b.b.data()));
    real_field("VelocityX", [&f](int i, int j) { return f.ux(i, j); });
    real_field("VelocityY", [&f](int i, int j) { return f.uy(i, j); });
    real_field("Depth(m)", [&f](int i, int j) { return f.hs_node(i, j); });
    real_field("Elevation(m)", bed);
    real_field("WaterSurfaceElevation(m)", [&](int i, int j) { return f.hs_node(i, j) + bed(i, j); });
    // The datum is added to both levels and cancels: internal levels 3.0 now and 2.5 at the start
    // give a change of 0.5.
    real_field("ElevationChange(m)", [&](int i, int j) { return bed(i, j) - (m.bed.eta0_node(i, j) + g.datum); });
    real_field("Vorticity(s-1)", [&f](int i, int j) { return f.vort(i, j); });
    // Both branches write under the same field name. The uniform diameter is scaled by 1000, so
    // 0.0005 becomes 0.5, while dm_node is written as it is stored.
    if (m.on.graded_bed)
        real_field("MeanDiameter(mm)", [&m](int i, int j) { return m.mix.dm_node(i, j); });
    else
        real_field("MeanDiameter(mm)", [&m](int i, int j) { return 1000.0 * m.sed.diam_cell(i, j); });
    if (m.on.suspended_load())
        real_field("SuspendedSedimentConcentration", [&m](int i, int j) { return m.sed.c_node(i, j); });
    else  // no suspended load: zero, without reading (and so holding) the field
        real_field("SuspendedSedimentConcentration", [](int, int) { return 0.0; });
    // Nodes with i = 0 or j = 0 read index 0 of this cell array, and of bank_cell below, so both
    // need entries there.
    real_field("Sheilds Number", [&f](int i, int j) { return f.tausta(i, j); });
    fill(b.bank, [&m](int i, int j) { return m.attr.bank_cell(i, j); });
    keep(cf_write_sol_integer(cf, "BankCell", b.bank.data()));
    return status;
}

// Unlike WRITE_CGNS, this stops at the first failure: each later step runs only while status is 0.
int write_flood_maps(CfLayer& cf, OutputBuffers& b, const Model& m, double time) {
    const Grid& g = m.grid;
    const int nx = g.nx, ny = g.ny;
    const auto cells = static_cast<std::size_t>(nx) * ny;
    // Grows the shared buffer but never shrinks it. After an output of 5 x 4 nodes it holds 20
    // entries, of which the 12 cells use the first 12.
    b.a.resize(std::max(b.a.size(), cells));
    int status = cf_replace_base_data(cf, flood_maps_node);
    const auto field = [&](std::string_view name, const auto& value) {
        if (status != 0) return;
#pragma omp parallel for schedule(static)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) b.a[static_cast<std::size_t>(j - 1) * nx + (i - 1)] = value(i, j);
        status = cf_write_base_array(cf, flood_maps_node, name, b.a.data(), cells);
    };
    const FloodStats& s = m.flood;
    field(flood_max_depth, [&s](int i, int j) { return s.max_depth(i, j); });
    field(flood_max_speed, [&s](int i, int j) { return s.max_speed(i, j); });
    field(flood_max_hazard, [&s](int i, int j) { return s.max_hazard(i, j); });
    field(flood_arrival, [&s](int i, int j) { return s.arrival(i, j); });
    field(flood_duration, [&s](int i, int j) { return s.duration(i, j); });
    // Both levels are measured from the same datum, so the difference needs no offset.
    field(flood_bed_change, [&m](int i, int j) { return m.bed.eta(i, j) - m.bed.eta0(i, j); });
    // Held in a local variable because the write takes the address of its data.
    const double wet = constants::flood_wet_depth;
    if (status == 0) status = cf_write_base_array(cf, flood_maps_node, flood_wet_depth, &wet, 1);
    if (status == 0) status = cf_write_base_array(cf, flood_maps_node, flood_time, &time, 1);
    return status;
}

}  // namespace rivora::casefile

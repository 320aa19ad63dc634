// Result output: node (i, j) of the model is case-file node (i+1, j+1); coordinates and elevations
// get the internal origin back; cell arrays (Shields number, levee flag, grain size) are read at
// the node's own index. Every write is attempted; the first failed status is kept.
#include "casefile/result_output.hpp"

#include <cstring>
#include <string_view>

#include "casefile/layout.hpp"
#include "core/cell_loop.hpp"
#include "core/constants.hpp"

namespace rivora::casefile {

namespace {

// The buffers at the model's size (allocated at the first output).
template <class T>
void fit(Field2D<T>& f, const Grid& g) {
    if (f.nx() != g.nx || f.ny() != g.ny) f.allocate(g.nx, g.ny);
}

// The (i0..i1) x (j0..j1) block of f moved to the front of its storage, first index fastest (each row moves
// to a lower or equal place, so rows in ascending order never overwrite one not yet moved), or back.
template <class T>
T* pack(Field2D<T>& f, int i0, int i1, int j0, int j1) {
    T* front = &f(0, 0);
    const auto n = static_cast<std::size_t>(i1 - i0 + 1);
    for (int j = j0; j <= j1; ++j) std::memmove(front + (j - j0) * n, &f(i0, j), n * sizeof(T));
    return front;
}
template <class T>
void unpack(Field2D<T>& f, int i0, int i1, int j0, int j1) {
    const T* front = &f(0, 0);
    const auto n = static_cast<std::size_t>(i1 - i0 + 1);
    for (int j = j1; j >= j0; --j) std::memmove(&f(i0, j), front + (j - j0) * n, n * sizeof(T));
}

}  // namespace

void OutputStep::write(std::string_view name, Field2D<double>& f) {
    const int nx = m_.grid.nx, ny = m_.grid.ny;
    keep(cf_write_sol_real(cf_, name, pack(f, 0, nx, 0, ny)));
    unpack(f, 0, nx, 0, ny);
}

template <class F>
void OutputStep::field_of(std::string_view name, Field2D<double>& into, const F& value) {
    const int nx = m_.grid.nx, ny = m_.grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) into(i, j) = value(i, j);
    write(name, into);
}

OutputStep::OutputStep(CfLayer& cf, OutputBuffers& buf, const Model& m, double time, double q)
    : cf_(cf), buf_(buf), m_(m) {
    const Grid& g = m.grid;
    fit(buf.a, g);
    fit(buf.b, g);
    keep(cf_write_sol_time(cf, time));
    keep(cf_write_sol_base_iterative_real(cf, "DischValues", q));
    const int nx = g.nx, ny = g.ny;
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            buf.a(i, j) = g.x(i, j) + g.x_off;
            buf.b(i, j) = g.y(i, j) + g.y_off;
        }
    keep(cf_write_sol_grid_coords_2d(cf, pack(buf.a, 0, nx, 0, ny), pack(buf.b, 0, nx, 0, ny)));
}

void OutputStep::velocities() {
    write("VelocityX", buf_.a);
    write("VelocityY", buf_.b);
}

void OutputStep::depth_and_bed() {
    const Grid& g = m_.grid;
    const Field2D<double>& depth = buf_.a;
    const auto bed = [&g](int i, int j) { return g.eta_node(i, j) + g.datum; };
    write("Depth(m)", buf_.a);
    field_of("Elevation(m)", buf_.b, bed);
    field_of("WaterSurfaceElevation(m)", buf_.b, [&](int i, int j) { return depth(i, j) + bed(i, j); });
    field_of("ElevationChange(m)", buf_.b,
             [&](int i, int j) { return bed(i, j) - (m_.bed.eta0_node(i, j) + g.datum); });
}

void OutputStep::vorticity() { write("Vorticity(s-1)", buf_.a); }

void OutputStep::sediment_and_levee() {
    const Model& m = m_;
    if (m.on.graded_bed)
        field_of("MeanDiameter(mm)", buf_.a, [&m](int i, int j) { return m.mix.dm_node(i, j); });
    else
        field_of("MeanDiameter(mm)", buf_.a, [&m](int i, int j) { return 1000.0 * m.sed.diam_cell(i, j); });
    if (m.on.suspended_load())
        field_of("SuspendedSedimentConcentration", buf_.a, [&m](int i, int j) { return m.sed.c_node(i, j); });
    else  // no suspended load: zero, without reading (and so holding) the field
        field_of("SuspendedSedimentConcentration", buf_.a, [](int, int) { return 0.0; });
    field_of("Sheilds Number", buf_.a, [&m](int i, int j) { return m.flow.tausta(i, j); });
    const int nx = m.grid.nx, ny = m.grid.ny;
    fit(buf_.bank, m.grid);
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) buf_.bank(i, j) = m.attr.bank_cell(i, j);
    keep(cf_write_sol_integer(cf_, "BankCell", pack(buf_.bank, 0, nx, 0, ny)));
}

int write_flood_maps(CfLayer& cf, OutputBuffers& b, const Model& m, double time) {
    const Grid& g = m.grid;
    const int nx = g.nx, ny = g.ny;
    fit(b.a, g);
    int status = cf_base_data(cf, flood_maps_node);
    // every statistic through the buffer, its cells packed in case-file order, in double precision
    const auto write = [&](std::string_view name, const auto& value) {
        if (status != 0) return;
        each_cell(g, [&](int i, int j) { b.a(i, j) = value(i, j); });
        status = cf_write_base_array(cf, flood_maps_node, name, pack(b.a, 1, nx, 1, ny), std::size_t(nx) * ny);
    };
    const FloodStats& s = m.flood;
    write(flood_max_depth, [&s](int i, int j) { return s.max_depth(i, j); });
    write(flood_max_speed, [&s](int i, int j) { return s.max_speed(i, j); });
    write(flood_max_hazard, [&s](int i, int j) { return s.max_hazard(i, j); });
    write(flood_arrival, [&s](int i, int j) { return s.arrival(i, j); });
    write(flood_duration, [&s](int i, int j) { return s.duration(i, j); });
    write(flood_bed_change, [&m](int i, int j) { return m.bed.eta(i, j) - m.bed.eta0(i, j); });
    const double wet = constants::flood_wet_depth;
    if (status == 0) status = cf_write_base_array(cf, flood_maps_node, flood_wet_depth, &wet, 1);
    if (status == 0) status = cf_write_base_array(cf, flood_maps_node, flood_time, &time, 1);
    return status;
}

}  // namespace rivora::casefile

// Result output: node (i, j) of the model is case-file node (i+1, j+1); coordinates and elevations
// get the internal origin back; cell arrays (Shields number, levee flag, grain size) are read at
// the node's own index. Every write is attempted; the first failed status is returned.
#include "casefile/result_output.hpp"

namespace rivora::casefile {

int WRITE_CGNS(CfLayer& cf, OutputBuffers& b, const Model& m, double time, double q) {
    const Grid& g = m.grid;
    const int isize = g.isize, jsize = g.jsize;
    const auto n = static_cast<std::size_t>(isize) * jsize;
    for (auto* v : {&b.x, &b.y, &b.vx, &b.vy, &b.depth, &b.z, &b.wse, &b.dz, &b.vort, &b.dmm, &b.conc, &b.shields})
        v->resize(n);
    b.bank.resize(n);

    int status = 0;
    const auto keep = [&status](int s) {
        if (status == 0) status = s;
    };
    keep(cf_write_sol_time(cf, time));
    keep(cf_write_sol_base_iterative_real(cf, "DischValues", q));

    const bool graded = m.on.graded_bed;
#pragma omp parallel for schedule(static)
    for (int j = 0; j < jsize; ++j)
        for (int i = 0; i < isize; ++i) {
            const auto k = static_cast<std::size_t>(j) * isize + i;
            const double z = g.eta_node(i, j) + g.datum;
            b.x[k] = g.x(i, j) + g.x_off;
            b.y[k] = g.y(i, j) + g.y_off;
            b.vx[k] = m.flow.ux(i, j);
            b.vy[k] = m.flow.uy(i, j);
            b.depth[k] = m.flow.hs_node(i, j);
            b.z[k] = z;
            b.wse[k] = m.flow.hs_node(i, j) + z;
            b.dz[k] = z - (m.bed.eta0_node(i, j) + g.datum);
            b.vort[k] = m.flow.vort(i, j);
            b.dmm[k] = graded ? m.mix.dm_node(i, j) : 1000.0 * m.sed.diam_cell(i, j);
            b.conc[k] = m.sed.c_node(i, j);
            b.shields[k] = m.flow.tausta(i, j);
            b.bank[k] = m.attr.bank_cell(i, j);
        }

    keep(cf_write_sol_grid_coords_2d(cf, b.x.data(), b.y.data()));
    keep(cf_write_sol_real(cf, "VelocityX", b.vx.data()));
    keep(cf_write_sol_real(cf, "VelocityY", b.vy.data()));
    keep(cf_write_sol_real(cf, "Depth(m)", b.depth.data()));
    keep(cf_write_sol_real(cf, "Elevation(m)", b.z.data()));
    keep(cf_write_sol_real(cf, "WaterSurfaceElevation(m)", b.wse.data()));
    keep(cf_write_sol_real(cf, "ElevationChange(m)", b.dz.data()));
    keep(cf_write_sol_real(cf, "Vorticity(s-1)", b.vort.data()));
    keep(cf_write_sol_real(cf, "MeanDiameter(mm)", b.dmm.data()));
    keep(cf_write_sol_real(cf, "SuspendedSedimentConcentration", b.conc.data()));
    keep(cf_write_sol_real(cf, "Sheilds Number", b.shields.data()));
    keep(cf_write_sol_integer(cf, "BankCell", b.bank.data()));
    return status;
}

}  // namespace rivora::casefile

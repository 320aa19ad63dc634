// Levee refresh and material assignment: bank_cell(i, j) = 1 iff it was 1 and eta - eta_fix > 0.001
// (single precision); levee cells take the levee material when "diam_flag" != 0, every other cell the
// bed material. Reads: "diam_flag".
#include "breach/levee.hpp"

#include "core/constants.hpp"

namespace rivora::breach {

namespace {
constexpr double levee_margin = 0.001_f32;  // m: a levee whose bed comes this close to the fixed level is gone
}

void refresh_levees(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    Field2D<int32_t>& bank = m.attr.bank_cell;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            bank(i, j) = bank(i, j) == 1 && m.bed.eta(i, j) - m.bed.eta_fix(i, j) > levee_margin ? 1 : 0;
}

void assign_material(Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    Sediment& s = m.sed;
    const bool levee_material = m.cond.diam_flag != 0;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const MaterialSet& mat =
                levee_material && m.attr.bank_cell(i, j) != 0 ? s.levee_material : s.bed_material;
            s.diam_cell(i, j) = mat.diam;
            s.tsc_cell(i, j) = mat.tsc;
            s.gam_cell(i, j) = mat.gam;
            s.sgd_cell(i, j) = mat.sgd;
            s.wf_cell(i, j) = mat.wf;
        }
}

}  // namespace rivora::breach

// Levee refresh and material assignment: bank_cell(i, j) = 1 iff it was 1 and eta - eta_fix > 0.001
// (single precision); levee cells take the levee material when "diam_flag" != 0, every other cell the
// bed material. Reads: "diam_flag".
#include "breach/levee.hpp"

#include <bit>
#include <cstdint>

#include "core/constants.hpp"

namespace rivora::breach {

namespace {
constexpr double levee_margin = 0.001_f32;  // m: a levee whose bed comes this close to the fixed level is gone
}

void refresh_levees_at(Model& m, int j) {
    Field2D<int32_t>& bank = m.attr.bank_cell;
    for (int i = 1; i <= m.grid.nx; ++i)
        bank(i, j) = bank(i, j) == 1 && m.bed.eta(i, j) - m.bed.eta_fix(i, j) > levee_margin ? 1 : 0;
}

void refresh_levees(Model& m) {
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= m.grid.ny; ++j) refresh_levees_at(m, j);
}

void assign_material_at(Model& m, int j) {
    Sediment& s = m.sed;
    const bool levee_material = m.on.levee_material;
    // most cells keep their material from one step to the next: a value is stored only where its bits change
    const auto set = [](double& to, double value) {
        if (std::bit_cast<uint64_t>(to) != std::bit_cast<uint64_t>(value)) to = value;
    };
    for (int i = 1; i <= m.grid.nx; ++i) {
        const MaterialSet& mat = levee_material && m.attr.bank_cell(i, j) != 0 ? s.levee_material : s.bed_material;
        set(s.diam_cell(i, j), mat.diam);
        set(s.tsc_cell(i, j), mat.tsc);
        set(s.gam_cell(i, j), mat.gam);
        set(s.sgd_cell(i, j), mat.sgd);
        set(s.wf_cell(i, j), mat.wf);
    }
}

void assign_material(Model& m) {
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= m.grid.ny; ++j) assign_material_at(m, j);
}

}  // namespace rivora::breach

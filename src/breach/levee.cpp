// Levee refresh and material assignment: bank_cell(i, j) = 1 iff it was 1 and eta - eta_fix > 0.001
// (single precision); levee cells take the levee material when "diam_flag" != 0, every other cell the
// bed material (only its grain size when nothing moves sediment). Reads: "diam_flag".
#include "breach/levee.hpp"

#include <bit>
#include <cstdint>

#include "core/constants.hpp"

namespace rivora::breach {

namespace {
constexpr double levee_margin = 0.001_f32;  // m: a levee whose bed comes this close to the fixed level is gone
}

void refresh_levees_at(const Grid& grid, const Bed& bed, Attributes& attr, int j) {
    Field2D<int32_t>& bank = attr.bank_cell;
    for (int i = 1; i <= grid.nx; ++i)
        bank(i, j) = bank(i, j) == 1 && bed.eta(i, j) - bed.eta_fix(i, j) > levee_margin ? 1 : 0;
}

void refresh_levees(const Grid& grid, const Bed& bed, Attributes& attr) {
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= grid.ny; ++j) refresh_levees_at(grid, bed, attr, j);
}

void assign_material_at(const Grid& grid, const Switches& on, const Attributes& attr, Sediment& sed, int j) {
    const bool levee_material = on.levee_material;
    // most cells keep their material from one step to the next: a value is stored only where its bits change
    const auto set = [](double& to, double value) {
        if (std::bit_cast<uint64_t>(to) != std::bit_cast<uint64_t>(value)) to = value;
    };
    // without sediment only the grain size (an output field) is read: the rest stay unset and unheld
    const bool transport = on.sediment() || on.breach_model;
    for (int i = 1; i <= grid.nx; ++i) {
        const MaterialSet& mat = levee_material && attr.bank_cell(i, j) != 0 ? sed.levee_material : sed.bed_material;
        set(sed.diam_cell(i, j), mat.diam);
        if (!transport) continue;
        set(sed.tsc_cell(i, j), mat.tsc);
        set(sed.gam_cell(i, j), mat.gam);
        set(sed.sgd_cell(i, j), mat.sgd);
        set(sed.wf_cell(i, j), mat.wf);
    }
}

void assign_material(const Grid& grid, const Switches& on, const Attributes& attr, Sediment& sed) {
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= grid.ny; ++j) assign_material_at(grid, on, attr, sed, j);
}

}  // namespace rivora::breach

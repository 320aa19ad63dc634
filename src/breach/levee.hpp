// Levee flags and per-cell sediment material: a levee cell stays one while its bed stands above the
// non-erodible level; levee cells carry the levee material when "diam_flag" is set, all others the bed
// material. Run once before the first step and again by the breach bed evolution.
#pragma once

#include "core/state/bed.hpp"
#include "core/state/grid.hpp"
#include "core/state/sediment.hpp"
#include "core/state/switches.hpp"

namespace rivora::breach {

// bank_cell = 1 only where it was 1 and eta - eta_fix > 0.001.
void refresh_levees(const Grid& grid, const Bed& bed, Attributes& attr);
// The five per-cell properties from the levee or the bed material set (only the grain size when neither
// sediment transport nor the breach model is on).
void assign_material(const Grid& grid, const Switches& on, const Attributes& attr, Sediment& sed);
// Both for the cells of row j only.
void refresh_levees_at(const Grid& grid, const Bed& bed, Attributes& attr, int j);
void assign_material_at(const Grid& grid, const Switches& on, const Attributes& attr, Sediment& sed, int j);

}  // namespace rivora::breach

// Water budget of the cells whose level the continuity step computes (every open cell except the outlet
// column and the open side cells, whose depths are boundary values): the water they hold and the
// discharge that the step's face fluxes carry into them.
#pragma once

#include "core/model.hpp"

namespace rivora::driver {

// Water volume held by the continuity cells, m3.
double stored_water(const Model& m);
// Net discharge into the continuity cells through the faces they share with the rest of the grid (the
// inflow faces, the outlet faces, open sides), from the fluxes of the last depth iteration, m3/s.
double net_inflow(const Model& m);

}  // namespace rivora::driver

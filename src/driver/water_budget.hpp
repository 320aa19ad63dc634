// Water budget of the cells whose level the continuity step computes (every open cell except the outlet
// column and the open side cells, whose depths are boundary values): the water they hold and the
// discharge that the step's face fluxes carry into them.
#pragma once

#include <vector>

#include "core/model.hpp"

namespace rivora::driver {

// A face between a continuity cell and a cell outside them; sign +1 when a positive flux enters the
// continuity cells through it, -1 when it leaves them.
struct BoundaryFace {
    int i, j;
    bool u_face;
    int sign;
};
// The faces the continuity cells share with the rest of the grid (inflow faces, outlet faces, open sides,
// faces towards obstacles), found once for a grid.
std::vector<BoundaryFace> boundary_faces(const Model& m);

// Discharge into and out of the continuity cells through their boundary faces, from the fluxes of the last
// depth iteration, m3/s (both positive).
struct BoundaryFlow {
    double in = 0, out = 0;
};
BoundaryFlow boundary_flow(const Model& m, const std::vector<BoundaryFace>& faces);

// Water volume held by the continuity cells, m3.
double stored_water(const Model& m);
// Net discharge into the continuity cells (boundary_flow in - out), m3/s.
double net_inflow(const Model& m);

}  // namespace rivora::driver

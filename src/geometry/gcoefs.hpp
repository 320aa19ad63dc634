// Grid metrics: coefficients of the transform between the physical grid (x, y) and the
// computational coordinates (xi, eta) = (i/nx, j/ny) at cells, nodes, u-faces and v-faces.
// Keys: "jrep" (streamwise periodic ghost Jacobian).
#pragma once

#include "core/model.hpp"

namespace rivora::geometry {

// Segment lengths, metric families, Jacobian, cell areas, alpha/beta coefficient sets,
// cos_cell and sin_up from the node coordinates. Idempotent: rerun whenever nodes move.
void GCOEFS(Model& m);

}  // namespace rivora::geometry

// Grid metrics: coefficients of the transform between the physical grid (x, y) and the
// computational coordinates (xi, eta) = (i/nx, j/ny) at cells, nodes, u-faces and v-faces.
// Keys: "jrep" (streamwise periodic ghost Jacobian).
#pragma once

#include "core/model.hpp"

namespace rivora::geometry {

// Segment lengths, metric families, Jacobian, cell areas, alpha/beta (and beta_back) coefficient sets,
// cos_cell and sin_up from the node coordinates. Idempotent: rerun whenever nodes move.
void GCOEFS(Model& m);

// Metrics of the inverse transform and the Jacobian d(xi,eta)/d(x,y).
struct InverseMetrics {
    double xi_x, xi_y, et_x, et_y, sj;
};
// At node (i, j), from the derivatives of the node coordinates (centred, one-sided at the grid edges). Formed
// where they are read (the node velocities of an output), not stored.
InverseMetrics node_metrics_at(const Grid& g, int i, int j);

// Largest length ratio of two neighbouring cells, measured across the grid line between them, up to which the
// curvature terms are formed from the differences of cell metrics. On the faces next to a larger jump they are
// formed from the face metrics, for each direction of flow (GCOEFS), and the set-up warns that results near the
// jump are less accurate.
inline constexpr double safe_cell_jump = 2.0;

struct CellJump {
    double ratio = 1.0;   // longer over shorter cell length, 1 on a uniform grid
    bool across_j = false;  // between cell rows j and j+1 (else between columns i and i+1)
    int i = 0, j = 0;     // the lower cell of the pair, first in index order among the largest
};

// From the segment lengths ds, dn (GCOEFS) and the obstacle flags; obstacle cells are left out.
CellJump largest_cell_jump(const Model& m);

}  // namespace rivora::geometry

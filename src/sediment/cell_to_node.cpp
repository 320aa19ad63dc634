// Cell-to-node averaging of an output field: every node 0..nx x 0..ny from the real cells around it.
// The stencil is core/stencil.hpp's node_from_cells; the ghost cells are never read.
// Keys: none.
#include "sediment/cell_to_node.hpp"

#include "core/stencil.hpp"

namespace rivora::sediment {

void CEL2GRI(const Field2D<double>& cell, Field2D<double>& node) {
    const int nx = cell.nx(), ny = cell.ny();
#pragma omp parallel for schedule(static)
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) node(i, j) = stencil::node_from_cells(cell, i, j, nx, ny);
}

}  // namespace rivora::sediment

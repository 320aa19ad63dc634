// Cell-to-node averaging of a cell field (node depths and levels, the suspended sediment concentration and
// the mean grain size at output steps): a node takes the mean of the real cells around it, four inside, two
// on an edge, one at a corner (core/stencil.hpp's node_from_cells); the ghost cells are never read. Keys: none.
#pragma once

#include "core/cell_loop.hpp"
#include "core/stencil.hpp"

namespace rivora {

// Node field (0..nx x 0..ny) from a cell field of the same grid.
inline void CEL2GRI(const Field2D<double>& cell, Field2D<double>& node) {
    const int nx = cell.nx(), ny = cell.ny();
    each_in(Box{0, nx, 0, ny}, [&](int i, int j) { node(i, j) = stencil::node_from_cells(cell, i, j, nx, ny); });
}

}  // namespace rivora

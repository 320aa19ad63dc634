// Box: a rectangle of the shared index space, points i0..i1 along i and j0..j1 along j, both ends included
// (cells, faces or nodes alike: the box names indices, the caller knows which location they are), and the
// boxes a grid's loops run over. Reads no keys.
#pragma once

#include <cstddef>

#include "core/state/grid.hpp"

namespace rivora {

struct Box {
    int i0, i1, j0, j1;
    bool empty() const { return i0 > i1 || j0 > j1; }
    bool has(int i, int j) const { return i >= i0 && i <= i1 && j >= j0 && j <= j1; }
    // Points in the box (0 when empty).
    std::size_t count() const {
        return empty() ? 0 : static_cast<std::size_t>(i1 - i0 + 1) * static_cast<std::size_t>(j1 - j0 + 1);
    }
};

// The boxes of a grid of nx x ny cells.
namespace box {
// the cells 1..nx x 1..ny
inline Box cells(const Grid& g) { return {1, g.nx, 1, g.ny}; }
// the nodes 0..nx x 0..ny
inline Box nodes(const Grid& g) { return {0, g.nx, 0, g.ny}; }
// the nodes off the grid's edges, 1..nx-1 x 1..ny-1
inline Box inner_nodes(const Grid& g) { return {1, g.nx - 1, 1, g.ny - 1}; }
// the u-faces between two cells, 1..nx-1 x 1..ny
inline Box inner_ufaces(const Grid& g) { return {1, g.nx - 1, 1, g.ny}; }
// the v-faces between two cells, 1..nx x 1..ny-1
inline Box inner_vfaces(const Grid& g) { return {1, g.nx, 1, g.ny - 1}; }
// the whole index space with the ghost ring, 0..nx+1 x 0..ny+1
inline Box whole(const Grid& g) { return {0, g.nx + 1, 0, g.ny + 1}; }
}  // namespace box

}  // namespace rivora

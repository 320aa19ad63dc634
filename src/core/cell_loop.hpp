// The loop shell of a routine whose cells are each computed on their own: every cell i = 1..nx, j = 1..ny,
// rows in parallel (static schedule) and i innermost. The body writes only what belongs to cell (i, j), so the
// result does not depend on the thread count.
#pragma once

#include "core/model.hpp"

namespace rivora {

template <class F>
void each_cell(const Grid& grid, F&& cell) {
    const int nx = grid.nx, ny = grid.ny;
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) cell(i, j);
}

template <class F>
void each_cell(const Model& m, F&& cell) {
    each_cell(m.grid, cell);
}

}  // namespace rivora

// Streamwise periodic channel ("jrep" = 1): the last three cell columns repeat the first three, so index k
// and k + (nx - 3) are the same place. The one copy rule of every periodic field and the one length rule.
#pragma once

#include <vector>

#include "core/field2d.hpp"
#include "core/state/switches.hpp"

namespace rivora::periodic {

// The copies read up to column 4 into nx + 1 apart from their sources: a periodic grid needs this many
// cell columns (set-up stops shorter ones; the copies leave them alone).
inline constexpr int min_columns = 5;

// The ends repeat: a periodic channel on a grid long enough to repeat (set-up stops shorter ones; routines
// called on them directly leave their ends alone).
inline bool active(const Switches& on, int nx) { return on.periodic() && nx >= min_columns; }

// Ends of row j: column 0 <- nx-3, 1 <- nx-2, nx-1 <- 2, nx <- 3 and, with `ghost_column`, nx+1 <- 4.
inline void copy_row(Field2D<double>& f, int j, bool ghost_column) {
    const int nx = f.nx();
    if (nx < min_columns) return;
    f(0, j) = f(nx - 3, j);
    f(1, j) = f(nx - 2, j);
    f(nx - 1, j) = f(2, j);
    f(nx, j) = f(3, j);
    if (ghost_column) f(nx + 1, j) = f(4, j);
}

// The ends of rows j0..j1, in row order.
inline void copy_rows(Field2D<double>& f, int j0, int j1, bool ghost_column) {
    for (int j = j0; j <= j1; ++j) copy_row(f, j, ghost_column);
}

// The ends of a per-section array indexed by i = 0..nx.
inline void copy_sections(std::vector<double>& v, int nx) {
    if (nx < min_columns) return;
    v[0] = v[nx - 3];
    v[1] = v[nx - 2];
    v[nx - 1] = v[2];
    v[nx] = v[3];
}

}  // namespace rivora::periodic

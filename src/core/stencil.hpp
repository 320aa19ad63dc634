// Recurring averages between cells, u-faces, v-faces and nodes of the staggered grid.
// Each helper is named by the location it produces; the operands are summed in the order written.
// Reads no keys; works on any field type with operator()(i, j) (Field2D).
#pragma once

namespace rivora::stencil {

// u-face (i, j) from its two cells (i, j) and (i+1, j).
template <class F>
inline double uface_from_cells(const F& f, int i, int j) {
    return 0.5 * (f(i, j) + f(i + 1, j));
}

// v-face (i, j) from its two cells (i, j) and (i, j+1).
template <class F>
inline double vface_from_cells(const F& f, int i, int j) {
    return 0.5 * (f(i, j) + f(i, j + 1));
}

// Cell (i, j) from its two u-faces (i, j) and (i-1, j).
template <class F>
inline double cell_from_ufaces(const F& u, int i, int j) {
    return 0.5 * (u(i, j) + u(i - 1, j));
}

// Cell (i, j) from its two v-faces (i, j) and (i, j-1).
template <class F>
inline double cell_from_vfaces(const F& v, int i, int j) {
    return 0.5 * (v(i, j) + v(i, j - 1));
}

// u-face (i, j) from the four v-faces around it: those of cell (i, j), then those of cell (i+1, j).
template <class F>
inline double uface_from_vfaces(const F& v, int i, int j) {
    return 0.25 * (v(i, j) + v(i, j - 1) + v(i + 1, j) + v(i + 1, j - 1));
}

// v-face (i, j) from the four u-faces around it: those of cell (i, j), then those of cell (i, j+1).
template <class F>
inline double vface_from_ufaces(const F& u, int i, int j) {
    return 0.25 * (u(i, j) + u(i - 1, j) + u(i, j + 1) + u(i - 1, j + 1));
}

// Node (i, j), i = 0..nx, j = 0..ny, from the real cells that share it: the four cells
// (i, j), (i+1, j), (i, j+1), (i+1, j+1) inside, the two neighbours on an edge, the one cell at a corner.
template <class F>
inline double node_from_cells(const F& f, int i, int j, int nx, int ny) {
    const int ia = i > 0 ? i : 1, ib = i < nx ? i + 1 : nx;
    const int ja = j > 0 ? j : 1, jb = j < ny ? j + 1 : ny;
    if (ia != ib && ja != jb) return 0.25 * (f(ia, ja) + f(ib, ja) + f(ia, jb) + f(ib, jb));
    if (ia != ib) return 0.5 * (f(ia, ja) + f(ib, ja));
    if (ja != jb) return 0.5 * (f(ia, ja) + f(ia, jb));
    return f(ia, ja);
}

// Node (i, j) from the u-faces (i, j) and (i, j+1) above and below it; the edge rows take the one face.
template <class F>
inline double node_from_ufaces(const F& u, int i, int j, int ny) {
    if (j == 0) return u(i, 1);
    if (j == ny) return u(i, ny);
    return 0.5 * (u(i, j) + u(i, j + 1));
}

// Node (i, j) from the v-faces (i, j) and (i+1, j) beside it; the edge columns take the one face.
template <class F>
inline double node_from_vfaces(const F& v, int i, int j, int nx) {
    if (i == 0) return v(1, j);
    if (i == nx) return v(nx, j);
    return 0.5 * (v(i, j) + v(i + 1, j));
}

}  // namespace rivora::stencil

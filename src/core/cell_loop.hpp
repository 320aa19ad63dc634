// The loop shells of the routines that sweep a box of the index space (core/box.hpp): `each_in` runs the
// rows j in parallel (static schedule) with i innermost, for bodies that write only what belongs to their
// point (i, j), so the result does not depend on the thread count; `each_in_order` runs the same points in
// row order on the calling thread, for bodies whose order matters. Indices are checked in debug builds where
// the body uses them (Field2D, Row). Reads no keys.
#pragma once

#include "core/box.hpp"
#include "core/model.hpp"

namespace rivora {

// body(i, j) for every point of b, rows in parallel.
template <class F>
void each_in(const Box& b, F&& body) {
#pragma omp parallel for schedule(static)
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i) body(i, j);
}

// body(i, j) for every point of b in row order (j outer, i inner) on the calling thread: a running sum,
// minimum or list, a check that stops the run at the first fault, or a loop inside a parallel region.
template <class F>
void each_in_order(const Box& b, F&& body) {
    for (int j = b.j0; j <= b.j1; ++j)
        for (int i = b.i0; i <= b.i1; ++i) body(i, j);
}

// body(i, j) for every cell i = 1..nx, j = 1..ny, rows in parallel.
template <class F>
void each_cell(const Grid& g, F&& body) {
    each_in(box::cells(g), body);
}
template <class F>
void each_cell(const Model& m, F&& body) {
    each_in(box::cells(m.grid), body);
}

// body(i, j) for every node i = 0..nx, j = 0..ny, rows in parallel.
template <class F>
void each_node(const Grid& g, F&& body) {
    each_in(box::nodes(g), body);
}

}  // namespace rivora

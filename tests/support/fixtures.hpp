// Small models for the unit tests: uniform rectangular grids (optionally rotated), circular bends,
// node jiggles, bed elevations from a function of position and obstacle cells with their corner nodes.
// Keys set here: none beyond what each test sets on Model::cond itself.
#pragma once

#include <cmath>
#include <numbers>

#include "core/model.hpp"

namespace rivora::test {

// Allocates nx x ny cells and sets the computational spacings and the centre row.
inline void size_model(Model& m, int nx, int ny) {
    m.allocate(nx, ny);
    m.grid.dxi = 1.0 / nx;
    m.grid.det = 1.0 / ny;
    m.grid.jc = ny / 2;
}

// Cells dx x dy, node (0, 0) at (x0, y0); i along +x, j along +y, the whole grid turned by `angle` (rad)
// about node (0, 0).
inline void rectangular(Model& m, int nx, int ny, double dx, double dy, double angle = 0.0, double x0 = 0.0,
                        double y0 = 0.0) {
    size_model(m, nx, ny);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double px = i * dx, py = j * dy;
            m.grid.x(i, j) = angle == 0.0 ? x0 + px : x0 + c * px - s * py;
            m.grid.y(i, j) = angle == 0.0 ? y0 + py : y0 + s * px + c * py;
        }
}

// A bend turning clockwise by `turn` (rad) around the origin: node (i, j) at radius
// r_inner + width * j / ny and angle pi/2 + turn/2 - turn * i / nx, so j = 1 is the inner (right) bank.
inline void bend(Model& m, int nx, int ny, double r_inner, double width, double turn) {
    size_model(m, nx, ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double r = r_inner + width * j / ny;
            const double th = std::numbers::pi / 2 + turn / 2 - turn * i / nx;
            m.grid.x(i, j) = r * std::cos(th);
            m.grid.y(i, j) = r * std::sin(th);
        }
}

// Moves every interior node by up to `amp` times the local spacing, smoothly and reproducibly.
inline void jiggle(Model& m, double amp) {
    const Grid& g0 = m.grid;
    Field2D<double> x = g0.x, y = g0.y;
    for (int j = 1; j < g0.ny; ++j)
        for (int i = 1; i < g0.nx; ++i) {
            const double hx = std::hypot(x(i + 1, j) - x(i - 1, j), y(i + 1, j) - y(i - 1, j)) / 2;
            const double hy = std::hypot(x(i, j + 1) - x(i, j - 1), y(i, j + 1) - y(i, j - 1)) / 2;
            m.grid.x(i, j) += amp * hx * std::sin(1.7 * i + 0.9 * j);
            m.grid.y(i, j) += amp * hy * std::cos(1.3 * i - 2.1 * j);
        }
}

// Node bed elevations from a function of the node position.
template <class F>
void set_bed(Model& m, F z_of) {
    for (int j = 0; j <= m.grid.ny; ++j)
        for (int i = 0; i <= m.grid.nx; ++i) m.grid.eta_node(i, j) = z_of(m.grid.x(i, j), m.grid.y(i, j));
}

// Marks cell (i, j) as an obstacle and its four corners as obstacle nodes.
inline void obstacle(Model& m, int i, int j) {
    m.attr.obst(i, j) = 1;
    for (int jj = j - 1; jj <= j; ++jj)
        for (int ii = i - 1; ii <= i; ++ii) m.attr.obst_node(ii, jj) = 1;
}

}  // namespace rivora::test

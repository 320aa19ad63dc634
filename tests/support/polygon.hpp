// Test support: areas by the shoelace formula, for checks of cell areas and of the region a grid covers.
#pragma once

#include <cstddef>
#include <vector>

#include "core/state/grid.hpp"

namespace rivora::testing {

struct Point {
    double x, y;
};

// Signed area of the polygon through `corners` in order: positive when they run counter-clockwise.
inline double polygon_area(const std::vector<Point>& corners) {
    double twice = 0.0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point& a = corners[k];
        const Point& b = corners[(k + 1) % corners.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

// Signed area enclosed by the boundary nodes of a grid, taken along the first row, the last column,
// the last row and the first column: positive for a right-handed grid.
inline double boundary_area(const Grid& g) {
    std::vector<Point> ring;
    for (int i = 0; i < g.nx; ++i) ring.push_back({g.x(i, 0), g.y(i, 0)});
    for (int j = 0; j < g.ny; ++j) ring.push_back({g.x(g.nx, j), g.y(g.nx, j)});
    for (int i = g.nx; i > 0; --i) ring.push_back({g.x(i, g.ny), g.y(i, g.ny)});
    for (int j = g.ny; j > 0; --j) ring.push_back({g.x(0, j), g.y(0, j)});
    return polygon_area(ring);
}

}  // namespace rivora::testing

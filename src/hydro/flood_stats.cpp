// Flood statistics: per cell, independently (any order, any thread count gives the same values), the running
// maxima of depth, speed and depth x speed, the first time wet and the time wet. No keys; the wet threshold is
// constants::flood_wet_depth.
#include "hydro/flood_stats.hpp"

#include <algorithm>
#include <cmath>

namespace rivora::hydro {

void update_flood_stats(const Grid& g, const Flow& f, double hmin, double wet_depth, double time, double span,
                        FloodStats& s) {
    const int nx = g.nx, ny = g.ny;
    const auto t = static_cast<float>(time);
#pragma omp parallel for schedule(static)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const double h = f.hs(i, j);
            const double speed = h > hmin ? std::sqrt(f.uxc(i, j) * f.uxc(i, j) + f.uyc(i, j) * f.uyc(i, j)) : 0.0;
            s.max_depth(i, j) = std::max(s.max_depth(i, j), static_cast<float>(h));
            s.max_speed(i, j) = std::max(s.max_speed(i, j), static_cast<float>(speed));
            s.max_hazard(i, j) = std::max(s.max_hazard(i, j), static_cast<float>(h * speed));
            if (h > wet_depth) {
                if (s.arrival(i, j) < 0.0f) s.arrival(i, j) = t;
                s.duration(i, j) += span;
            }
        }
}

}  // namespace rivora::hydro

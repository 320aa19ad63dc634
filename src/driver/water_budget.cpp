/*
 * Balances the water of the continuity cells: a face is on the boundary where just one of its two
 * cells has a continuity level, and its sign turns the face discharge into flow entering the
 * region. boundary_flow sums over the list it is given, while net_inflow builds a fresh one at
 * each call.
 */
#include "driver/water_budget.hpp"

#include "core/cell_loop.hpp"
#include "hydro/hcal.hpp"

namespace rivora::driver {

namespace {

using hydro::has_continuity_level;

// +1 when the face leads into the continuity cells from cell a to cell b, -1 when out of them, else 0.
int crossing(bool a, bool b) { return (b ? 1 : 0) - (a ? 1 : 0); }

}  // namespace

std::vector<BoundaryFace> boundary_faces(const Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    std::vector<BoundaryFace> faces;
    // i from 0 to nx - 1 takes in both end faces of columns 1 to nx - 1, the ones stored_water
    // sums.
    each_in_order(Box{0, nx - 1, 1, ny}, [&](int i, int j) {
        if (const int s = crossing(has_continuity_level(m, i, j), has_continuity_level(m, i + 1, j)))
            faces.push_back({i, j, true, s});
    });
    each_in_order(Box{1, nx - 1, 0, ny}, [&](int i, int j) {
        if (const int s = crossing(has_continuity_level(m, i, j), has_continuity_level(m, i, j + 1)))
            faces.push_back({i, j, false, s});
    });
    return faces;
}

BoundaryFlow boundary_flow(const Model& m, const std::vector<BoundaryFace>& faces) {
    BoundaryFlow flow;
    for (const BoundaryFace& f : faces) {
        const double q = f.sign * (f.u_face ? m.flow.qu(f.i, f.j) * m.grid.det : m.flow.qv(f.i, f.j) * m.grid.dxi);
        (q > 0.0 ? flow.in : flow.out) += q > 0.0 ? q : -q;
    }
    return flow;
}

double stored_water(const Model& m) {
    double v = 0.0;
    each_in_order(Box{1, m.grid.nx - 1, 1, m.grid.ny}, [&](int i, int j) {
        // dxi * det / sj is the cell's plan area, so each term is depth times area.
        if (has_continuity_level(m, i, j)) v += m.flow.hs(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    });
    return v;
}

double net_inflow(const Model& m) {
    const BoundaryFlow f = boundary_flow(m, boundary_faces(m));
    return f.in - f.out;
}

}  // namespace rivora::driver

#include "driver/water_budget.hpp"

namespace rivora::driver {

namespace {

bool continuity_cell(const Model& m, int i, int j) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    if (i < 1 || i > nx - 1 || j < 1 || j > ny || m.attr.obst(i, j) == 1) return false;
    return !((j == 1 || j == ny) && m.attr.open_side(i, j));
}

// +1 when the face leads into the continuity cells from cell a to cell b, -1 when out of them, else 0.
int crossing(bool a, bool b) { return (b ? 1 : 0) - (a ? 1 : 0); }

}  // namespace

double stored_water(const Model& m) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 1; i <= m.grid.nx - 1; ++i)
            if (continuity_cell(m, i, j)) v += m.flow.hs(i, j) * m.grid.dxi * m.grid.det / m.met.sj(i, j);
    return v;
}

double net_inflow(const Model& m) {
    const Flow& f = m.flow;
    const int nx = m.grid.nx, ny = m.grid.ny;
    double q = 0.0;
    for (int j = 1; j <= ny; ++j)
        for (int i = 0; i <= nx - 1; ++i)
            q += crossing(continuity_cell(m, i, j), continuity_cell(m, i + 1, j)) * f.qu(i, j) * m.grid.det;
    for (int j = 0; j <= ny; ++j)
        for (int i = 1; i <= nx - 1; ++i)
            q += crossing(continuity_cell(m, i, j), continuity_cell(m, i, j + 1)) * f.qv(i, j) * m.grid.dxi;
    return q;
}

}  // namespace rivora::driver

// Test support: the sediment budget of the reach of cells 2 .. nx - 1 (the first cell row keeps its bed, the
// last copies the change of the row before), in the metric measure of the bed update: solid volume in the bed,
// suspended volume in the water, and the bedload through the reach's end lines in one step.
#pragma once

#include "core/model.hpp"

namespace rivora::testing {

// Cell area dxi det / sj.
inline double cell_area(const Model& m, int i, int j) { return m.grid.dxi * m.grid.det / m.met.sj(i, j); }

// Solid sediment volume gained by the bed of the reach since the bed `from`: the bed change times the cell area
// times 1 - lambda. Summing changes, not beds, keeps the round-off at that of the changes.
inline double reach_gain(const Model& m, const Field2D<double>& from) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i)
            v += (m.bed.eta(i, j) - from(i, j)) * cell_area(m, i, j) / m.sed.porosity_factor;
    return v;
}

// Suspended sediment volume held in the water of the reach: concentration times depth times cell area.
inline double reach_suspension(const Model& m) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i) v += m.sed.c_old(i, j) * m.flow.hs(i, j) * cell_area(m, i, j);
    return v;
}

// Solid volume that bedload carries through u-face line i in one step, positive downstream.
inline double bedload_through_line(const Model& m, int i) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        v += m.cond.dt * m.sed.qbxi(i, j) * 2.0 / (m.met.sj(i, j) + m.met.sj(i + 1, j)) * m.grid.det;
    return v;
}

}  // namespace rivora::testing

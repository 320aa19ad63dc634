// Bed state: cell bed elevation on its time levels, the non-erodible level and the initial node bed.
// Written by the geometry set-up (cell bed from node elevations) and by the bed-evolution routines.
// All elevations are relative to the internal datum; a cell without any valid corner elevation holds 9999.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Bed {
    Field2D<double> eta;        // cell bed elevation, m (cells 1..nx, 1..ny)
    Field2D<double> eta0;       // initial cell bed elevation, m: reference of the elevation change
    Field2D<double> eta_fix;    // non-erodible bed level, m ("eta_kiban_cell", else "eta_kiban" in every cell)
    Field2D<double> eta0_node;  // initial node bed elevation, m (nodes 0..nx, 0..ny)
    bool fixed_levels_given = false;  // eta_fix came from the case file's "eta_kiban_cell"

    void allocate(int nx, int ny) {
        for (auto* f : {&eta, &eta0, &eta_fix, &eta0_node}) f->allocate(nx, ny);
        fixed_levels_given = false;
    }
};

}  // namespace rivora

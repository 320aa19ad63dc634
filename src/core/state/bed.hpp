// Bed state: cell bed elevation on its time levels, the non-erodible level and the initial node bed.
// Written by the geometry set-up and by the bed-evolution routines.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Bed {
    Field2D<double> eta, eta0, eta_fix, eta0_node;  // cell bed, initial bed, fixed level, initial node bed

    void allocate(int nx, int ny) {
        for (auto* f : {&eta, &eta0, &eta_fix, &eta0_node}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

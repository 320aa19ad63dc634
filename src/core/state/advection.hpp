// Advection state: the derivative fields carried with the advected quantities and the work
// arrays of the advection schemes. Written only by the advection routines.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

// Derivative fields carried by the advection schemes.
struct Advection {
    Field2D<double> gux, guy, gvx, gvy, gcx, gcy;

    void allocate(int nx, int ny) {
        for (auto* f : {&gux, &guy, &gvx, &gvy, &gcx, &gcy}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

// Advection state: the derivative fields carried with the advected quantities and the work
// arrays of the advection schemes and of the scalar eddy diffusion, all over the common index space.
// Keys: none; written only by the advection routines.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Advection {
    // Derivative fields d/dxi and d/deta carried with u, v and the concentration; persist from step to step.
    Field2D<double> gux, guy, gvx, gvy, gcx, gcy;

    // Work of one advection call: the advecting velocities (1/s) at the updated points, extended by one
    // line on every side, and the new field and derivatives, copied back once every point is advanced.
    Field2D<double> ua, va;
    Field2D<double> f_new, fx_new, fy_new;

    // Work of the scalar eddy diffusion: fluxes at u-faces and v-faces.
    Field2D<double> flux_xi, flux_et;

    void allocate(int nx, int ny) {
        for (auto* f : {&gux, &guy, &gvx, &gvy, &gcx, &gcy, &ua, &va, &f_new, &fx_new, &fy_new, &flux_xi, &flux_et})
            f->allocate(nx, ny);
    }
};

}  // namespace rivora

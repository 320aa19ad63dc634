// Flow state: the staggered unknowns on two time levels, the cell and
// node quantities derived from them, and the reference flow scalars.
#pragma once

#include <vector>

#include "core/field2d.hpp"

namespace rivora {

struct Flow {
    // two time levels: contravariant velocities at u- and v-faces (1/s), water level at cells
    Field2D<double> u, u_old, v, v_old, h, h_old;
    // single level: depth, cell velocities, friction, fluxes
    Field2D<double> hs, up, vp, uxc, uyc, vti, cf, usta, tausta, tausta_t, re, qu, qv, qface;
    std::vector<double> qc;  // discharge per cross-section
    // (the node fields of an output, velocities, depth and vorticity, are formed in the output's buffers)
    Field2D<int32_t> dry_flag;  // work flags of the minimum-depth reset: 1 at the cells reset this step

    void allocate(int nx, int ny) {
        for (auto* f : {&u, &u_old, &v, &v_old, &h, &h_old, &hs, &up, &vp, &uxc, &uyc, &vti, &cf, &usta,
                        &tausta, &tausta_t, &re, &qu, &qv, &qface})
            f->allocate(nx, ny);
        dry_flag.allocate(nx, ny);
        qc.assign(static_cast<std::size_t>(nx) + 2, 0.0);
    }
};

// Reference flow scalars of the run.
struct Reference {
    double hs0 = 0;    // reference uniform-flow depth, m
    double hmin = 0;   // minimum depth hs0/100: dry at hs <= hmin
    double usta0 = 0;  // reference friction velocity, m/s
    double u0 = 0;     // reference velocity, m/s
    double snu0 = 0;   // starting eddy viscosity, m^2/s
    double tol_h = 0;  // tolerance of the depth iteration
};

}  // namespace rivora

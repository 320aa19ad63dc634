// Turbulence state: eddy viscosity, k and epsilon on two time levels, wall distance and the
// production terms. Written by the eddy-viscosity and k-epsilon routines.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Turbulence {
    Field2D<double> snu, snu_node;         // eddy viscosity at cells and nodes
    Field2D<double> tke, tke_old, eps, eps_old;
    Field2D<double> yp, yplus;             // wall distance and wall coordinate

    void allocate(int nx, int ny) {
        for (auto* f : {&snu, &snu_node, &tke, &tke_old, &eps, &eps_old, &yp, &yplus}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

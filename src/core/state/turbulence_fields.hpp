// Turbulence state: eddy viscosity, k and epsilon on two time levels, wall distance and y+, the production
// terms and their two coefficients, and the k-epsilon viscosity. Written by the eddy-viscosity and k-epsilon
// routines (hydro/turbulence) and, for the start values, by the initial surface. Reads no keys.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Turbulence {
    Field2D<double> snu, snu_node;               // eddy viscosity at cells and nodes, m^2/s
    Field2D<double> tke, tke_old, eps, eps_old;  // k (m^2/s^2) and epsilon (m^2/s^3), two time levels
    Field2D<double> yp, yplus;                   // wall distance (m) and wall coordinate yp u*/nu, cells
    Field2D<double> strain2;                     // squared strain rate, 1/s^2, cells
    Field2D<double> pk, pkv, pev;                // production of k by shear and by bed shear, of epsilon by bed shear
    Field2D<double> nut_ke, nut_ke_node;         // k-epsilon eddy viscosity at cells and interior nodes, m^2/s
    double ckp = 0;  // coefficient of pkv, U0/u*0
    double cep = 0;  // coefficient of pev

    void allocate(int nx, int ny) {
        for (auto* f : {&snu, &snu_node, &tke, &tke_old, &eps, &eps_old, &yp, &yplus, &strain2, &pk, &pkv, &pev,
                        &nut_ke, &nut_ke_node})
            f->allocate(nx, ny);
        ckp = cep = 0.0;
    }
};

}  // namespace rivora

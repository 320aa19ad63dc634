// Work arrays of the momentum diffusion: the four turbulent stresses of the contravariant velocities.
// tuu, tvv at cells, tuv, tvu at nodes; rebuilt from the start values of u and v on every call.
// Reads no keys; sized once at set-up with the grid.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct DiffusionWork {
    Field2D<double> tuu;  // xi-normal stress of u, cells i = 1..nx, j = 1..ny
    Field2D<double> tuv;  // eta-shear of u, nodes i = 1..nx, j = 0..ny (0 on the bank rows)
    Field2D<double> tvu;  // xi-shear of v, nodes i = 1..nx-1, j = 1..ny-1
    Field2D<double> tvv;  // eta-normal stress of v, cells i = 2..nx-1, j = 1..ny

    void allocate(int nx, int ny) {
        for (auto* f : {&tuu, &tuv, &tvu, &tvv}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

// Sediment and graded-bed state (the levee-breach state is in breach_state.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/field2d.hpp"

namespace rivora {

// The five per-cell sediment properties of one material: grain diameter (m), critical Shields number,
// the bed-slope coefficient sqrt(tsc cos(theta) / "msmk"), sqrt(s g d) (m/s) and the settling velocity (m/s).
struct MaterialSet {
    double diam = 0, tsc = 0, gam = 0, sgd = 0, wf = 0;
};

struct Sediment {
    MaterialSet bed_material, levee_material;  // from "diam" and from "diam_t" (metres)
    double tantc_inv = 0;                      // 1/"tantc"
    double porosity_factor = 0;                // 1/(1 - "slambda")
    double slope_factor_mix = 0;               // sqrt(cos(theta) / 0.7), theta = atan(I): graded-bed bedload
    int i_erosion_start = 0, i_erosion_end = 0;  // bank-erosion margins, at most nx
    Field2D<double> c, c_old;                // suspended concentration (volumetric), new and at the start of the step
    Field2D<double> cb;                      // near-bed (reference-level) concentration
    Field2D<double> qsu;                     // pick-up rate from the bed, m/s (volume per unit area and time)
    Field2D<double> sec_work;                // work of the secondary-flow transport: c up hs curv per cell
    // bedload: cell rate (m2/s) and near-bed velocity along xi and eta (m/s), contravariant face fluxes
    // at u-faces and v-faces, the bed change of the step (m) and the collapse increments (m)
    Field2D<double> qb_cell, ubxi_cell, ubet_cell, qbxi, qbet, dzb, dzc;
    Field2D<double> curv;  // signed streamline curvature at cells, 1/m, positive turning left
    Field2D<double> diam_cell, tsc_cell, gam_cell, sgd_cell, wf_cell;  // per-cell material
    Field2D<double> c_node;                  // node concentration for output

    void allocate(int nx, int ny) {
        for (auto* f : {&c, &c_old, &cb, &qsu, &sec_work, &qb_cell, &ubxi_cell, &ubet_cell, &qbxi, &qbet, &dzb, &dzc,
                        &curv, &diam_cell, &tsc_cell, &gam_cell, &sgd_cell, &wf_cell, &c_node})
            f->allocate(nx, ny);
    }
};

// Graded bed: grain-size table and class/layer arrays, sized when the "mixfile" table is read.
struct MixSize {
    int nk = 0;                               // number of grain classes
    std::vector<double> mix_param, mix_value; // the two columns of "mixfile", rows 0..nk
    Field2D<double> dm_cell;                  // mean diameter of the exchange layer, m (grain size of the bed shear)
    Field2D<double> dm_node;                  // node mean diameter, mm
    Field2D<double> eta_dev, eta_base;

    void allocate(int nx, int ny) {
        for (auto* f : {&dm_cell, &dm_node, &eta_dev, &eta_base}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

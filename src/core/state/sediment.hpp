// Sediment and graded-bed state (the levee-breach state is in breach_state.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/field2d.hpp"
#include "core/row_split.hpp"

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
    // bank shift of one step: lateral shift of the bank at node row j = 0 ([0]) and j = ny ([1]) per cell column
    // i = 0..nx+1 (m, positive outwards), the smoothing work, and the Jacobian of every cell before the step's
    // shift (set by every bank-shift call, also when no node moves: the grid of the step's bed update)
    std::array<std::vector<double>, 2> db;
    std::vector<double> db_work;
    Field2D<double> sj_before;
    // the threads' blocks of rows in the bedload loops (wet rows cost more than dry ones)
    RowSplit split_rates, split_xi, split_eta;
    std::array<RowSplit*, 3> splits() { return {&split_rates, &split_xi, &split_eta}; }

    void allocate(int nx, int ny) {
        for (auto* f : {&c, &c_old, &cb, &qsu, &sec_work, &qb_cell, &ubxi_cell, &ubet_cell, &qbxi, &qbet, &dzb, &dzc,
                        &curv, &diam_cell, &tsc_cell, &gam_cell, &sgd_cell, &wf_cell, &c_node, &sj_before})
            f->allocate(nx, ny);
        const auto columns = static_cast<std::size_t>(nx) + 2;
        for (auto* v : {&db[0], &db[1], &db_work}) v->assign(columns, 0.0);
    }
};

// Graded bed: grain-size table, grain classes and the layer column of every cell. Class index k = 0..nk-1
// (class k lies between table rows k and k+1), full deposited layer l = 1..nlay (1 the lowest) stored at l-1.
// The per-class fields are sized when the "mixfile" table has been read (allocate_classes).
struct MixSize {
    int nk = 0;                               // number of grain classes
    int nm = 0;                               // room for full deposited layers per cell ("nm")
    std::vector<double> mix_param, mix_value; // the two columns of "mixfile", rows 0..nk: diameter (mm), % finer
    std::vector<double> dk, pk0;              // class diameter (geometric mean, m) and initial fraction
    double e_m = 0;                           // exchange-layer thickness: d90 of the table, m
    double dm0 = 0;                           // mean diameter of the initial mixture, m
    Field2D<double> dm_cell;                  // mean diameter of the exchange layer, m (grain size of the bed shear)
    Field2D<double> tscm;                     // critical Shields number of dm_cell
    Field2D<double> dm_node;                  // node mean diameter, mm
    Field2D<double> eta_dev, eta_base;        // bed less the fitted bed line; base plane of the movable bed, m
    Field2D<double> etop;                     // thickness of the top (partial) deposited layer, m
    Field2D<int32_t> nlay;                    // number of full deposited layers
    std::vector<Field2D<double>> fe, ftop;    // class fractions of the exchange layer and of the top layer
    std::vector<Field2D<double>> fdep;        // class fractions of full layer l, class k at (l - 1) nk + k
    std::vector<Field2D<double>> dzk;         // bed change of class k in the step, m
    std::vector<Field2D<double>> qbk_up, qbk_vp;  // class bedload at u-faces and v-faces (contravariant)
    // bedload work, valid within one step: scaled near-bed direction at cells, class Shields numbers and rates
    Field2D<double> bxi, bet;
    std::vector<Field2D<double>> tsk, tsck, qbk;

    Field2D<double>& layer(int l, int k) { return fdep[static_cast<std::size_t>(l - 1) * nk + k]; }
    const Field2D<double>& layer(int l, int k) const { return fdep[static_cast<std::size_t>(l - 1) * nk + k]; }

    void allocate(int nx, int ny) {
        for (auto* f : {&dm_cell, &tscm, &dm_node, &eta_dev, &eta_base, &etop, &bxi, &bet}) f->allocate(nx, ny);
        nlay.allocate(nx, ny);
    }
    // The class and layer fields for nk classes and nm layers, zero-filled.
    void allocate_classes(int nx, int ny, int classes, int layers) {
        nk = classes;
        nm = layers;
        for (auto* v : {&fe, &ftop, &dzk, &qbk_up, &qbk_vp, &tsk, &tsck, &qbk}) v->assign(nk, Field2D<double>(nx, ny));
        fdep.assign(static_cast<std::size_t>(nm) * nk, Field2D<double>(nx, ny));
    }
};

}  // namespace rivora

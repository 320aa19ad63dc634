// The layer column of a graded bed: exchange layer of thickness e_m at the surface, a partial top layer, full
// layers of thickness "e_d" down to the base plane. eta - e_m - eta_base = nlay "e_d" + etop in every cell.
// Keys: "e_d", "nm", "spec", "dt", "jrep" (porosity from Sediment).
#pragma once

#include "core/model.hpp"

namespace rivora::mixsize {

// New top-layer thickness and number of full layers after a bed change dz on a column with top layer t and n
// full layers of thickness d: a deposit fills the top layer and completes at most one layer; an erosion empties
// it and opens at most the uppermost full layer.
struct LayerStep {
    double etop;
    int nlay;
};
LayerStep layer_step(double dz, double t, int n, double d);

// Initial column of every cell: full layers while more than "e_d" remain above the base plane, the rest as
// the top layer; every layer with the table's fractions. Stops (after a pause) when a cell needs more than
// "nm" layers. Ends with DMCAL.
void LAYINIT(const Grid& grid, const Conditions& cond, const Switches& on, const Bed& bed, MixSize& mix,
             double viscosity);

// Mean diameter of the exchange layer and its critical Shields number (Iwagaki) at every cell.
void DMCAL(const Grid& grid, const Conditions& cond, const Switches& on, MixSize& mix, double viscosity);

// Node mean diameter in mm: the mean over the cells that share the node.
void DMNODE(const Field2D<double>& dm_cell, Field2D<double>& dm_node);

// Bed change per class from the class fluxes, the bed and depth, and the layer column: the exchange layer moves
// with the bed, a deposit passes into the top layer with the exchange layer's composition, an erosion takes the
// top layer's (then the uppermost full layer's) composition into the exchange layer. Stops (after a pause) when
// a column runs out of full layers or needs more than "nm".
void ZBMIX(Model& m);

}  // namespace rivora::mixsize

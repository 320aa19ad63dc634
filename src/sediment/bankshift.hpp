// Bank erosion: the bank lines shift sideways by the bedload through the bank faces and the bed change of the bank
// cells, the nodes of each cross-section are spread evenly between the moved banks, and the metrics follow.
// Keys: "j_bank", "i_erosion_start", "i_erosion_end", "tantc", "slambda", "j_smooth", "i_smooth", "dt", "jrep",
// "j_mix" (the margins, 1/"tantc" and 1/(1 - "slambda") from Sediment).
#pragma once

#include <vector>

#include "core/model.hpp"
#include "sediment/setting.hpp"

namespace rivora::sediment {

// Two-pass moving average of db over windows of half-width m (a triangular average of half-width 2m): the
// first pass at i = m..nx-m, the second at i = m+1..nx-m-1, each window clipped to m..nx-m. `work` holds the
// first pass. Only for 0 < m < nx - m - 1; db and work hold columns 0..nx+1.
void smooth_bank_shift(std::vector<double>& db, std::vector<double>& work, int nx, int m);

// Eta-rate of a node that lies at fraction j/ny of a cross-section whose bank nodes moved in `dt`: the rate at
// which a point at rest crosses the moving section, from the old distance between the banks W, the new one
// W_new and the shift s0 of the bank node at j = 0, all measured along the old section line.
inline double node_eta_rate(double frac, double w, double w_new, double s0, double dt) {
    return (frac * (w_new - w) / dt + s0 / dt) / (-(w + w_new) / 2);
}

// The bank shift of one step: shifts per cell column inside the erosion margins, optional smoothing, new node
// positions and grid-movement rate `etmove` of the moved node lines, new metrics, and the depth of every cell
// whose area changed scaled so that it keeps its water. Leaves the grid (and `etmove` at 0) when no bank moves.
// Takes the whole Model: it moves the grid and recomputes every metric (geometry::GCOEFS) besides the sediment
// and flow state.
void BANKSHIFT(Model& m);

}  // namespace rivora::sediment

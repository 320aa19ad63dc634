// Levee-breach state: the trigger flag, the levee-end sediment fluxes and the levee-end search.
// Written by the breach routines; the search ranges start from "tsRange_j"/"tsRange_k" at set-up and are
// replaced by the measured gap length times "tsRate_j"/"tsRate_k" in percentage mode.
#pragma once

#include <vector>

#include "core/field2d.hpp"

namespace rivora {

// Water balance of the land side (the computed cells beyond the levee band) since the start of the run, m3:
// the water that came onto it from the rest of the computed grid (through the breach, or over a levee cell
// still standing), the water that left it over the grid edge (into the last cell column, an open side cell or
// the ghost ring), each net of the flow the other way, and the water the bed updates took from it (a deposit
// raises the bed under a level that the update holds; erosion gives water back).
struct LandWater {
    double inflow = 0;
    double edge_outflow = 0;
    double bed_taken = 0;
};

struct Breach {
    int kekkai_flag = 0;  // breach (kekkai) begun: 0 until the trigger level is reached, then 1 to the end
    // levee-end sediment fluxes in bedload units: contravariant xi component at u-faces (+ toward
    // increasing i) and eta component at v-faces (+ toward increasing j)
    Field2D<double> qbr_up, qbr_vp;
    double dby_j = 0, dby_k = 0;        // gap length last measured at an upstream-side / downstream-side end, m
    double drange_j = 0, drange_k = 0;  // search range of the upstream-side / downstream-side ends, m
    double tansaku_l = 0;               // last search (tansaku) distance of the levee-end scan, m
    int g_last = 0;                     // cell i of the largest driving shear at the last levee end
    double opened_volume = 0;           // solid volume the initial opening took out of the levee, m3
    LandWater land_water;               // running totals of the breach record (levee-breach runs)
    std::vector<Cell> visits;  // scratch of the levee-end pass: the cells it visits in its order (i, then j)

    void allocate(int nx, int ny) {
        qbr_up.allocate(nx, ny);
        qbr_vp.allocate(nx, ny);
        kekkai_flag = 0;
        dby_j = dby_k = drange_j = drange_k = tansaku_l = 0;
        g_last = 0;
        opened_volume = 0;
        land_water = {};
    }
};

}  // namespace rivora

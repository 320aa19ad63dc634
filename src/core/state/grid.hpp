// Grid state: sizes, computational spacings, internal origin and node arrays.
// Written at set-up from the case file; node positions move only when banks shift.
#pragma once

#include "core/field2d.hpp"

namespace rivora {

struct Grid {
    int nx = 0, ny = 0;        // cell counts
    int isize = 0, jsize = 0;  // node counts, nx + 1 and ny + 1
    double dxi = 0, det = 0;   // 1/nx, 1/ny
    int jc = 0;                // ny/2, the centre node row
    double x_off = 0, y_off = 0, datum = 0;  // internal origin
    Field2D<double> x, y;        // node coordinates relative to the origin, m
    Field2D<double> eta_node;    // node bed elevation relative to datum, m
    Field2D<double> etmove;      // node grid-movement rate (bank shift)

    void allocate(int nx_, int ny_) {
        nx = nx_, ny = ny_, isize = nx_ + 1, jsize = ny_ + 1;
        for (auto* f : {&x, &y, &eta_node, &etmove}) f->allocate(nx, ny);
    }
};

// Per-cell attributes of the case file, the obstacle nodes, roughness and vegetation.
struct Attributes {
    Field2D<int32_t> obst, obst_node, fix_movable, bank_cell, dist_type, qin_cell, dry_cond;
    Field2D<int64_t> kekkai_cell;    // 1 where the initial breach opens ("Kekkai_cell"; kekkai: levee breach)
    int i_shitei = 0, j_shitei = 0;  // designated (shitei) trigger cell of the breach, 0 when none
    Field2D<double> sn, sn_up, sn_vp;  // Manning n at cells, u-faces, v-faces
    Field2D<double> cveg;              // 0.5 * "c_tree" * "vegetation"
    double n_bed = 0;                  // Manning n of the base grain size

    // Open side cell: a cell of the first or last row marked "DistType" = 1 that lets water out sideways.
    // The last column's marks open the outflow end, so its corner cells belong to the outlet, not to a side.
    bool open_side(int i, int j) const { return dist_type(i, j) == 1 && i < dist_type.nx(); }

    void allocate(int nx, int ny) {
        for (auto* f : {&obst, &obst_node, &fix_movable, &bank_cell, &dist_type, &qin_cell, &dry_cond})
            f->allocate(nx, ny);
        kekkai_cell.allocate(nx, ny);
        for (auto* f : {&sn, &sn_up, &sn_vp, &cveg}) f->allocate(nx, ny);
    }
};

}  // namespace rivora

// Geometry state: metric coefficients of the boundary-fitted grid and per-section statistics.
// Written by the grid-metrics routines at set-up and again when grid nodes move.
#pragma once

#include <array>
#include <vector>

#include "core/field2d.hpp"

namespace rivora {

struct Metrics {
    Field2D<double> ds, dn, xi_r, et_r, xi_r_up, et_r_vp, ds_up, dn_vp;
    Field2D<double> sj, area, cos_cell, sin_up;

    void allocate(int nx, int ny) {
        for (auto* f : {&ds, &dn, &xi_r, &et_r, &xi_r_up, &et_r_vp, &ds_up, &dn_vp, &sj, &area, &cos_cell, &sin_up})
            f->allocate(nx, ny);
    }
};

struct Sections {
    std::vector<double> zbmin, zbmax, zbave, bsec, s_node, s_cell;  // along i, 0..nx+1
    std::vector<std::array<double, 2>> bank_top;                      // two bank tops per section
    double slope = 0, width = 0;                                      // mean bed slope and width

    void allocate(int nx, int /*ny*/) {
        auto n = static_cast<std::size_t>(nx) + 2;
        for (auto* v : {&zbmin, &zbmax, &zbave, &bsec, &s_node, &s_cell}) v->assign(n, 0.0);
        bank_top.assign(n, {0.0, 0.0});
    }
};

}  // namespace rivora

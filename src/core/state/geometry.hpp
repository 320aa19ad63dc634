// Geometry state: metric coefficients of the boundary-fitted grid and per-section statistics.
// Written by the grid-metrics routines at set-up and again when grid nodes move.
// Positions: nodes (0..nx, 0..ny), cells (1..nx, 1..ny), u-faces (0..nx, 1..ny), v-faces (1..nx, 0..ny).
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "core/field2d.hpp"

namespace rivora {

struct Metrics {
    // Segment lengths (floored at 0.001 m) and their ratios to the computational spacing.
    Field2D<double> ds;       // length of node(i-1, j)-node(i, j), i = 1..nx, j = 0..ny
    Field2D<double> xi_r;     // dxi / ds
    Field2D<double> dn;       // length of node(i, j-1)-node(i, j), i = 0..nx, j = 1..ny
    Field2D<double> et_r;     // det / dn
    Field2D<double> xi_r_up;  // xi_r averaged to u-face (i = 0..nx, j = 1..ny)
    Field2D<double> ds_up;    // centre-to-centre streamwise spacing at u-face (half at i = 0, nx)
    Field2D<double> et_r_vp;  // et_r averaged to v-face (i = 1..nx, j = 0..ny)
    Field2D<double> dn_vp;    // centre-to-centre transverse spacing at v-face (half at j = 0, ny)

    // Cells: inverse metrics; Jacobian d(xi,eta)/d(x,y); area. (The derivatives of x, y by xi, eta live
    // only while the metrics are formed.)
    Field2D<double> xi_x, xi_y, et_x, et_y;
    Field2D<double> sj;    // cells and ghost ring
    Field2D<double> area;  // physical cell area, m^2

    // Cell metrics averaged to u-faces (i = 1..nx-1) and v-faces (j = 1..ny-1).
    Field2D<double> xi_x_up, xi_y_up, et_x_up, et_y_up;
    Field2D<double> xi_x_vp, xi_y_vp, et_x_vp, et_y_vp;

    Field2D<double> cos_cell;  // cosine of the angle between the xi and eta grid lines, cells
    Field2D<double> sin_up;    // sine of the angle between u-face and the line of its cell centres

    // Pressure-term coefficients, component k in field [k-1]: [0], [1] at u-faces, [2], [3] at v-faces.
    // (One field per component: the face loops read each as a contiguous row.)
    std::array<Field2D<double>, 4> alpha;
    // Curvature-term coefficients, component k in field [k-1]: [0..2] at u-faces, [3..5] at v-faces.
    std::array<Field2D<double>, 6> beta;
    // Where the flow runs towards the lower index, the coefficients of the squared normal component: [0] of u^2
    // at u-faces, [1] of v^2 at v-faces. Next to an abrupt jump in cell length beta[0] and beta[5] hold them for
    // flow towards the higher index (the two differ there); elsewhere these are copies of beta[0] and beta[5].
    std::array<Field2D<double>, 2> beta_back;

    // Every real field, for allocation and for whole-state comparisons.
    std::array<Field2D<double>*, 24> fields() {
        return {&ds,      &xi_r,    &dn,      &et_r,    &xi_r_up, &ds_up,   &et_r_vp,  &dn_vp,
                &xi_x,    &xi_y,    &et_x,    &et_y,    &sj,      &area,    &xi_x_up,  &xi_y_up,
                &et_x_up, &et_y_up, &xi_x_vp, &xi_y_vp, &et_x_vp, &et_y_vp, &cos_cell, &sin_up};
    }

    void allocate(int nx, int ny) {
        for (auto* f : fields()) f->allocate(nx, ny);
        for (auto& f : alpha) f.allocate(nx, ny);
        for (auto& f : beta) f.allocate(nx, ny);
        for (auto& f : beta_back) f.allocate(nx, ny);
    }
};

// Per-section bed statistics, widths and distances along the channel.
// Main channel: indexed by i (sections i = 1..nx, node columns i = 0..nx), length nx+2.
// Tributary (confluence only): TYPE-A indexed by i like the main channel; TYPE-B indexed by j
// (sections are cell rows j, widths and distances on node rows j); length max(nx, ny)+2.
// A section without any non-obstacle cell has zbmin = zbmax = zbave = 9999.
struct Sections {
    std::vector<double> zbmin, zbmax, zbave;  // min, max, mean bed of the non-obstacle cells of section i
    std::vector<double> bsec;                 // unblocked width of node column i, m
    std::vector<double> s_node;               // distance along the centre node row, node column i, m
    std::vector<double> s_cell;               // distance of section i (mean of its two node columns), m
    std::vector<std::array<double, 2>> bank_top;  // [0]: bank top on the j = 1 side, [1]: j = ny side
    double chan_len = 0;    // s_cell(nx) - s_cell(1), m
    double slope_bed = 0;   // least-squares mean bed slope of the main channel, > 0 falling downstream
    double width_mean = 0;  // mean of bsec over the nx+1 node columns, m

    std::vector<double> zbmin_trib, zbmax_trib, zbave_trib;  // tributary section bed statistics
    std::vector<double> bsec_trib;                           // tributary unblocked width per node line
    std::vector<double> s_trib_node, s_trib_cell;            // distance along the tributary
    double slope_trib = 0;       // mean tributary bed slope, > 0 when the bed falls towards the main channel
    double width_mean_trib = 0;  // mean of bsec_trib over the tributary's node lines

    void allocate(int nx, int ny) {
        auto n = static_cast<std::size_t>(nx) + 2;
        for (auto* v : {&zbmin, &zbmax, &zbave, &bsec, &s_node, &s_cell}) v->assign(n, 0.0);
        bank_top.assign(n, {0.0, 0.0});
        auto nt = static_cast<std::size_t>(std::max(nx, ny)) + 2;
        for (auto* v : {&zbmin_trib, &zbmax_trib, &zbave_trib, &bsec_trib, &s_trib_node, &s_trib_cell})
            v->assign(nt, 0.0);
        chan_len = slope_bed = width_mean = slope_trib = width_mean_trib = 0.0;
    }
};

}  // namespace rivora

// Test channel for the boundary-flow routines: a straight rectangular reach of uniform slope and roughness,
// with its metrics and section statistics from the geometry routines, and the Manning normal depth.
// Keys: none beyond the defaults of a fresh Conditions.
#pragma once

#include <cmath>

#include "core/model.hpp"
#include "core/state/flowbc.hpp"
#include "geometry/avgeo.hpp"
#include "geometry/gcoefs.hpp"

namespace rivora::test {

struct Channel {
    int nx = 20, ny = 6;
    double dx = 10.0, dy = 2.0;  // cell size, m
    double slope = 1e-3;         // bed slope, falling downstream
    double n = 0.03;             // Manning n
    double q = 15.0;             // first discharge, m3/s; the second row carries twice as much
    double bed0 = 5.0;           // bed at the upstream end, m

    double width() const { return ny * dy; }
    // Uniform-flow depth (Q n / (B sqrt(S)))^(3/5).
    double normal_depth(double qq) const { return std::pow(qq * n / (width() * std::sqrt(slope)), 0.6); }

    // The model: grid, metrics, sections, roughness and a two-row hydrograph (0 s: q, 3600 s: 2 q) whose
    // downstream level is the normal level of the last section.
    Model build() const {
        Model m;
        m.allocate(nx, ny);
        m.grid.dxi = 1.0 / nx;
        m.grid.det = 1.0 / ny;
        m.grid.jc = ny / 2;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                m.grid.x(i, j) = i * dx;
                m.grid.y(i, j) = j * dy;
                m.grid.eta_node(i, j) = bed0 - slope * i * dx;
            }
        geometry::AVGEO(m);
        geometry::GCOEFS(m);
        m.attr.n_bed = n;
        for (auto* f : {&m.attr.sn, &m.attr.sn_up, &m.attr.sn_vp}) f->fill(n);
        const double last_level = m.bed.eta(nx, 1) + normal_depth(q);
        m.hyd.time = {0.0, 3600.0};
        m.hyd.q = {q, 2 * q};
        m.hyd.qt = {0.0, 0.0};
        m.hyd.wl_down = {last_level, last_level};
        m.hyd.wl_up = {0.0, 0.0};
        m.hyd.wl_upt = {0.0, 0.0};
        return m;
    }

    FlowBC state() const {
        FlowBC bc;
        bc.allocate(nx, ny);
        return bc;
    }
};

}  // namespace rivora::test

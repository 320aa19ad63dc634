// The model state of one run: small structs, one per owner, gathered in one aggregate.
// Routines are free functions taking the Model (or the structs they need) by reference.
#pragma once

#include <vector>

#include "core/state/advection_fields.hpp"
#include "core/state/bed.hpp"
#include "core/state/breach_state.hpp"
#include "core/state/conditions.hpp"
#include "core/state/diffusion_work.hpp"
#include "core/state/flood_stats.hpp"
#include "core/state/flowbc.hpp"
#include "core/state/flow.hpp"
#include "core/state/geometry.hpp"
#include "core/state/hcal_work.hpp"
#include "core/state/grid.hpp"
#include "core/state/run_totals.hpp"
#include "core/state/sediment.hpp"
#include "core/state/switches.hpp"
#include "core/state/turbulence_fields.hpp"

namespace rivora {

// Hydrograph rows k = 0..K, times in seconds from the first row.
struct Hydrograph {
    std::vector<double> time, q, qt, wl_down, wl_up, wl_upt;
    double first_time = 0;  // time of the first row before the shift to 0, s
    int rows() const { return static_cast<int>(time.size()); }
};

// The driver's clock and the boundary values of the current step.
struct Clock {
    int step = 0;
    double time = 0;
    int n_end = 0, n_out = 1;
    int out_done = 0;
    int hs_next = 0;
    double ster = 0;  // start of bed evolution and levee breach, s ("ster", or the hydrograph's end when negative)
    double q = 0, qt = 0, wl_up = 0, wl_upt = 0, wl_down = 0;
};

struct Model {
    Conditions cond;
    Switches on;  // the switches of cond, decoded: what the routines ask
    Grid grid;
    Attributes attr;
    Bed bed;
    Metrics met;
    Sections sec;
    Flow flow;
    Advection adv;
    Turbulence turb;
    Reference ref;
    FlowBC bc;
    HcalWork hcal;
    DiffusionWork diff;
    Sediment sed;
    MixSize mix;
    Breach breach;
    Hydrograph hyd;
    Clock clock;
    RunTotals totals;
    FloodStats flood;

    // Size every shared field for nx x ny cells and zero it, ghost ring included.
    void allocate(int nx, int ny) {
        grid.allocate(nx, ny);
        attr.allocate(nx, ny);
        bed.allocate(nx, ny);
        met.allocate(nx, ny);
        sec.allocate(nx, ny);
        flow.allocate(nx, ny);
        adv.allocate(nx, ny);
        turb.allocate(nx, ny);
        bc.allocate(nx, ny);
        hcal.allocate(nx, ny);
        diff.allocate(nx, ny);
        sed.allocate(nx, ny);
        mix.allocate(nx, ny);
        breach.allocate(nx, ny);
        totals.allocate(nx, ny);
        flood.allocate(nx, ny);
    }
};

}  // namespace rivora

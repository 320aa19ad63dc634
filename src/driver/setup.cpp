// Set-up of a run: model storage, grid and attributes into the model, set-up conversions of the
// conditions, tables, roughness, clock; then the geometry and the initial state, in this order. The switches
// were checked and decoded as the conditions were read (casefile/switches.cpp).
// Reads: the switches (Model::on), "i_erosion_start", "i_erosion_end", "diam", "diam_t", "spec", "msmk", "tantc",
// "slambda", "tuk", "dt", "ster", "tsRange_j", "tsRange_k".
#include <cmath>
#include <limits>
#include <fmt/format.h>

#include "breach/levee.hpp"
#include "casefile/grid_input.hpp"
#include "flowbc/initl.hpp"
#include "flowbc/reference.hpp"
#include "geometry/avgeo.hpp"
#include "geometry/gcoefs.hpp"
#include "hydro/boundary.hpp"
#include "hydro/flood_stats.hpp"
#include "hydro/flowvars.hpp"
#include "hydro/turbulence.hpp"
#include "mixsize/layers.hpp"
#include "mixsize/mixclass.hpp"
#include "sediment/properties.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "driver/clock.hpp"
#include "driver/hot_start.hpp"
#include "driver/run.hpp"
#include "driver/thread_count.hpp"

namespace rivora::driver {

namespace {

// An abrupt change of cell length between neighbouring open cells is announced; the run goes on.
void warn_cell_jump(const geometry::CellJump& w) {
    if (!(w.ratio > geometry::safe_cell_jump)) return;
    const std::string where = w.across_j ? fmt::format("cell rows j = {} and {} at i = {}", w.j, w.j + 1, w.i)
                                         : fmt::format("cell columns i = {} and {} at j = {}", w.i, w.i + 1, w.j);
    fmt::print("{}\n", fmtf::ld(fmt::format("Warning: neighbouring cells differ {:.2f} times in length between {}; "
                                            "results near a jump above {:.0f} times are less accurate (user guide: grids)",
                                            w.ratio, where, geometry::safe_cell_jump)));
}

// A breach run watches the water level at the cell marked "Shitei_cell"; without one it cannot start.
void check_trigger_cell(const Model& m, const std::string& file) {
    if (!m.on.breach_model || m.attr.i_shitei != 0) return;
    fatal({fmtf::ld(fmt::format("The levee-breach model (\"radozuv_erosion\" = 3) watches the water level at the cell "
                                "marked \"Shitei_cell\" = 1, but no cell of {} is marked",
                                file))});
}

double manning_of_grain(double diam_m) {
    return std::pow(diam_m, 1.0 / 6.0) / constants::manning_strickler / std::sqrt(constants::g);
}

}  // namespace

void setup_input(Run& r) {
    Model& m = r.m;
    const Conditions& c = m.cond;

    // 1-2. storage, then the grid at the internal origin
    m.allocate(r.input.isize - 1, r.input.jsize - 1);
    const int nx = m.grid.nx, ny = m.grid.ny;
    casefile::copy_grid(m, r.input);

    // 3. bank-erosion margins
    m.sed.i_erosion_start = std::min(c.i_erosion_start, nx);
    m.sed.i_erosion_end = std::min(c.i_erosion_end, nx);

    // 4-6. cell attributes, designated cell, non-erodible level, monitor files, obstacle nodes
    casefile::copy_attributes(m, r.input);
    check_trigger_cell(m, r.file_name);
    m.breach.drange_j = c.tsRange_j;  // the fixed ranges; percentage mode replaces them as gaps are measured
    m.breach.drange_k = c.tsRange_k;
    r.monitors.open(m.on, m.attr.bank_cell);
    casefile::mark_obstacle_nodes(m);

    // 8. grain sizes in metres, repose angle, porosity, Manning n of the bed grain
    m.sed.bed_material.diam = c.diam / 1000.0;
    m.sed.levee_material.diam = c.diam_t / 1000.0;
    m.sed.tantc_inv = 1.0 / c.tantc;
    m.sed.porosity_factor = 1.0 / (1.0 - c.slambda);
    m.attr.n_bed = manning_of_grain(m.sed.bed_material.diam);

    // 9. computational spacings
    m.grid.dxi = 1.0 / nx;
    m.grid.det = 1.0 / ny;
    m.grid.jc = ny / 2;

    // 10. hydrograph, starting discharges, bed-evolution start, first hot-start slot
    casefile::read_hydrograph(r.cf, m, r.file_name);
    m.clock.q = m.hyd.q.front();
    m.clock.qt = m.hyd.qt.front();
    m.clock.ster = c.ster < 0.0 ? m.hyd.time.back() : c.ster;
    m.clock.hs_next = next_hot_start_slot(c, m.hyd.first_time);

    // 11. graded bed: grain-size table, grain classes and layer storage, Manning n of the mixture's mean diameter
    if (m.on.graded_bed) {
        casefile::read_mixture(r.cf, m, r.file_name);
        mixsize::setup_classes(m.grid, m.cond, m.mix, r.file_name);
        m.attr.n_bed = manning_of_grain(m.mix.dm0);
    }

    // 12. roughness; the case-file copies are no longer needed
    casefile::fill_roughness(m, r.input);
    r.input = {};

    // 13. clock
    if (m.hyd.time.back() / c.dt >= std::numeric_limits<int>::max() - 2)
        fatal({fmtf::ld(fmt::format("The hydrograph of {} s needs more than {} steps of \"dt\" = {} s",
                                    m.hyd.time.back(), std::numeric_limits<int>::max() - 2, c.dt))});
    m.clock.n_end = end_step(m.hyd.time.back(), c.dt);
    m.clock.n_out = output_interval(c.tuk, c.dt);
    if (interval_below_half_step(c.tuk, c.dt))
        fmt::print("{}\n", fmtf::ld(fmt::format("Output interval tuk = {} s is shorter than half a time step; "
                                                "results are written every step",
                                                c.tuk)));

}

void setup_state(Run& r) {
    Model& m = r.m;
    const Conditions& c = m.cond;
    choose_thread_count(m.grid.nx * m.grid.ny);

    // 14. section statistics, cell bed and initial bed
    if (m.on.has_tributary())
        geometry::AVGEO_CONF(m);
    else
        geometry::AVGEO(m);

    // 15. graded bed: initial layer columns, mean diameter at cells and nodes
    if (m.on.graded_bed) {
        mixsize::LAYINIT(m.grid, m.cond, m.on, m.bed, m.mix, constants::nu);
        mixsize::DMNODE(m.mix.dm_cell, m.mix.dm_node);
    }

    // 16. initial node bed: the reference of the elevation change in the outputs
    hydro::HSXXCAL(m.bed.eta0, m.bed.eta0_node, m.flow.hs, m.flow.hs_node);

    // 17-19. the outflow is always free (no fixed downstream level); slopes; metrics
    flowbc::boundary_slopes(m, m.bc);
    geometry::GCOEFS(m);
    warn_cell_jump(geometry::largest_cell_jump(m));

    // 20. reference uniform flow, sediment properties of the bed and levee materials on its slope I (the
    // upstream-level table below may still replace a slope under 1e-8), starting eddy viscosity
    flowbc::reference_flow(m, m.bc);
    m.sed.bed_material = sediment::material_set(m.sed.bed_material.diam, c.spec, c.msmk, m.bc.slope);
    if (m.on.levee_material)
        m.sed.levee_material = sediment::material_set(m.sed.levee_material.diam, c.spec, c.msmk, m.bc.slope);
    m.sed.slope_factor_mix = sediment::slope_factor_mix(m.bc.slope);
    m.ref.tol_h = m.ref.hmin * 0.01_f32;
    m.ref.snu0 = (m.on.eddy != EddyViscosity::molecular) ? m.ref.usta0 * m.ref.hs0 * constants::snu_start_factor : constants::nu;
    hydro::production_coefficients(m);

    // 21-22. wall distance, upstream levels of the hydrograph rows, then the initial water surface
    hydro::YPCAL_INI(m);
    flowbc::UPWL_INI(m, m.bc);
    m.clock.wl_down = m.hyd.wl_down.front();
    flowbc::INITL(m, m.bc);
    if (m.on.k_epsilon()) {  // otherwise k and epsilon stay zero and unread
        hydro::BOUND_KE(m, m.turb.tke, m.turb.eps);
        hydro::BOUND_KE(m, m.turb.tke_old, m.turb.eps_old);
    }

    // 23. boundary treatment of both time levels
    Flow& f = m.flow;
    hydro::BOUND_U(m, f.u_old);
    hydro::BOUND_V(m, f.v_old);
    hydro::BOUND_U(m, f.u);
    hydro::BOUND_V(m, f.v);
    hydro::BOUND_H(m, f.h_old, f.hs, m.bed.eta);
    hydro::BOUND_H(m, f.h, f.hs, m.bed.eta);

    // 24. the clock starts
    m.clock.step = 0;
    m.clock.out_done = 0;
    m.clock.time = 0.0;

    // 25. a hot start replaces the time-dependent state, the clock and the node positions
    if (m.on.read_hot_start) hot_start_read(m);

    // 26. levee flags and per-cell sediment material
    breach::refresh_levees(m.grid, m.bed, m.attr);
    breach::assign_material(m.grid, m.on, m.attr, m.sed);

    // the flood statistics start from the starting state (a hot start restores them with the state it continues)
    if (m.flood.started == 0) {
        hydro::update_flood_stats(m.grid, m.flow, m.ref.hmin, constants::flood_wet_depth, m.clock.time, 0.0, m.flood);
        m.flood.started = 1;
    }
}

}  // namespace rivora::driver

// Set-up of a run: model storage, grid and attributes into the model, set-up conversions of the
// conditions, tables, roughness, clock; then the geometry and the initial state, in this order.
// Reads: "i_erosion_start", "i_erosion_end", "j_smooth", "i_smooth", "bheight", "j_bank", "diam", "diam_t",
// "diam_flag", "spec", "msmk", "tantc", "slambda", "j_qbs", "j_qbqs", "j_bedload", "tuk", "dt", "ster", "j_mix",
// "j_collaps", "radozuv_erosion", "tsRange_j", "tsRange_k", "j_conf", "jrep", "j_snu", "write_flag", "n_tempfile",
// "read_flag".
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
#include "hydro/flowvars.hpp"
#include "hydro/turbulence.hpp"
#include "mixsize/layers.hpp"
#include "mixsize/mixclass.hpp"
#include "sediment/bedload.hpp"
#include "sediment/properties.hpp"
#include "core/periodic.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "driver/clock.hpp"
#include "driver/hot_start.hpp"
#include "driver/run.hpp"
#include "driver/thread_count.hpp"

namespace rivora::driver {

namespace {

// A hot-start schedule must name slots that exist.
void check_hot_start_schedule(const Conditions& c) {
    if (c.write_flag == 1 && (c.n_tempfile < 0 || c.n_tempfile > 9))
        fatal({fmtf::ld(fmt::format("Calculation condition \"n_tempfile\" = {} is not a hot-start slot: allowed "
                                    "values are 0 to 9 with \"write_flag\" = 1",
                                    c.n_tempfile))});
}

// An abrupt change of cell length between neighbouring open cells is announced; the run goes on.
void warn_cell_jump(const geometry::CellJump& w) {
    if (!(w.ratio > geometry::safe_cell_jump)) return;
    const std::string where = w.across_j ? fmt::format("cell rows j = {} and {} at i = {}", w.j, w.j + 1, w.i)
                                         : fmt::format("cell columns i = {} and {} at j = {}", w.i, w.i + 1, w.j);
    fmt::print("{}\n", fmtf::ld(fmt::format("Warning: neighbouring cells differ {:.2f} times in length between {}; "
                                            "results near a jump above {:.0f} times are less accurate (user guide: grids)",
                                            w.ratio, where, geometry::safe_cell_jump)));
}

// Eroding banks: the margins count cell columns from the ends, so they cannot be negative; smoothing
// ("j_smooth" = 1 with shifting banks) needs a half-width m of at least 1 with 2 m + 1 < nx, or it would
// never run.
void check_bank(const Conditions& c, int nx) {
    if (c.j_bank == 0) return;
    const std::pair<const char*, int> margins[] = {{"i_erosion_start", c.i_erosion_start},
                                                   {"i_erosion_end", c.i_erosion_end}};
    for (auto [key, value] : margins)
        if (value < 0)
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" = {} must not be negative: it counts the cell "
                                        "columns from the end of the channel where the banks do not erode",
                                        key, value))});
    if (c.j_bank != 1 || c.j_smooth != 1) return;
    const int largest = (nx - 2) / 2;
    if (largest < 1)
        fatal({fmtf::ld(fmt::format("Smoothing the bank shift (\"j_smooth\" = 1) needs at least 4 cells along the "
                                    "channel; the grid has {}: set \"j_smooth\" to 0",
                                    nx))});
    if (c.i_smooth < 1 || c.i_smooth > largest)
        fatal({fmtf::ld(fmt::format("Calculation condition \"i_smooth\" = {} lies outside 1 to {}: the bank-shift "
                                    "smoothing (\"j_smooth\" = 1) averages over 2 \"i_smooth\" + 1 of the {} cells "
                                    "along the channel",
                                    c.i_smooth, largest, nx))});
}

// Switches that, together, would leave a model without effect or lose its material: a graded bed carries no
// suspended load and has no slope collapse; eroding banks need a bed update to take their material; the breach
// widens only through its own bed update (bedload alone on a uniform bed). Each stop names the keys.
void check_combinations(const Conditions& c) {
    if (c.j_qbqs > 3)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_qbqs\" = {} is not a transport mode: allowed values are "
                                    "1 (bedload), 2 (bedload and suspended load), 3 (suspended load over a bed that "
                                    "is not updated); \"j_qbs\" = 0 turns sediment transport off",
                                    c.j_qbqs))});
    if (c.j_mix == 1 && c.j_qbqs != 1)
        fatal({fmtf::ld(fmt::format("A graded bed (\"j_mix\" = 1) moves by bedload alone: with \"j_qbqs\" = {} its bed "
                                    "and mean diameter would never change (no suspended load is computed on a graded "
                                    "bed); set \"j_qbqs\" to 1 or \"j_mix\" to 0",
                                    c.j_qbqs))});
    if (c.j_mix == 1 && c.j_collaps == 1)
        fatal({fmtf::ld("Slope collapse (\"j_collaps\" = 1) is not computed on a graded bed (\"j_mix\" = 1); set "
                        "\"j_collaps\" to 0")});
    if (c.j_bank != 0 && !sediment::bed_update_runs(c)) {
        const std::string why = c.j_qbqs == 3 ? std::string("with \"j_qbqs\" = 3")
                                              : fmt::format("with \"j_qbqs\" = 1 and \"radozuv_erosion\" = {} (only 0 "
                                                            "and 3 update it)",
                                                            c.radozuv_erosion);
        fatal({fmtf::ld(fmt::format("Bank erosion (\"j_bank\" = {}) needs a bed that moves, but {} the bed is not "
                                    "updated: the banks would give up material that never reaches the bed; set "
                                    "\"j_bank\" to 0 or choose a mode that updates the bed",
                                    c.j_bank, why))});
    }
    if (c.radozuv_erosion == 3 && (c.j_qbqs != 1 || c.j_mix != 0))
        fatal({fmtf::ld(fmt::format("The levee breach (\"radozuv_erosion\" = 3) widens through its own bed update, which "
                                    "runs with bedload alone on a uniform bed (\"j_qbqs\" = 1, \"j_mix\" = 0); with "
                                    "\"j_qbqs\" = {} and \"j_mix\" = {} its levee ends would never erode",
                                    c.j_qbqs, c.j_mix))});
}

// With sediment transport on, the bedload formula must be one of the two, the material keys positive and the
// switches a combination that works.
void check_sediment(const Conditions& c, int nx, const std::string& file) {
    if (!(c.j_qbs == 1 && c.j_qbqs >= 1)) return;
    check_combinations(c);
    if (c.j_bedload != 0 && c.j_bedload != 1)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_bedload\" = {} is not a bedload formula: allowed "
                                    "values are 0 (Meyer-Peter-Mueller form), 1 (Ashida-Michiue form)",
                                    c.j_bedload))});
    const auto positive = [&file](const char* key, double value) {
        if (!(value > 0.0))
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" must be positive for sediment transport "
                                        "(\"j_qbs\" = 1); {} holds {}",
                                        key, file, value))});
    };
    positive("diam", c.diam);
    if (c.diam_flag != 0) positive("diam_t", c.diam_t);
    positive("spec", c.spec);
    positive("msmk", c.msmk);
    positive("tantc", c.tantc);
    if (!(c.slambda >= 0.0 && c.slambda < 1.0))
        fatal({fmtf::ld(fmt::format("Calculation condition \"slambda\" (bed porosity) must lie in [0, 1) for sediment "
                                    "transport; {} holds {}",
                                    file, c.slambda))});
    if (c.j_bank != 0) positive("bheight", c.bheight);  // the bank faces scale with the bank height over it
    check_bank(c, nx);
}

// A breach run watches the water level at the cell marked "Shitei_cell"; without one it cannot start.
void check_trigger_cell(const Model& m, const std::string& file) {
    if (m.cond.radozuv_erosion != 3 || m.attr.i_shitei != 0) return;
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
    check_hot_start_schedule(c);

    // 1-2. storage, then the grid at the internal origin
    m.allocate(r.input.isize - 1, r.input.jsize - 1);
    const int nx = m.grid.nx, ny = m.grid.ny;
    casefile::copy_grid(m, r.input);

    if (c.jrep == 1 && nx < periodic::min_columns)
        fatal({fmtf::ld(fmt::format("A periodic channel (\"jrep\" = 1) needs at least {} cells along the channel; "
                                    "the grid of {} has {}",
                                    periodic::min_columns, r.file_name, nx))});

    // 3. bank-erosion margins
    m.sed.i_erosion_start = std::min(c.i_erosion_start, nx);
    m.sed.i_erosion_end = std::min(c.i_erosion_end, nx);

    // 4-6. cell attributes, designated cell, non-erodible level, monitor files, obstacle nodes
    casefile::copy_attributes(m, r.input);
    check_trigger_cell(m, r.file_name);
    m.breach.drange_j = c.tsRange_j;  // the fixed ranges; percentage mode replaces them as gaps are measured
    m.breach.drange_k = c.tsRange_k;
    r.monitors.open(c, m.attr.bank_cell);
    casefile::mark_obstacle_nodes(m);

    // 7. bank option
    if (c.j_bank < 0 || c.j_bank > 2) fatal({fmtf::ld("Wrong Value of j_bank")});
    if (c.j_mix != 0 && c.j_mix != 1)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_mix\" = {} is not a bed option: allowed values are 0 "
                                    "(uniform sediment), 1 (graded bed)",
                                    c.j_mix))});
    // the outflow column of a graded bed takes its layers from the cell before it
    if (c.j_mix == 1 && nx < 2)
        fatal({fmtf::ld(fmt::format("A graded bed (\"j_mix\" = 1) needs at least 2 cells along the channel; the grid "
                                    "of {} has {}",
                                    r.file_name, nx))});
    check_sediment(c, nx, r.file_name);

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
    if (c.j_mix == 1) {
        casefile::read_mixture(r.cf, m, r.file_name);
        mixsize::setup_classes(m, r.file_name);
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
    if (c.j_conf != 0)
        geometry::AVGEO_CONF(m);
    else
        geometry::AVGEO(m);

    // 15. graded bed: initial layer columns, mean diameter at cells and nodes
    if (c.j_mix == 1) {
        mixsize::LAYINIT(m, constants::nu);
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
    if (c.diam_flag != 0)
        m.sed.levee_material = sediment::material_set(m.sed.levee_material.diam, c.spec, c.msmk, m.bc.slope);
    m.sed.slope_factor_mix = sediment::slope_factor_mix(m.bc.slope);
    m.ref.tol_h = m.ref.hmin * 0.01_f32;
    m.ref.snu0 = c.j_snu != 0 ? m.ref.usta0 * m.ref.hs0 * constants::snu_start_factor : constants::nu;
    hydro::production_coefficients(m);

    // 21-22. wall distance, upstream levels of the hydrograph rows, then the initial water surface
    hydro::YPCAL_INI(m);
    flowbc::UPWL_INI(m, m.bc);
    m.clock.wl_down = m.hyd.wl_down.front();
    flowbc::INITL(m, m.bc);
    hydro::BOUND_KE(m, m.turb.tke, m.turb.eps);
    hydro::BOUND_KE(m, m.turb.tke_old, m.turb.eps_old);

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
    if (c.read_flag == 1) hot_start_read(m);

    // 26. levee flags and per-cell sediment material
    breach::refresh_levees(m);
    breach::assign_material(m);
}

}  // namespace rivora::driver

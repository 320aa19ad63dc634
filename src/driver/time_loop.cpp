// The time loop: one fixed step after another until the step that starts past the end of the
// hydrograph has run. The order of the calls inside a step is the model's order of a time step.
// Reads the switches (Model::on), "dt", "t_out_start" and "snst".
#include <cmath>
#include <ctime>
#include <cgnslib.h>
#include <fmt/format.h>

#include "breach/kekkai.hpp"
#include "casefile/result_output.hpp"
#include "core/append_line.hpp"
#include "core/cell_to_node.hpp"
#include "core/constants.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "driver/clock.hpp"
#include "driver/console_line.hpp"
#include "driver/hot_start.hpp"
#include "driver/run.hpp"
#include "flowbc/inflow_outflow.hpp"
#include "hydro/advection.hpp"
#include "hydro/boundary.hpp"
#include "hydro/diffusion.hpp"
#include "hydro/flood_stats.hpp"
#include "hydro/flowvars.hpp"
#include "hydro/hcal.hpp"
#include "hydro/scalar_diffusion.hpp"
#include "hydro/turbulence.hpp"
#include "mixsize/layers.hpp"
#include "mixsize/qbmix.hpp"
#include "sediment/bankshift.hpp"
#include "sediment/bedload.hpp"
#include "sediment/collapse.hpp"
#include "sediment/curvature.hpp"
#include "sediment/suspended.hpp"

namespace rivora::driver {

namespace {

std::tm wall_clock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Node fields of the state at the start of the step, one output step in the case file once
// "t_out_start" is reached, and the console line.
void output_step(Run& r) {
    Model& m = r.m;
    const Switches& on = m.on;
    Clock& clk = m.clock;
    const bool first_cold = clk.out_done == 0 && !on.read_hot_start;
    hydro::HSXXCAL(first_cold ? m.bed.eta0 : m.bed.eta, m.grid.eta_node, m.flow.hs, m.flow.hs_node);
    clk.out_done = 1;
    if (on.graded_bed) mixsize::DMNODE(m.mix.dm_cell, m.mix.dm_node);
    if (on.suspended_load()) CEL2GRI(m.sed.c_old, m.sed.c_node);  // otherwise zero, and not read
    hydro::UXXYYCAL(m, m.flow.u_old, m.flow.v_old, m.flow.ux, m.flow.uy);
    hydro::VOLTEXCAL(m, m.flow.u_old, m.flow.v_old, m.flow.vort);
    if (clk.time >= m.cond.t_out_start) {
        if (casefile::WRITE_CGNS(r.cf, r.output, m, clk.time, clk.q) != 0 ||
            casefile::write_flood_maps(r.cf, r.output, m, clk.time) != 0) {
            ++r.failed_outputs;
            fmt::print("{}\n", fmtf::ld(fmt::format("Output at {:.3f} s could not be written to the case file: {}",
                                                    clk.time, cg_get_error())));
        } else if (const std::string error = r.work.publish_if_due(r.cf.fn); !error.empty()) {
            fmt::print("{}\n", fmtf::ld(fmt::format("The case file could not be brought up to the output at {:.3f} s "
                                                    "({}); the outputs are kept in {} until the end of the run",
                                                    clk.time, error, r.work.work_path())));
        }
    }
    r.monitors.write_breach_record(m);
    fmt::print("{}\n", output_line(m, wall_clock()));
    std::fflush(stdout);
    fmt::print(stderr, "{}\n", r.summary.progress(m));
}

// Discharge monitor lines of an output step: time and discharge in F10.3, F10.4.
void write_monitors(Run& r, const hydro::HcalStats& st) {
    const double t = r.m.clock.time;
    if (r.monitors.i_qcal)
        append_line(r.monitors.i_qcal.get(), fmtf::F(t, 10, 3) + fmtf::F(st.q_i, 10, 4), "i_qcal.d");
    if (r.monitors.j_qcal)
        append_line(r.monitors.j_qcal.get(), fmtf::F(t, 10, 3) + fmtf::F(st.q_j, 10, 4), "j_qcal.d");
}

// Advection of u and v: derivative update, then the cubic-profile or upwind step, dry check,
// boundaries and the periodic copy of the derivative fields.
void advect_velocities(Model& m) {
    const Switches& on = m.on;
    Flow& f = m.flow;
    Advection& a = m.adv;
    hydro::BOUND_U(m, f.u);
    hydro::DCIP_U(m, f.u, f.u_old, a.gux, a.guy, on.upwind);
    hydro::BOUND_V(m, f.v);
    hydro::DCIP_V(m, f.v, f.v_old, a.gvx, a.gvy, on.upwind);

    if (on.upwind)
        hydro::UPW_U(m, f.u, a.gux, a.guy);
    else
        hydro::CIP_U(m, f.u, a.gux, a.guy);
    hydro::DRYCK_U(m, f.u, a.gux, a.guy);
    hydro::BOUND_U(m, f.u);
    if (on.periodic()) {
        hydro::PERI_COPY(a.gux);
        hydro::PERI_COPY(a.guy);
    }

    if (on.upwind)
        hydro::UPW_V(m, f.v, a.gvx, a.gvy);
    else
        hydro::CIP_V(m, f.v, a.gvx, a.gvy);
    hydro::DRYCK_V(m, f.v, a.gvx, a.gvy);
    hydro::BOUND_V(m, f.v);
    if (on.periodic()) {
        hydro::PERI_COPY(a.gvx);
        hydro::PERI_COPY(a.gvy);
    }
}

// k-epsilon: the transported viscosity, sources, wall values, diffusion and upwind advection of
// k and epsilon (they carry no derivative fields), dry check, boundaries, new start-of-step fields.
void transport_ke(Model& m) {
    Turbulence& t = m.turb;
    hydro::use_ke_viscosity(m);
    hydro::TKECAL(m);
    hydro::EPSCAL(m, constants::c1e, constants::c2e);
    hydro::KEWALL(m, constants::cmu);
    hydro::DIFF_C(m, t.tke, constants::sigma_k);
    hydro::DIFF_C(m, t.eps, constants::sigma_e);
    hydro::BOUND_KE(m, t.tke, t.eps);
    hydro::UPW_C(m, t.tke);
    hydro::UPW_C(m, t.eps);
    hydro::DRYCK_C(m, t.tke);
    hydro::DRYCK_C(m, t.eps);
    hydro::BOUND_KE(m, t.tke, t.eps);
    hydro::SHIFT_KE(m, t.tke, t.tke_old);
    hydro::SHIFT_KE(m, t.eps, t.eps_old);
}

// Suspended sediment, from the first step on: pick-up, near-bed concentration and their exchange, the
// secondary-flow transport ("j_qbqs" = 3), diffusion, boundaries, the inflow concentration (not periodic),
// advection with the derivative fields, dry check, boundaries, new start-of-step concentration.
void transport_suspended(Model& m) {
    const Switches& on = m.on;
    const Conditions& c = m.cond;
    Sediment& s = m.sed;
    Advection& a = m.adv;
    const sediment::Setting in = sediment::setting(m);
    sediment::QSUCAL(in, m.flow, m.bed, s);
    sediment::CBCAL(in, m.flow, s);
    sediment::CSOURCE(in, m.flow, s);
    if (on.suspended_only()) sediment::CSECOND(in, m.flow, c.snst, s);
    hydro::DIFF_C(m, s.c, constants::conc_diffusion);
    hydro::BOUND_C(m, s.c);
    if (on.inflow_outflow()) sediment::CINFLOW(in, m.flow, s);
    hydro::DCIP_C(m, s.c, s.c_old, a.gcx, a.gcy);
    if (on.upwind)
        hydro::UPW_C(m, s.c, a.gcx, a.gcy);
    else
        hydro::CIP_C(m, s.c, s.c_old, a.gcx, a.gcy);
    hydro::DRYCK_C(m, s.c, a.gcx, a.gcy);
    hydro::BOUND_C(m, s.c);
    if (on.periodic()) {
        hydro::PERI_COPY(a.gcx);
        hydro::PERI_COPY(a.gcy);
    }
    hydro::SHIFT_C(m, s);
}

// Sediment after the bed-evolution start: bedload fluxes (per grain class on a graded bed), then the bed
// update of the transport mode (bedload only, "j_qbqs" = 1: the layer update of a graded bed, else the
// ordinary update with "radozuv_erosion" = 0, the breach update with 3, none otherwise; bedload and suspended
// load, "j_qbqs" = 2: the update with the exchange from the new concentration; "j_qbqs" = 3: none), then slope
// collapse (uniform beds only), then the bank shift ("j_bank" = 1).
void move_bed(Model& m, PhaseTimers& phases) {
    const Switches& on = m.on;
    if (!(m.clock.time > m.clock.ster)) return;
    const sediment::Setting in = sediment::setting(m);
    Flow& f = m.flow;
    Sediment& s = m.sed;
    sediment::CURVCAL(in, f.uxc, f.uyc, f.up, s.curv);
    if (on.graded_bed)
        mixsize::QBMIX(m);
    else
        sediment::QBCAL(in, f, m.bed, s);
    if (on.bed_update == BedUpdate::graded_layers) mixsize::ZBMIX(m);
    if (on.bed_update == BedUpdate::ordinary) sediment::ETACAL(in, s, m.bed, f);
    phases.lap(Phase::sediment);
    if (on.bed_update == BedUpdate::breach) breach::KEKKAI2(m);
    phases.lap(Phase::breach);
    if (on.bed_update == BedUpdate::with_suspension) {
        sediment::CBCAL(in, f, s);
        sediment::ETACAL_S(in, s, m.bed, f);
    }
    // without a bed update the step's bed change is the collapse alone: none from an earlier step
    if (!on.bed_updated()) s.dzb.fill(0.0);
    if (on.slope_collapse) sediment::COLLAPSE(in, s, m.bed, f);
    if (on.shifting_banks()) sediment::BANKSHIFT(m);
    phases.lap(Phase::sediment);
}

}  // namespace

void advance_flow(Run& r) {
    Model& m = r.m;
    const Switches& on = m.on;
    Clock& clk = m.clock;
    Flow& f = m.flow;
    const bool output = is_output_step(clk.step, clk.n_out);

    // boundary values of the step
    flowbc::interpolate_hydrograph(m.hyd, clk.time, clk);
    if (on.inflow_outflow()) {
        flowbc::UPSTREAM(m, m.bc);
        flowbc::DOWNSTREAM(m);
    }
    if (on.graded_bed) mixsize::DMCAL(m.grid, m.cond, m.on, m.mix, constants::nu);
    r.phases.lap(Phase::other);

    if (output) output_step(r);
    write_hot_start_when_due(m);
    r.phases.lap(Phase::output);

    // flow: pressure, friction and continuity
    hydro::HcalStats st;
    hydro::HCAL(m, st, output);
    r.summary.after_depth(m, st);
    r.monitors.add_land_flow(m);
    r.phases.lap(Phase::depth);
    if (output) write_monitors(r, st);
    r.phases.lap(Phase::output);
    if (on.periodic()) hydro::HCAL_V(m, clk.q, st.qm, st.hm);
    hydro::BOUND_H(m, f.h, f.hs, m.bed.eta);
    hydro::BOUND_U(m, f.u);
    hydro::BOUND_V(m, f.v);
    r.phases.lap(Phase::depth);

    // momentum diffusion and advection
    hydro::DIFFUSION(m, constants::wall_friction);
    advect_velocities(m);
    r.phases.lap(Phase::diffusion_advection);

    // dry cells, new start-of-step fields, cell velocities and bed shear
    hydro::NDR(m);
    hydro::SHIFT_U(f);
    hydro::SHIFT_V(f);
    hydro::cell_velocities(m, f);
    hydro::TAUSTACAL(m, constants::nu);
    if (const std::string warning = r.summary.after_velocities(m); !warning.empty()) fmt::print("{}\n", warning);
    r.phases.lap(Phase::cell_fields);

    // turbulence: the wall coordinate and the production terms feed only the k-epsilon model
    if (on.k_epsilon()) {
        hydro::YPCAL(m, constants::nu);
        hydro::PHKECAL(m, m.turb.ckp, m.turb.cep);
        hydro::BOUND_PK(m);
    }
    if (on.eddy != EddyViscosity::molecular) hydro::SNUCAL(m, constants::nu);
    if (on.k_epsilon()) {
        hydro::NUTKE(m, constants::nu);
        transport_ke(m);
    }
    r.phases.lap(Phase::turbulence);
}

void advance_bed(Run& r) {
    Model& m = r.m;
    const Switches& on = m.on;
    const Clock& clk = m.clock;
    r.monitors.before_bed(m);
    // levee breach: the trigger must lie above the bed while it waits
    if (clk.time > clk.ster && on.breach_model) {
        if (m.breach.kekkai_flag == 0) breach::check_trigger(m.grid, m.attr, m.bed, m.cond);
        breach::KEKKAI(m, is_output_step(clk.step, clk.n_out),
                       {r.monitors.ts_check_j.get(), r.monitors.ts_check_k.get()});
    }
    r.phases.lap(Phase::breach);
    if (on.sediment()) {
        if (on.suspended_load() && !on.graded_bed) transport_suspended(m);
        move_bed(m, r.phases);
    }
    r.monitors.after_bed(m);
    r.summary.after_bed(m);
}

void time_step(Run& r) {
    advance_flow(r);
    advance_bed(r);
    hydro::HSHIFT(r.m, r.m.flow);
    check_levels(r.m);
    r.phases.lap(Phase::other);
}

// A NaN water level stops the run, naming the first such cell in row order.
void check_levels(const Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    int first_row = ny + 1;
#pragma omp parallel for schedule(static) reduction(min : first_row)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
            if (std::isnan(m.flow.h_old(i, j))) first_row = std::min(first_row, j);
    if (first_row > ny) return;
    for (int i = 1; i <= nx; ++i)
        if (std::isnan(m.flow.h_old(i, first_row))) fatal({fmtf::ld("Calculation is failure!", i, first_row)});
}

void step(Run& r) {
    Model& m = r.m;
    Clock& clk = m.clock;
    ++clk.step;
    time_step(r);
    clk.time = step_time(clk.step, m.cond.dt);
    hydro::update_flood_stats(m.grid, m.flow, m.ref.hmin, constants::flood_wet_depth, clk.time, m.cond.dt, m.flood);
}

// The clock moves on after the last step too; nothing reads it after the loop but the step count.
void time_loop(Run& r) {
    const Clock& clk = r.m.clock;
    do {
        step(r);
    } while (!run_ends_after(clk.step, clk.n_end));
    // the flood statistics to the run's end (an output step writes them up to its own time)
    if (casefile::write_flood_maps(r.cf, r.output, r.m, clk.time) != 0)
        fmt::print("{}\n", fmtf::ld(fmt::format("The flood statistics at the end ({:.3f} s) could not be written to the "
                                                "case file: {}",
                                                clk.time, cg_get_error())));
    for (const std::string& line : r.summary.lines(r.m)) fmt::print("{}\n", line);
}

}  // namespace rivora::driver

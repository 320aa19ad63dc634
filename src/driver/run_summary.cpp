#include "driver/run_summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/cell_loop.hpp"
#include "core/constants.hpp"
#include "sediment/bedload.hpp"

namespace rivora::driver {

namespace {

bool wet(const Model& m, int i, int j) { return m.flow.hs(i, j) > m.ref.hmin; }

// Courant number of a face: the fastest surface wave across it, the flow plus the celerity sqrt(g h) of the
// mean depth of its two cells, over the cell length. `vel` is the face's contravariant velocity, `metric` its
// contravariant units per metre (xi_r_up, et_r_vp), `dt_spacing` the step over the computational spacing.
double face_courant(double vel, double hs_a, double hs_b, double metric, double dt_spacing) {
    return (std::abs(vel) + std::sqrt(constants::g * (0.5 * (hs_a + hs_b))) * metric) * dt_spacing;
}

// The Courant numbers of the u- and v-faces of a model (the step over each spacing formed once).
struct FaceCourant {
    const Model& m;
    double cu = m.cond.dt / m.grid.dxi, cv = m.cond.dt / m.grid.det;
    double u(int i, int j) const {
        return face_courant(m.flow.u(i, j), m.flow.hs(i, j), m.flow.hs(i + 1, j), m.met.xi_r_up(i, j), cu);
    }
    double v(int i, int j) const {
        return face_courant(m.flow.v(i, j), m.flow.hs(i, j), m.flow.hs(i, j + 1), m.met.et_r_vp(i, j), cv);
    }
};

// Largest Courant number over the wet interior u- and v-faces.
double courant_value(const Model& m) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const FaceCourant courant{m};
    double c = 0.0;
#pragma omp parallel for schedule(static) reduction(max : c)
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            if (!wet(m, i, j)) continue;
            if (i < nx && wet(m, i + 1, j)) c = std::max(c, courant.u(i, j));
            if (j < ny && wet(m, i, j + 1)) c = std::max(c, courant.v(i, j));
        }
    return c;
}

// Solid volume of bedload through u-face line i in one step, positive downstream: the ordinary fluxes (all
// grain classes on a graded bed) and the levee-end fluxes of a breach; sj the Jacobians the bed update used.
double bedload_through_line(const Model& m, const Field2D<double>& sj, int i) {
    const Sediment& s = m.sed;
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j) {
        double q = m.breach.qbr_up(i, j);
        if (m.on.graded_bed)
            for (int k = 0; k < m.mix.nk; ++k) q += m.mix.qbk_up[k](i, j);
        else
            q += s.qbxi(i, j);
        v += m.cond.dt * q * 2.0 / (sj(i, j) + sj(i + 1, j)) * m.grid.det;
    }
    return v;
}

// Solid volume of bedload that enters the cells 2..nx-1 through the bank faces (node rows 0 and ny) in one step:
// the ordinary fluxes (all classes on a graded bed) and the levee-end fluxes, none unless banks erode; sj the
// Jacobians the bed update used.
double bedload_through_banks(const Model& m, const Field2D<double>& sj) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    const auto flux = [&m](int i, int j) {
        double q = m.breach.qbr_vp(i, j);
        if (m.on.graded_bed)
            for (int k = 0; k < m.mix.nk; ++k) q += m.mix.qbk_vp[k](i, j);
        else
            q += m.sed.qbet(i, j);
        return q;
    };
    double v = 0.0;
    for (int i = 2; i <= nx - 1; ++i)
        v += flux(i, 0) * 2.0 / (sj(i, 0) + sj(i, 1)) - flux(i, ny) * 2.0 / (sj(i, ny) + sj(i, ny + 1));
    return m.cond.dt * v * m.grid.dxi;
}

// Solid volume of the bed change of cell (i, j) since the start of the run over the cell area dxi det / sj.
double bed_change_volume(const Model& m, const Field2D<double>& sj, int i, int j) {
    return (m.bed.eta(i, j) - m.totals.eta_start(i, j)) * m.grid.dxi * m.grid.det / sj(i, j) / m.sed.porosity_factor;
}

// What a bank shift adds to the bed gain over the present cell areas (cells 2..nx-1) without moving sediment:
// each cell's bed change since the start over its new area less the same over its area before the shift.
double shift_gain(const Model& m, const Field2D<double>& sj_before) {
    double v = 0.0;
    each_in_order(Box{2, m.grid.nx - 1, 1, m.grid.ny}, [&](int i, int j) {
        if (m.met.sj(i, j) != sj_before(i, j))
            v += bed_change_volume(m, m.met.sj, i, j) - bed_change_volume(m, sj_before, i, j);
    });
    return v;
}

double percent(double part, double whole) { return whole > 0.0 ? 100.0 * part / whole : 0.0; }

// The line that follows a budget whose imbalance exceeds the limit, empty otherwise.
std::string budget_warning(const char* budget, double imbalance_percent, const char* of) {
    if (!(std::abs(imbalance_percent) > budget_limit_percent)) return {};
    return fmt::format("   Warning: the {} budget does not close: its imbalance is {:.3f} % of {}, more than {:g} %",
                       budget, imbalance_percent, of, budget_limit_percent);
}

std::string seconds(double s) {
    if (s < 120.0) return fmt::format("{:.1f} s", s);
    if (s < 7200.0) return fmt::format("{:.1f} min", s / 60.0);
    return fmt::format("{:.2f} h", s / 3600.0);
}

}  // namespace

namespace {

// The first wet face in row order whose Courant number is `value`.
Courant locate_courant(const Model& m, double value) {
    Courant c;
    c.value = value;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const FaceCourant courant{m};
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            if (!wet(m, i, j)) continue;
            if (i < nx && wet(m, i + 1, j) && courant.u(i, j) == c.value) return {c.value, i, j, true};
            if (j < ny && wet(m, i, j + 1) && courant.v(i, j) == c.value) return {c.value, i, j, false};
        }
    return c;
}

}  // namespace

Courant largest_courant(const Model& m) { return locate_courant(m, courant_value(m)); }

void RunSummary::begin(Model& m, const Field2D<int32_t>& levee_drawn) {
    RunTotals& t = m.totals;
    if (m.on.breach_model && levee_drawn.size() > 0) {
        band_ = breach::levee_band(m.grid, m.attr, m.flow, levee_drawn);
        if (t.land_dir != 0)
            band_.land_dir = t.land_dir;
        else
            t.land_dir = band_.land_dir;
    }
    wall0_ = std::chrono::steady_clock::now();
    cpu0_ = std::clock();
    step0_ = m.clock.step;
    time0_ = m.clock.time;
    faces_ = boundary_faces(m);
    if (t.started == 1) return;
    t.started = 1;
    t.water0 = stored_water(m);
    t.eta_start = m.bed.eta;
    if (band_.land_dir != 0)
        t.land_volume0 = breach::breach_record(m, band_).land_volume;
}

void RunSummary::after_depth(Model& m, const hydro::HcalStats& st) {
    RunTotals& t = m.totals;
    if (st.n_iter > m.cond.lmax) {
        if (t.unconverged++ == 0) t.first_unconverged = m.clock.time;
        const double residue = st.hm > 0.0 ? st.error / (static_cast<double>(m.grid.nx) * m.grid.ny * st.hm) : 0.0;
        if (residue > t.residue) {
            t.residue = residue;
            t.residue_time = m.clock.time;
        }
    }
    const BoundaryFlow f = boundary_flow(m, faces_);
    t.water_in += f.in * m.cond.dt;
    t.water_out += f.out * m.cond.dt;
    if (band_.land_dir != 0) t.breach_in += breach::breach_discharge(m.grid, m.attr, m.flow, band_) * m.cond.dt;
}

std::string RunSummary::after_velocities(Model& m) {
    RunTotals& t = m.totals;
    const double value = courant_value(m);
    if (!(value > t.courant)) return {};
    const Courant c = locate_courant(m, value);
    t.courant = c.value;
    t.courant_i = c.i;
    t.courant_j = c.j;
    t.courant_u_face = c.u_face ? 1 : 0;
    t.courant_time = m.clock.time;
    if (!(c.value > 1.0) || !(c.value >= 2.0 * t.courant_warned)) return {};
    t.courant_warned = c.value;
    return fmt::format(" Warning: Courant number {:.2f} at {:.3f} s between cells ({}, {}) and ({}, {}): surface "
                       "waves cross more than a cell per step; a smaller \"dt\" is safer",
                       c.value, m.clock.time, c.i, c.j, c.u_face ? c.i + 1 : c.i, c.u_face ? c.j : c.j + 1);
}

void RunSummary::after_bed(Model& m) {
    RunTotals& t = m.totals;
    if (t.trigger_time < 0 && m.breach.kekkai_flag == 1) t.trigger_time = m.clock.time;
    if (t.trigger_time >= 0 && band_.land_dir != 0) {
        const double q = breach::breach_discharge(m.grid, m.attr, m.flow, band_);
        if (q > t.peak_breach_q) {
            t.peak_breach_q = q;
            t.peak_breach_time = m.clock.time;
        }
    }
    if (!(m.on.sediment() && m.clock.time > m.clock.ster)) return;
    t.bed_moved = 1;
    // the bed update ran on the grid the step started with: a bank shift after it changed the areas
    const bool shifts = m.on.shifting_banks();
    const Field2D<double>& sj = shifts ? m.sed.sj_before : m.met.sj;
    if (m.on.bed_updated()) {  // bedload without a bed update carries nothing
        t.sed_in += bedload_through_line(m, sj, 1) + bedload_through_banks(m, sj);
        t.sed_out += bedload_through_line(m, sj, m.grid.nx - 1);
    }
    if (shifts) t.bank_shift_gain += shift_gain(m, m.sed.sj_before);
}

std::string RunSummary::progress(const Model& m) const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    const double t_end = (m.clock.n_end + 1) * m.cond.dt, done = m.clock.time - time0_;
    std::string line = fmt::format("progress: {:.3f} of {:.3f} s, {} elapsed", m.clock.time, t_end, seconds(elapsed));
    if (done > 0.0) line += fmt::format(", about {} to go", seconds(elapsed * std::max(0.0, t_end - m.clock.time) / done));
    return line;
}

std::vector<std::string> RunSummary::lines(const Model& m) const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    const double cpu = static_cast<double>(std::clock() - cpu0_) / CLOCKS_PER_SEC;
    const long steps = m.clock.step - step0_;
    const double cells = static_cast<double>(m.grid.nx) * m.grid.ny;
    const RunTotals& t = m.totals;
    std::vector<std::string> out;
    out.push_back(" Run summary");
    out.push_back(fmt::format("   time: {} wall, {} CPU", seconds(wall), seconds(cpu)));
    out.push_back(fmt::format("   steps: {} from {:.3f} s, {:.3g} cell-steps per second", steps, time0_,
                              wall > 0.0 ? cells * steps / wall : 0.0));
    if (t.unconverged == 0)
        out.push_back("   depth iteration: every step met its tolerance");
    else
        // the usual case: the tolerance applies to the error summed over all cells, so on most grids every step
        // runs its fixed number of sweeps
        out.push_back(fmt::format("   depth iteration: {} of {} steps ran all \"lmax\" = {} iterations, the first at "
                                  "{:.3f} s (usual: the tolerance applies to the change summed over all cells); "
                                  "their last sweep changed the levels by at most {:.2g} of the mean depth per cell "
                                  "(at {:.3f} s)",
                                  t.unconverged, m.clock.step, m.cond.lmax, t.first_unconverged, t.residue,
                                  t.residue_time));
    if (t.residue > residue_limit)
        out.push_back(fmt::format("   Warning: the depth iteration did not settle: its last sweep at {:.3f} s still "
                                  "changed the levels by {:.2g} of the mean depth per cell, more than {:g}; raise "
                                  "\"lmax\" or lower \"dt\"",
                                  t.residue_time, t.residue, residue_limit));

    const double storage = stored_water(m) - t.water0;
    const double imbalance = t.water_in - t.water_out - storage;
    out.push_back(fmt::format("   water budget: inflow {:.6g} m3, outflow {:.6g} m3, storage change {:.6g} m3, "
                              "imbalance {:.4g} m3 ({:.3f} % of inflow)",
                              t.water_in, t.water_out, storage, imbalance, percent(imbalance, t.water_in)));
    if (const std::string w = budget_warning("water", percent(imbalance, t.water_in), "the inflow"); !w.empty())
        out.push_back(w);

    if (t.bed_moved == 1 && m.on.transport == Transport::bedload) {
        double gain = 0.0, eroded = 0.0;
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 2; i <= m.grid.nx - 1; ++i) {
                const double v = bed_change_volume(m, m.met.sj, i, j);
                gain += v;
                eroded += std::max(0.0, -v);
            }
        // shifting banks: the gain of each step's bed update over the areas of that step
        if (m.on.shifting_banks()) gain -= t.bank_shift_gain;
        const double opened = m.breach.opened_volume;
        const double moved = std::max(t.sed_in, 0.0) + eroded, miss = t.sed_in - t.sed_out - opened - gain;
        std::string line = fmt::format("   sediment budget (solid volume, cells 2 to nx - 1): bedload in {:.6g} m3, "
                                       "out {:.6g} m3, ",
                                       t.sed_in, t.sed_out);
        if (opened > 0.0) line += fmt::format("taken out by the breach opening {:.6g} m3, ", opened);
        line += fmt::format("bed gain {:.6g} m3, imbalance {:.4g} m3 ({:.3f} % of the {:.6g} m3 brought in or eroded)",
                            gain, miss, percent(miss, moved), moved);
        if (m.on.shifting_banks())
            line += "; the banks shift: the bed gain adds each step's bed change over the cell areas of that step, "
                    "the bedload is taken over the same areas";
        out.push_back(line);
        if (const std::string w = budget_warning("sediment", percent(miss, moved), "the volume brought in or eroded");
            !w.empty())
            out.push_back(w);
    } else if (t.bed_moved == 1) {
        out.push_back("   sediment budget: not formed with suspended load (\"j_qbqs\" > 1)");
    }

    if (t.courant > 0.0)
        out.push_back(fmt::format("   largest Courant number: {:.3f} at {:.3f} s between cells ({}, {}) and ({}, {})",
                                  t.courant, t.courant_time, t.courant_i, t.courant_j,
                                  t.courant_u_face == 1 ? t.courant_i + 1 : t.courant_i,
                                  t.courant_u_face == 1 ? t.courant_j : t.courant_j + 1));
    const bool banded = m.on.breach_model && band_.land_dir != 0;
    const breach::BreachRecord last = banded ? breach::breach_record(m, band_) : breach::BreachRecord{};
    if (m.on.breach_model) {
        if (t.trigger_time < 0)
            out.push_back("   breach: the trigger level was not reached");
        else if (band_.land_dir == 0)
            out.push_back(fmt::format("   breach: opened at {:.3f} s", t.trigger_time));
        else
            out.push_back(fmt::format("   breach: opened at {:.3f} s; at the end {} levee cells breached, {:.3f} m cut "
                                      "through the whole levee; peak discharge through the breach to the land side "
                                      "{:.4f} m3/s at {:.3f} s",
                                      t.trigger_time, last.breached_cells, last.width, t.peak_breach_q,
                                      t.peak_breach_time));
    }
    if (banded) {
        // what crossed the land side's faces against the change of the water on it
        const double in = last.totals.inflow, edge = last.totals.edge_outflow, bed = last.totals.bed_taken;
        const double change = last.land_volume - t.land_volume0, residue = in - edge - bed - change;
        out.push_back(fmt::format("   land side: inflow {:.6g} m3 (through the breach {:.6g} m3), outflow over the grid "
                                  "edge {:.6g} m3, taken by bed updates {:.6g} m3, storage change {:.6g} m3 (now {:.6g} "
                                  "m3), imbalance {:.4g} m3 ({:.3f} % of inflow)",
                                  in, t.breach_in, edge, bed, change, last.land_volume, residue, percent(residue, in)));
    }
    return out;
}

}  // namespace rivora::driver

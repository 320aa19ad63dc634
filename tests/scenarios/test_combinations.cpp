// The sediment switches together. Every combination of "j_qbs", "j_qbqs", "j_mix", "j_bank", "j_collaps" and the
// breach model on a tiny case either stops at set-up naming its keys or runs a few dozen steps with finite
// fields, water and sediment conserved, and a run summary without a budget warning; the bed change of a step
// holds that step alone; a graded bed over a fixed bed keeps its sediment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/fatal.hpp"
#include "driver/clock.hpp"
#include "driver/run.hpp"
#include "driver/water_budget.hpp"
#include "hydro/boundary.hpp"
#include "sediment/suspended.hpp"
#include "sediment/bedload.hpp"
#include "support/sediment_budget.hpp"
#include "support/case_files.hpp"
#include "support/run_solver.hpp"
#include "support/stepper.hpp"
#include "support/threads.hpp"

using namespace rivora;
using rivora::testing::Stepper;
using rivora::testing::TempDir;

namespace {

// The sand channel of 40 x 8 cells of 1 m with 1 mm sand moving from the start, its first cell row raised by
// `raise` m above the bed beside it (the node row on the wall by twice that), slope collapse on.
casebuild::CaseSpec raised_bank_row(int j_qbqs, int radozuv_erosion, int j_bank, double raise = 0.8) {
    auto c = rivora::testing::with_sediment(rivora::testing::sand_channel(40, 8).spec(60.0, 1.0e6), j_qbqs, 1.0, 0.0,
                                            0.05);
    c.set("radozuv_erosion", radozuv_erosion);
    c.set("j_collaps", 1);
    c.set("j_bank", j_bank);
    c.set("bheight", 0.3);
    for (int i = 1; i <= c.isize; ++i) c.elevation[c.node(i, 1)] += 2.0 * raise;
    return c;
}

// The percentage in the run summary's line that starts with `line` and holds "imbalance X m3 (P %": P.
double summary_imbalance(const std::string& out, const std::string& line) {
    const auto at = out.find(line);
    if (at == std::string::npos) return NAN;
    const auto open = out.find("imbalance", at);
    if (open == std::string::npos) return NAN;  // no budget formed
    return std::stod(out.substr(out.find('(', open) + 1));
}

}  // namespace

// "j_qbqs" = 1 with "radozuv_erosion" 1 computes bedload without a bed update; slope collapse still moves the
// raised row's material into the channel. The bed change of each step (read by the bank shift) is that step's
// collapse alone in every wet cell: kept from earlier steps it grew by the collapse of every step, and with
// shifting banks on a "j_qbqs" = 3 run of this channel the bank moved by the running total until the run
// failed at 1.65 s.
TEST(Combinations, BedChangeOfAStepWithoutABedUpdateIsThatStepsCollapse) {
    Stepper run(raised_bank_row(1, 1, 0));
    Model& m = run.m();
    double collapsed = 0.0;
    int steps = 0;
    while (m.clock.time < 2.0) {
        const Field2D<double> eta = m.bed.eta, hs = m.flow.hs;
        run.step();
        ++steps;
        for (int j = 1; j <= m.grid.ny; ++j)
            for (int i = 1; i <= m.grid.nx; ++i) {
                if (!(hs(i, j) > m.ref.hmin)) continue;  // a dry cell's collapse moves its bed and level alone
                ASSERT_NEAR(m.sed.dzb(i, j), m.bed.eta(i, j) - eta(i, j), 1e-12)
                    << "step " << steps << " cell " << i << "," << j;
                collapsed += std::abs(m.sed.dzb(i, j));
            }
    }
    EXPECT_GT(collapsed, 1e-3);  // the raised row collapses into the channel
}

// The graded preset (40 x 8 cells, 60 s) whose downstream half is a fixed bed ("Fix_movable" = 1): the graded
// bedload lets out of a fixed-bed cell only what has deposited on it, as the uniform bed does, and the cell keeps
// what enters. Without the limit the bare fixed cells sent their class bedload out while their bed was held,
// and the run summary closed the sediment budget to -48.6 %.
TEST(Combinations, AGradedBedOverAFixedBedKeepsItsSediment) {
    auto c = casebuild::preset("graded", casebuild::Options().set("nx", 40.0).set("ny", 8.0).set("duration", 60.0));
    c.set("tuk", 60.0);
    for (int j = 1; j <= c.ny(); ++j)
        for (int i = 21; i <= c.nx(); ++i) c.fix_movable[c.cell(i, j)] = 1;
    TempDir dir;
    casebuild::write_case(c, dir.file("graded.cgn"));
    const auto run = rivora::testing::run_solver(dir.file("graded.cgn"), dir.path().string());
    ASSERT_EQ(run.status, 0) << run.out;
    const auto at = run.out.find("   sediment budget");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::printf("%s\n", run.out.substr(at, run.out.find('\n', at) - at).c_str());
    EXPECT_LT(std::abs(summary_imbalance(run.out, "   sediment budget")), 1.0);
}

namespace {

struct Combination {
    int j_qbs, j_qbqs, j_mix, j_bank, j_collaps, breach;
    std::string name() const {
        return fmt::format("j_qbs {} j_qbqs {} j_mix {} j_bank {} j_collaps {} radozuv_erosion {}", j_qbs, j_qbqs, j_mix,
                           j_bank, j_collaps, breach ? 3 : 0);
    }
};

// The keys a combination's set-up stop must name, empty when it runs.
std::vector<std::string> stop_keys(const Combination& s) {
    if (s.j_qbs == 0) return {};
    if (s.j_mix == 1 && s.j_qbqs != 1) return {"\"j_mix\" = 1", "\"j_qbqs\" = " + std::to_string(s.j_qbqs)};
    if (s.j_mix == 1 && s.j_collaps == 1) return {"\"j_collaps\" = 1", "\"j_mix\" = 1"};
    if (s.j_bank == 1 && s.j_qbqs == 3) return {"\"j_bank\" = 1", "\"j_qbqs\" = 3"};
    if (s.breach && (s.j_qbqs != 1 || s.j_mix != 0))
        return {"\"radozuv_erosion\" = 3", "\"j_qbqs\" = " + std::to_string(s.j_qbqs), "\"j_mix\" = " + std::to_string(s.j_mix)};
    return {};
}

// The grain-size table of the graded preset; the raised row needs more than the default 20 layers.
void graded(casebuild::CaseSpec& c) {
    c.mixture = casebuild::Table{{0.25, 0.5, 1.0, 2.0, 4.0, 8.0}, {0.0, 10.0, 30.0, 60.0, 85.0, 100.0}};
    c.set("nm", 40);
}

// Time over which the suspension of a clear-water start settles towards its load before the bed moves (s).
constexpr double spin_up = 10.0;

// A tiny case of the switches: the sand channel of 16 x 6 cells with its first row raised 2 mm more than the
// repose slope allows (collapse and banks have work; a higher cliff would collapse into the wet row at once and
// displace water, which the bed updates do by design, out of proportion to the 4 s of inflow), with suspended
// load a fine sand of 0.2 mm that the flow lifts, or the small breach reach whose trigger lies at the bed of the
// trigger cell, so the breach opens at the first bed step, and whose levee flanks just exceed a repose slope of
// 0.5; 1 mm sand (the levee's too), the bed moving from the start (with suspended load after a spin-up), dt 0.1 s.
casebuild::CaseSpec tiny_case(const Combination& s) {
    casebuild::CaseSpec c = s.breach ? rivora::testing::SmallBreach::spec(0.001, 30.0)
                                     : rivora::testing::sand_channel(16, 6).spec(30.0, 1.0e6);
    c = rivora::testing::with_sediment(c, s.j_qbqs, s.j_qbqs == 1 ? 1.0 : 0.2, s.j_qbqs == 1 ? 0.0 : spin_up, 0.1);
    if (!s.breach)
        for (int i = 1; i <= c.isize; ++i) c.elevation[c.node(i, 1)] += 2.0 * (8.0 / 6.0 * 0.7 + 0.002);
    c.set("tuk", 1.0e6);
    c.set("j_qbs", s.j_qbs);
    c.set("j_mix", s.j_mix);
    c.set("j_bank", s.j_bank);
    c.set("bheight", 0.3);
    c.set("j_collaps", s.j_collaps);
    c.set("radozuv_erosion", s.breach ? 3 : 0);
    if (s.breach) c.set("tantc", 0.5);  // the levee flanks a little steeper than the repose slope
    if (s.j_mix == 1) graded(c);
    return c;
}

// Solid volume that the step's fluxes carried into the cells 2..nx-1 (bedload and levee-end fluxes, every grain
// class on a graded bed) through u-face lines 1 and nx-1 and the bank faces, over the face Jacobians `sj` of the
// bed update.
double bedload_into_reach(const Model& m, const Field2D<double>& sj) {
    const int nx = m.grid.nx, ny = m.grid.ny;
    // the total flux through a face: levee-end flux plus bedload (of every class on a graded bed)
    auto total = [&](const Field2D<double>& levee_end, const Field2D<double>& uniform,
                     const std::vector<Field2D<double>>& classes, int i, int j) {
        double q = levee_end(i, j);
        if (m.cond.j_mix != 1) return q + uniform(i, j);
        for (const auto& qk : classes) q += qk(i, j);
        return q;
    };
    auto q_up = [&](int i, int j) { return total(m.breach.qbr_up, m.sed.qbxi, m.mix.qbk_up, i, j); };
    auto q_vp = [&](int i, int j) { return total(m.breach.qbr_vp, m.sed.qbet, m.mix.qbk_vp, i, j); };
    double v = 0.0;
    for (int j = 1; j <= ny; ++j)
        v += m.grid.det * (q_up(1, j) * 2.0 / (sj(1, j) + sj(2, j)) - q_up(nx - 1, j) * 2.0 / (sj(nx - 1, j) + sj(nx, j)));
    for (int i = 2; i <= nx - 1; ++i)
        v += m.grid.dxi * (q_vp(i, 0) * 2.0 / (sj(i, 0) + sj(i, 1)) - q_vp(i, ny) * 2.0 / (sj(i, ny) + sj(i, ny + 1)));
    return v * m.cond.dt;
}

// Suspended volume carried through u-face line i in one step, upwind, with the concentration `c`.
double suspension_through_line(const Model& m, const Field2D<double>& c, int i) {
    double q = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j) {
        const double qf = m.flow.qu(i, j) * m.grid.det;
        q += qf * (qf >= 0.0 ? c(i, j) : c(i + 1, j));
    }
    return q * m.cond.dt;
}

bool finite_state(const Model& m) {
    for (int j = 0; j <= m.grid.ny + 1; ++j)
        for (int i = 0; i <= m.grid.nx + 1; ++i)
            for (double v : {m.flow.h(i, j), m.flow.hs(i, j), m.flow.u(i, j), m.flow.v(i, j), m.bed.eta(i, j),
                             m.sed.c(i, j), m.grid.x(std::min(i, m.grid.nx), std::min(j, m.grid.ny))})
                if (!std::isfinite(v)) return false;
    return true;
}

// What a run of the combination did: the sediment of the cells 2..nx-1 (bed times 1 - lambda, plus suspension)
// against what crossed their edges, and the gross volume the bed and the edges moved; the run summary's lines.
struct Outcome {
    std::vector<std::string> stop, summary;
    bool finite = true;
    double imbalance = 0, moved = 0, deepening = 0, telescoped = 0;
    double bed_water = 0;  // water the bed updates added to the cells of the water budget
    int steps = 0;
};

// Settling over one step at the near-bed concentration of the suspension now held in the cells 2..nx-1 (m3):
// dt wf cb times the cell area.
double one_step_settling(const Model& m) {
    double v = 0.0;
    for (int j = 1; j <= m.grid.ny; ++j)
        for (int i = 2; i <= m.grid.nx - 1; ++i) {
            const double wf = m.sed.wf_cell(i, j);
            v += m.cond.dt * wf *
                 sediment::near_bed_concentration(m.sed.c_old(i, j), m.flow.hs(i, j), m.ref.hmin, m.flow.usta(i, j), wf) *
                 rivora::testing::cell_area(m, i, j);
        }
    return v;
}

Outcome run_combination(const Combination& s, int steps) {
    Outcome o;
    const casebuild::CaseSpec c = tiny_case(s);
    o.stop = rivora::testing::stop_lines(c, true);
    if (!o.stop.empty()) return o;
    TempDir dir;
    const rivora::testing::ThreadCount one(1);  // ctest runs two tests at a time
    ::testing::internal::CaptureStdout();
    auto open = rivora::testing::set_up(c, dir, true);
    driver::Run& r = *open->run;
    Model& m = r.m;
    const int nx = m.grid.nx, ny = m.grid.ny;
    const double pf = m.sed.porosity_factor;
    // the budget starts once the breach has opened: the opening drops the levee cells at once, outside the bed update
    const auto step = [&]() {  // the time step, with the water the bed updates add
        ++m.clock.step;
        driver::advance_flow(r);
        const double flowed = driver::stored_water(m);
        driver::advance_bed(r);
        o.bed_water += driver::stored_water(m) - flowed;
        hydro::HSHIFT(m, m.flow);
        driver::check_levels(m);
        m.clock.time = driver::step_time(m.clock.step, m.cond.dt);
    };
    if (s.breach)
        while (m.breach.kekkai_flag == 0) step();
    while (!(m.clock.time > m.clock.ster)) step();
    const double settling0 = one_step_settling(m);
    const double suspension0 = rivora::testing::reach_suspension(m);
    double gain = 0, through = 0;
    try {
        for (; o.steps < steps; ++o.steps) {
            const Field2D<double> eta = m.bed.eta, sj = m.met.sj, c_before = m.sed.c_old;
            const bool bed_block = m.clock.time > m.clock.ster;
            step();
            for (int j = 1; j <= ny; ++j)
                for (int i = 2; i <= nx - 1; ++i) {
                    const double dv = (m.bed.eta(i, j) - eta(i, j)) * m.grid.dxi * m.grid.det / sj(i, j) / pf;
                    gain += dv;
                    o.moved += std::abs(dv);
                    o.deepening -= m.sed.c_old(i, j) * m.sed.dzb(i, j) * rivora::testing::cell_area(m, i, j);
                }
            if (m.on.bed_updated() && bed_block) {
                const double in = bedload_into_reach(m, sj);
                through += in;
                o.moved += std::abs(in);
            }
            if (s.j_qbs == 1 && s.j_qbqs == 3) {  // a bed that is not updated gives and takes without limit
                double exchange = 0.0;
                for (int j = 1; j <= ny; ++j)
                    for (int i = 2; i <= nx - 1; ++i)
                        if (m.flow.hs(i, j) > m.ref.hmin)
                            exchange += (m.sed.qsu(i, j) - m.sed.wf_cell(i, j) * m.sed.cb(i, j)) * m.cond.dt *
                                        rivora::testing::cell_area(m, i, j);
                through += exchange;
                o.moved += std::abs(exchange);
            }
            if (s.j_qbs == 1 && s.j_qbqs > 1) {
                Field2D<double> carried = m.sed.c_old;
                for (int j = 1; j <= ny; ++j)
                    for (int i = 0; i <= nx + 1; ++i) carried(i, j) = 0.5 * (c_before(i, j) + m.sed.c_old(i, j));
                const double in = suspension_through_line(m, carried, 1), out = suspension_through_line(m, carried, nx - 1);
                through += in - out;
                o.moved += std::abs(in) + std::abs(out);
            }
        }
    } catch (const FatalStop& stop) {
        ::testing::internal::GetCapturedStdout();
        o.stop = {"ran " + std::to_string(o.steps) + " steps, then: " + stop.lines.front()};
        return o;
    }
    ::testing::internal::GetCapturedStdout();
    o.finite = finite_state(m);
    o.imbalance = gain + rivora::testing::reach_suspension(m) - suspension0 - through;
    // the bed update with the suspension ("j_qbqs" = 2) gives the bed the settling at the near-bed concentration of
    // the end of each step, the water loses that of its start: over the run the difference adds up to one step's
    // settling at the final suspension less that at the first
    if (s.j_qbs == 1 && s.j_qbqs == 2) o.telescoped = one_step_settling(m) - settling0;
    o.summary = r.summary.lines(m);
    return o;
}

// The percentage of the summary line starting with `start`, NAN without such a line.
double summary_percent(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) return summary_imbalance(l, start);
    return NAN;
}

// Inflow and imbalance (m3) of the summary's water budget line.
struct Water {
    double inflow = NAN, imbalance = NAN;
};
Water summary_water(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.rfind("   water budget", 0) == 0) {
            const auto in = l.find("inflow "), miss = l.find("imbalance ");
            return {std::stod(l.substr(in + 7)), std::stod(l.substr(miss + 10))};
        }
    return {};
}

bool has_line(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

}  // namespace

// Without sediment transport ("j_qbs" = 0) the other sediment switches are never read: those combinations are
// the same run by construction, so only the breach model varies there. Every other combination runs.
TEST(Combinations, EverySedimentCombinationStopsWithItsKeysOrRunsAndConserves) {
    std::vector<Combination> table = {{0, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 1}};
    for (int j_qbqs : {1, 2, 3})
        for (int j_mix : {0, 1})
            for (int j_bank : {0, 1})
                for (int j_collaps : {0, 1})
                    for (int breach : {0, 1}) table.push_back({1, j_qbqs, j_mix, j_bank, j_collaps, breach});
    for (const Combination& s : table) {
        const Outcome o = run_combination(s, 40);
        const std::vector<std::string> keys = stop_keys(s);
        std::string report = s.name() + ": ";
        if (!keys.empty() || !o.stop.empty()) {
            std::string text;
            for (const auto& l : o.stop) text += l;
            report += "stops: " + text;
            EXPECT_FALSE(keys.empty()) << report;
            EXPECT_FALSE(o.stop.empty()) << report;
            for (const auto& k : keys) EXPECT_NE(text.find(k), std::string::npos) << report << "\nmissing " << k;
        } else {
            const double water = summary_percent(o.summary, "   water budget"),
                         sediment = summary_percent(o.summary, "   sediment budget");
            const Water w = summary_water(o.summary);
            const double flow_steps = w.imbalance + o.bed_water;  // what the flow steps left undone
            const double residue = o.imbalance - o.telescoped;
            report += fmt::format("runs {} steps; sediment moved {:.3e} m3, imbalance {:+.2e} m3 ({:+.3f} %), of which "
                                  "one step's settling {:+.2e} m3 and the deepening under the suspension {:+.2e} m3; "
                                  "water: summary {:+.3f} % of {:.2f} m3, the flow steps {:+.3f} %, the bed updates "
                                  "{:+.3f} %; summary sediment {:+.3f} %",
                                  o.steps, o.moved, o.imbalance, o.moved > 0 ? 100 * o.imbalance / o.moved : 0.0,
                                  o.telescoped, o.deepening, water, w.inflow, 100 * flow_steps / w.inflow,
                                  100 * o.bed_water / w.inflow, sediment);
            EXPECT_TRUE(o.finite) << report;
            EXPECT_LT(std::abs(residue), 0.01 * o.moved + std::abs(o.deepening) + 1e-12) << report;
            EXPECT_LT(std::abs(flow_steps), 0.01 * w.inflow) << report;
            if (!std::isnan(sediment)) {
                EXPECT_LT(std::abs(sediment), 1.0) << report;
            }
            // a summary budget beyond 1 % is followed by its warning, one within 1 % is not
            EXPECT_EQ(has_line(o.summary, "   Warning: the water budget does not close"), std::abs(water) > 1.0) << report;
            EXPECT_EQ(has_line(o.summary, "   Warning: the sediment budget"), std::abs(sediment) > 1.0) << report;
        }
        std::printf("%s\n", report.c_str());
    }
}

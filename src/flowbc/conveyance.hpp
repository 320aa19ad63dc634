// Manning uniform-flow kernels shared by the inflow levels, the inflow distribution and the initial surface:
// the speed of a depth on a slope, the level bisection, and the cell ranges of main channel and tributary.
// Keys: "j_conf" and the confluence node lines "j_m1", "j_m2", "j_t1", "j_t2", "i_t1", "i_t2" (0-based here).
#pragma once

#include <cmath>
#include <optional>

#include "core/constants.hpp"
#include "core/model.hpp"

namespace rivora::flowbc {

inline constexpr double two_thirds = 2.0 / 3.0;

// Manning speed of depth y, roughness n, square root of the slope sqrt_i: y^(2/3) / n sqrt(I).
inline double manning_speed(double y, double n, double sqrt_i) { return std::pow(y, two_thirds) / n * sqrt_i; }

// A cell that takes no inflow and counts in no section: an "Obstacle" or a "Qin_cell" cell.
inline bool closed_cell(const Attributes& a, int i, int j) { return a.obst(i, j) != 0 || a.qin_cell(i, j) != 0; }

// Inclusive index range.
struct Span {
    int lo, hi;
};

enum class Layout { none, branching, lateral };

inline Layout layout(const Switches& on) {
    if (on.side_tributary()) return Layout::lateral;
    return on.tributary == Tributary::type_a ? Layout::branching : Layout::none;
}

// Inflow cells (1, j) of the main channel: the whole width, or the main channel's own cells with a confluence.
inline Span main_inflow_cells(const Model& m) {
    return m.on.has_tributary() ? Span{m.cond.conf.m1 + 1, m.cond.conf.m2} : Span{1, m.grid.ny};
}

// Lateral tributary: the inflow v-face row, the cell row just inside it, and the ghost row beyond.
struct LateralInflow {
    int jm, jc, jg;
};
inline LateralInflow lateral_inflow(const Confluence& f, Tributary t) {
    const int jm = f.j2;
    const bool left = t == Tributary::from_left;
    return {jm, left ? jm : jm + 1, left ? jm + 1 : jm};
}

// Bisection on a water level between lo and hi: each trial is the midpoint; flow(S) is the discharge the
// level carries and done(F) the convergence test; above the target the upper bound moves down, else the
// lower bound moves up. Returns the converged level, or nothing after max_trials trials.
template <class FlowAt, class Done>
std::optional<double> bisect_level(double lo, double hi, double target, int max_trials, FlowAt flow, Done done) {
    for (int trial = 1; trial <= max_trials; ++trial) {
        const double s = (hi + lo) / 2;
        const double f = flow(s);
        if (done(f)) return s;
        if (f > target) hi = s;
        else lo = s;
    }
    return std::nullopt;
}

}  // namespace rivora::flowbc

// What a run reports besides its defined console lines: the stability warning when the Courant number of a
// wet face first exceeds 1 (and again each time a new maximum doubles the last one warned), a progress line
// on standard error at each output step, and the summary after the last step: times, speed, the steps whose
// depth iteration ran out, the water and sediment budgets (each followed by a warning line when its imbalance
// exceeds 1 %), the largest Courant number, the breach and the water balance of its land side.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "breach/breach_record.hpp"
#include "core/model.hpp"
#include "driver/water_budget.hpp"
#include "hydro/hcal.hpp"

namespace rivora::driver {

// Largest Courant number (|u| + sqrt(g h)) dt / cell length over the wet faces (both cells deeper than hmin),
// with h the mean depth of the face's two cells, and where: the fastest surface wave against the step.
struct Courant {
    double value = 0;
    int i = 0, j = 0;
    bool u_face = true;  // the face between cells (i, j) and (i + 1, j); else (i, j) and (i, j + 1)
};
Courant largest_courant(const Model& m);

// A water or sediment imbalance above this share (percent) is followed by a warning line in the summary.
inline constexpr double budget_limit_percent = 1.0;

// A step whose depth iteration ran out with its last sweep still changing the levels by more than this share of
// the mean depth per cell is followed by a warning line in the summary. With "lmax" = 10 the example cases stay
// below 3e-5; on the demonstration case "lmax" = 5 gives 8e-5 and levels within 0.3 % of "lmax" = 10, "lmax" = 2
// gives 7e-4 and levels 0.9 % off.
inline constexpr double residue_limit = 1e-4;

// The totals it adds up live in the model (RunTotals), so that a hot start carries them on; the summary itself
// holds only what belongs to this process: its clocks, the boundary faces and the levee band.
class RunSummary {
public:
    // At the start of the time loop: clocks, the boundary faces and, with the breach model, the levee band of the
    // levee cells as drawn in the case file; unless a hot-start file restored them, the totals start from the
    // water held and the bed now, and the band's land side is fixed now.
    void begin(Model& m, const Field2D<int32_t>& levee_drawn);
    // After the depth iteration of a step: its convergence and the water through the boundary faces.
    void after_depth(Model& m, const hydro::HcalStats& st);
    // After the new velocities of a step: the Courant number; returns the warning line when one is due.
    std::string after_velocities(Model& m);
    // After the bed update of a step: the bedload through the ends of the reach (and the bank faces) and what a
    // bank shift added to the bed gain over the present areas, the breach trigger, width and discharge.
    void after_bed(Model& m);
    // The progress line of an output step.
    std::string progress(const Model& m) const;
    // The summary lines after the last step.
    std::vector<std::string> lines(const Model& m) const;

private:
    std::chrono::steady_clock::time_point wall0_;
    std::clock_t cpu0_ = 0;
    int step0_ = 0;
    double time0_ = 0;
    std::vector<BoundaryFace> faces_;
    breach::LeveeBand band_;
};

}  // namespace rivora::driver

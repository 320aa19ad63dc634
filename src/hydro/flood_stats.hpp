// Flood statistics: the running per-cell maxima of depth, speed (the cell-centre velocity's magnitude) and
// depth x speed, the arrival (first time the depth exceeds the wet threshold) and the wet duration (the steps
// ending deeper than it, times their length). Reads the depth hs and the cell velocities uxc, uyc.
#pragma once

#include "core/model.hpp"

namespace rivora::hydro {

// Adds the present state at `time` to the statistics; `span` is the time the state stands for in the wet
// duration (the step's length; 0 for the starting state). A cell counts as wet above `wet_depth`; a cell at
// or below the minimum depth has no speed.
void update_flood_stats(const Grid& g, const Flow& f, double hmin, double wet_depth, double time, double span,
                        FloodStats& s);

}  // namespace rivora::hydro

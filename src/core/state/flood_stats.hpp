// Flood statistics of a run, per cell, over the states at the end of every step (and the starting state): the
// largest depth, speed and depth x speed, the first time deeper than the wet threshold and the time spent so.
// Single precision for the maxima and the arrival (what a map shows; the largest of the rounded values is the
// rounded largest value); the duration is a sum over steps and is kept in double. Kept across a hot start.
#pragma once

#include <cstdint>

#include "core/field2d.hpp"

namespace rivora {

struct FloodStats {
    int32_t started = 0;  // 1 once the starting state is counted (or a hot-start file restored the statistics)
    Field2D<float> max_depth, max_speed, max_hazard;  // m, m/s, m2/s
    Field2D<float> arrival;                           // s; -1 while the cell has not been wet
    Field2D<double> duration;                         // s

    void allocate(int nx, int ny) {
        started = 0;
        for (auto* f : {&max_depth, &max_speed, &max_hazard, &arrival}) f->allocate(nx, ny);
        duration.allocate(nx, ny);
        arrival.fill(-1.0f);
    }
};

}  // namespace rivora

// Result output: one output step appended to the case file (time, "DischValues", the grid of the
// moment and eleven node fields in the case file's frame and datum).
#pragma once

#include <cstdint>
#include <vector>

#include "casefile/cf.hpp"
#include "core/model.hpp"

namespace rivora::casefile {

// Output arrays in case-file order (isize * jsize, first index fastest), kept between outputs. The fields
// go out one at a time through `a` (the coordinates through `a` and `b`), so an output holds two node
// arrays of reals at most, not one per field.
struct OutputBuffers {
    std::vector<double> a, b;
    std::vector<int32_t> bank;
};

// Writes output k = (outputs so far) + 1 at `time` with the step's main discharge q.
// Node fields must be fresh (eta_node, hs_node, ux, uy, vort, node concentration, node diameter).
// Returns 0, or the first failed status of the case-file layer (the library's message is its last error).
int WRITE_CGNS(CfLayer& cf, OutputBuffers& buf, const Model& m, double time, double q);

// Replaces the flood statistics under the base ("FloodMaps") by those of the model at `time`: per cell in
// case-file order the largest depth, speed and depth x speed, the arrival (-1: never wet), the wet duration and
// the bed change since the start; the wet threshold and the time. Returns 0 or the first failed status.
int write_flood_maps(CfLayer& cf, OutputBuffers& buf, const Model& m, double time);

}  // namespace rivora::casefile

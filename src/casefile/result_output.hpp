// Result output: one output step appended to the case file (time, "DischValues", the grid of the
// moment and eleven node fields in the case file's frame and datum).
#pragma once

#include <cstdint>
#include <vector>

#include "casefile/cf.hpp"
#include "core/model.hpp"

namespace rivora::casefile {

// Output arrays in case-file order (isize * jsize, first index fastest), kept between outputs.
struct OutputBuffers {
    std::vector<double> x, y, vx, vy, depth, z, wse, dz, vort, dmm, conc, shields;
    std::vector<int32_t> bank;
};

// Writes output k = (outputs so far) + 1 at `time` with the step's main discharge q.
// Node fields must be fresh (eta_node, hs_node, ux, uy, vort, node concentration, node diameter).
// Returns 0, or the first failed status of the case-file layer (the library's message is its last error).
int WRITE_CGNS(CfLayer& cf, OutputBuffers& buf, const Model& m, double time, double q);

}  // namespace rivora::casefile

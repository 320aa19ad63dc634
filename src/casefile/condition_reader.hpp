// Reader of the calculation conditions: every key in its fixed order, the conditional keys
// only when their condition holds, the derivations made at reading time and the checks
// that must stop the run at once.
#pragma once

#include <string>

#include "casefile/cf.hpp"
#include "core/state/conditions.hpp"

namespace rivora::casefile {

// Reads all conditions of the case file named file_name. nx and ny (cell counts) bound the
// confluence layout keys. Stops the run naming the key when one is missing.
Conditions read_conditions(CfLayer& cf, const std::string& file_name, int nx, int ny);

// Sorts slots 0..n of the hot-start schedule by time with neighbour exchanges (stable).
void sort_schedule(std::array<double, 10>& times, int n);

}  // namespace rivora::casefile

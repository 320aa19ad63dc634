// The whole reading of a case file in one call, as a run reads it, for checking a file before the run opens it
// for writing (in a child process, see core/isolated.hpp) and for the fuzz target of the reading.
#pragma once

#include <string>

namespace rivora::casefile {

// Reads grid, attributes, conditions, hydrograph, tributary and grain-size tables from the case file open at
// `fn`, with every check of the run, and throws the run's FatalStop at the first problem. Changes nothing in the
// file (a missing "CalculationConditions" node is reported as missing keys instead of being created).
void read_whole_case(int fn, const std::string& file_name);

}  // namespace rivora::casefile

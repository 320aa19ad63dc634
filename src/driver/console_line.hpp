// The console line of an output step: time, discharge(s) and downstream level in fixed columns,
// with "out" and the wall-clock date and time once results are written to the case file.
#pragma once

#include <ctime>
#include <string>

#include "core/model.hpp"

namespace rivora::driver {

// `wall` is the local wall-clock time printed on the long line without a tributary.
std::string output_line(const Model& m, const std::tm& wall);

}  // namespace rivora::driver

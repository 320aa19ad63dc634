// The one check and decoding of the model's switches: every switch value and the values the chosen models need
// are checked together (the run stops naming the keys and the fix), then decoded into typed choices.
#pragma once

#include <string>

#include "core/state/conditions.hpp"
#include "core/state/switches.hpp"

namespace rivora::casefile {

// Checks the conditions read from file_name for a grid of nx cells along the channel and decodes the switches.
// Stops the run on a switch value outside its choices, a combination that would leave a model without effect,
// or a value a chosen model cannot run with.
Switches decode_switches(const Conditions& c, int nx, const std::string& file_name);

// The decoding alone, without the checks: for conditions already checked, or made by hand in tests.
Switches switches_of(const Conditions& c);

}  // namespace rivora::casefile

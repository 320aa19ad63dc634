// The parts of the model that the breach routines read, as one set of references: the levee-end search and the
// breach record each read more than five of them. Formed once a call from the Model by `inputs`.
#pragma once

#include "core/model.hpp"

namespace rivora::breach {

struct Inputs {
    const Grid& grid;
    const Metrics& met;
    const Attributes& attr;
    const Flow& flow;
    const Sediment& sed;
    const Reference& ref;
    const Conditions& cond;
    const Switches& on;
};

inline Inputs inputs(const Model& m) { return {m.grid, m.met, m.attr, m.flow, m.sed, m.ref, m.cond, m.on}; }

}  // namespace rivora::breach

// The parts of the model that the breach routines read: the fixed parts every sediment routine reads
// (sediment::Setting) and the flow and sediment state beside them; the levee-end search and the breach record
// each read more than five of them. Formed once a call from the Model by `inputs`.
#pragma once

#include "core/model.hpp"
#include "sediment/setting.hpp"

namespace rivora::breach {

struct Inputs : sediment::Setting {
    const Flow& flow;
    const Sediment& sed;
};

inline Inputs inputs(const Model& m) { return {sediment::setting(m), m.flow, m.sed}; }

}  // namespace rivora::breach

// What a sediment routine reads but never writes: the grid, its metrics and section bank tops, the cell
// attributes, the conditions, the decoded switches and the reference flow, gathered once from the Model.
// A routine takes this beside the state it works on (Flow, Bed, Sediment), const where it only reads it.
#pragma once

#include "core/model.hpp"

namespace rivora::sediment {

struct Setting {
    const Grid& grid;
    const Metrics& met;
    const Sections& sec;
    const Attributes& attr;
    const Conditions& cond;
    const Switches& on;
    const Reference& ref;
};

inline Setting setting(const Model& m) { return {m.grid, m.met, m.sec, m.attr, m.cond, m.on, m.ref}; }

}  // namespace rivora::sediment

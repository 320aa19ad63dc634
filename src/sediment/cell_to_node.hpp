// Cell-to-node averaging of an output field (the suspended sediment concentration at output steps).
// A node takes the mean of the real cells around it: four inside, two on an edge, one at a corner.
// Keys: none.
#pragma once

#include "core/field2d.hpp"

namespace rivora::sediment {

// Node field (0..nx x 0..ny) from a cell field: the mean of the four cells around an interior node, of the two
// real neighbour cells on an edge, the one cell at a corner.
void CEL2GRI(const Field2D<double>& cell, Field2D<double>& node);

}  // namespace rivora::sediment

// The cell-to-node averaging of output fields on a small field built in code.
#include <gtest/gtest.h>

#include "core/cell_to_node.hpp"

namespace rivora {
namespace {

// Nodes of a constant field take the constant exactly, corners and edges included, whatever the ghost cells
// hold; a linear field is reproduced at interior nodes.
TEST(CellToNode, AveragingKeepsConstantAndLinearFields) {
    const int nx = 5, ny = 4;
    Field2D<double> cell(nx, ny), node(nx, ny), linear(nx, ny), linear_node(nx, ny);
    cell.fill(1e30);
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) cell(i, j) = 0.37, linear(i, j) = 2.0 * i - 3.0 * j;
    CEL2GRI(cell, node);
    CEL2GRI(linear, linear_node);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            EXPECT_EQ(node(i, j), 0.37) << i << "," << j;
            if (i > 0 && i < nx && j > 0 && j < ny) {
                EXPECT_EQ(linear_node(i, j), 2.0 * (i + 0.5) - 3.0 * (j + 0.5)) << i << "," << j;
            }
        }
}

}  // namespace
}  // namespace rivora

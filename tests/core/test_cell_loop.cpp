// The loop shell and its box: the boxes of a grid, every point visited once, row order where asked; the
// hot kernels' rows: a plain pointer in release builds, an index outside the row stops a debug build.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "core/cell_loop.hpp"
#include "core/row_table.hpp"

namespace rivora {
namespace {

Grid grid(int nx, int ny) {
    Grid g;
    g.nx = nx;
    g.ny = ny;
    return g;
}

TEST(Box, GridBoxesHaveTheirEdgesAndCounts) {
    const Grid g = grid(5, 4);
    struct Case {
        Box b, expected;
        std::size_t count;
    } cases[] = {
        {box::cells(g), {1, 5, 1, 4}, 20},       {box::nodes(g), {0, 5, 0, 4}, 30},
        {box::inner_nodes(g), {1, 4, 1, 3}, 12}, {box::inner_ufaces(g), {1, 4, 1, 4}, 16},
        {box::inner_vfaces(g), {1, 5, 1, 3}, 15}, {box::whole(g), {0, 6, 0, 5}, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.b.i0, c.expected.i0);
        EXPECT_EQ(c.b.i1, c.expected.i1);
        EXPECT_EQ(c.b.j0, c.expected.j0);
        EXPECT_EQ(c.b.j1, c.expected.j1);
        EXPECT_EQ(c.b.count(), c.count);
        EXPECT_TRUE(c.b.has(c.b.i0, c.b.j1) && c.b.has(c.b.i1, c.b.j0));
        EXPECT_FALSE(c.b.has(c.b.i0 - 1, c.b.j0) || c.b.has(c.b.i1, c.b.j1 + 1));
    }
    const Box none{3, 2, 1, 4};  // a grid one cell long has no inner u-face
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.count(), 0u);
    EXPECT_TRUE(box::inner_ufaces(grid(1, 4)).empty());
}

// Every point of the box once, nothing outside it; each_in_order in row order, i innermost.
TEST(Box, ShellsVisitEveryPointOnceAndOrderedInRowOrder) {
    const Grid g = grid(7, 5);
    const Box b{2, 6, 0, 4};
    Field2D<int> hits(g.nx, g.ny);
    each_in(b, [&](int i, int j) { ++hits(i, j); });
    each_node(g, [&](int i, int j) { hits(i, j) += 10; });
    each_cell(g, [&](int i, int j) { hits(i, j) += 100; });
    for (int j = 0; j <= g.ny + 1; ++j)
        for (int i = 0; i <= g.nx + 1; ++i) {
            const int expected = (b.has(i, j) ? 1 : 0) + (box::nodes(g).has(i, j) ? 10 : 0) +
                                 (box::cells(g).has(i, j) ? 100 : 0);
            EXPECT_EQ(hits(i, j), expected) << i << "," << j;
        }
    std::vector<Cell> order;
    each_in_order(b, [&](int i, int j) { order.push_back({i, j}); });
    ASSERT_EQ(order.size(), b.count());
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Cell p = order[k - 1], c = order[k];
        EXPECT_TRUE(c.j == p.j ? c.i == p.i + 1 : c.j == p.j + 1 && c.i == b.i0 && p.i == b.i1);
    }
}

#ifdef NDEBUG
// Release builds: a row is the plain pointer the kernels always took, so their loops compile as before.
static_assert(std::is_same_v<Row<double>, double*> && std::is_same_v<Row<const int32_t>, const int32_t*>);
#else
// Debug builds: a read or write outside a row's 0..nx+1, or a span running past its end, stops the run with
// the index and the extent; so does a row beyond the field.
TEST(RowDeathTest, IndexOutsideTheRowStops) {
    Field2D<double> f(4, 3);
    const Row<double> r = f.row(2);
    r[0] = r[5] = 1.0;  // the ghost ends are in the row
    EXPECT_EQ(f(5, 2), 1.0);
    const Row<const double> shifted = Row<const double>(r) + 1;
    EXPECT_EQ(shifted[4], 1.0);
    EXPECT_DEATH(r[6] = 0.0, "Row index 6\\.\\.6 outside \\(0\\.\\.5\\)");
    EXPECT_DEATH((void)r[-1], "Row index -1");
    EXPECT_DEATH((void)shifted[5], "Row index 5\\.\\.5 outside \\(-1\\.\\.4\\)");
    EXPECT_DEATH((void)row_span(r, 3, 4), "Row index 3\\.\\.6 outside");
    EXPECT_DEATH((void)f.row(5), "Field2D index \\(0, 5\\)");
    RowTable<double> table;
    table.build(f);
    EXPECT_DEATH((void)table[1][6], "Row index 6");
}
#endif

}  // namespace
}  // namespace rivora

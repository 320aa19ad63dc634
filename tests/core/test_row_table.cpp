// Row tables: every row read through the table holds the field's own bits, and a row equal to the one
// before it is read from that earlier row.
#include "core/row_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace rivora {
namespace {

template <class T>
void expect_same_bits(const RowTable<T>& t, const Field2D<T>& f) {
    const std::size_t bytes = (static_cast<std::size_t>(f.nx()) + 2) * sizeof(T);
    for (int j = 0; j <= f.ny() + 1; ++j) EXPECT_EQ(std::memcmp(row_start(t[j]), &f(0, j), bytes), 0) << "row " << j;
}

TEST(RowTable, RowsReadThroughTheTableHoldTheFieldsBitsAndRepeatsShareARow) {
    const int nx = 5, ny = 7;
    Field2D<double> f(nx, ny);
    for (int j = 0; j <= ny + 1; ++j)
        for (int i = 0; i <= nx + 1; ++i) f(i, j) = 0.5 * i;  // every row alike
    f(nx + 1, 3) = 9.0;                                        // row 3 differs in its last column only
    for (int i = 0; i <= nx + 1; ++i) f(i, 4) = f(i, 3);       // row 4 repeats it
    f(0, 5) = 0.0;                                            // rows 5 and 6: +0 and -0 (equal, not the same bits)
    for (int i = 0; i <= nx + 1; ++i) f(i, 6) = f(i, 5);
    f(0, 6) = -0.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f(2, 7) = nan;                                            // rows 7 and 8 hold the same NaN
    for (int i = 0; i <= nx + 1; ++i) f(i, 8) = f(i, 7);

    RowTable<double> t;
    t.build(f);
    expect_same_bits(t, f);
    EXPECT_EQ(row_start(t[0]), &f(0, 0));
    EXPECT_EQ(row_start(t[1]), row_start(t[0]));
    EXPECT_EQ(row_start(t[2]), row_start(t[0]));
    EXPECT_EQ(row_start(t[3]), &f(0, 3));
    EXPECT_EQ(row_start(t[4]), row_start(t[3]));
    EXPECT_EQ(row_start(t[5]), &f(0, 5));
    EXPECT_EQ(row_start(t[6]), &f(0, 6));  // -0 is not +0 bit for bit
    EXPECT_EQ(row_start(t[7]), &f(0, 7));
    EXPECT_EQ(row_start(t[8]), row_start(t[7]));

    // built again after the field changed: the rows follow
    f(1, 2) = -1.0;
    t.build(f);
    expect_same_bits(t, f);
    EXPECT_EQ(row_start(t[2]), &f(0, 2));
    EXPECT_EQ(row_start(t[1]), row_start(t[0]));
}

TEST(RowTable, IntegerFieldsAndTablesBuiltRowByRowInAnyOrder) {
    Field2D<int32_t> obst(4, 6);
    obst(2, 4) = 1;  // one obstacle cell in row 4
    RowTable<int32_t> t;
    t.fit(obst);
    for (int j = obst.ny() + 1; j >= 1; --j) t.compare(obst, j);
    t.link(obst);
    expect_same_bits(t, obst);
    EXPECT_EQ(row_start(t[3]), row_start(t[0]));
    EXPECT_EQ(row_start(t[4]), &obst(0, 4));
    EXPECT_EQ(row_start(t[5]), &obst(0, 5));
    EXPECT_EQ(row_start(t[7]), row_start(t[5]));
}

}  // namespace
}  // namespace rivora

/*
 * Pins down, by exact comparison, the text the formatting helpers produce, the values of
 * single-precision constants and the storage of Field2D. Each test stands alone and shares no
 * state with the others.
 */
#include <gtest/gtest.h>

#include "core/constants.hpp"
#include "core/field2d.hpp"
#include "core/fortran_format.hpp"

using namespace rivora;

TEST(FortranFormat, FixedColumns) {
    struct Case { std::string got, want; };
    // Numbers are right-aligned in their width. 1.0e12 with three decimals needs 17 characters, so
    // a width of 10 gives stars instead of cut digits. Text is padded on the left but cut on the
    // right.
    const Case cases[] = {
        {fmtf::F(0.0, 10, 3), "     0.000"},
        {fmtf::F(-0.5, 10, 3), "    -0.500"},
        {fmtf::F(600.0, 10, 3), "   600.000"},
        {fmtf::F(12.5, 10, 4), "   12.5000"},
        {fmtf::F(1.0e12, 10, 3), "**********"},
        {fmtf::I(7, 5), "    7"},
        {fmtf::I(123456, 5), "*****"},
        {fmtf::A("out", 3), "out"},
        {fmtf::A("/", 2), " /"},
        {fmtf::A("abcdef", 3), "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FortranFormat, RoughnessLineHasItsColumns) {
    // The widths 30, 5, 1, 5, 4 and 10 add up to a line of 55 characters.
    std::string line = fmtf::A("Manning roughness coefficient(", 30) + fmtf::I(3, 5) + fmtf::A(",", 1) +
                       fmtf::I(7, 5) + fmtf::A(") is", 4) + fmtf::F(0.0, 10, 3);
    EXPECT_EQ(line, "Manning roughness coefficient(    3,    7) is     0.000");
}

TEST(FortranFormat, ListDirectedLineStartsWithBlank) {
    EXPECT_EQ(fmtf::ld("Calculation is failure!", 3, 7), " Calculation is failure! 3 7");
    EXPECT_EQ(fmtf::ld("Wrong Value of j_bank"), " Wrong Value of j_bank");
}

TEST(Constants, SinglePrecisionLiteralsAreWidened) {
    // Equality is exact on purpose: a double literal 9.8 would differ from the widened float and
    // fail.
    EXPECT_EQ(constants::g, 9.800000190734863);
    EXPECT_EQ(constants::manning_strickler, 6.800000190734863);
    EXPECT_EQ(constants::pkv_factor, 3.5999999046325684);
}

TEST(Field2D, ExtentsIncludeGhostRingAndStartZero) {
    Field2D<double> f(2, 2);  // a 3 x 3-node grid
    // Indices run 0..3 each way, hence 4 x 4 values.
    EXPECT_EQ(f.size(), 16u);
    for (std::size_t k = 0; k < f.size(); ++k) EXPECT_EQ(f.data()[k], 0.0);
    f(3, 1) = 5.0;  // first index fastest
    EXPECT_EQ(f.data()[1 * 4 + 3], 5.0);

    // a field large enough to ask for huge pages starts zero too, and a copy of it holds its values
    Field2D<double> big(1500, 1000);
    double sum = 0.0;
    // Samples 368 of the 1502 x 1002 values; the stride is no multiple of the row length, so the
    // column shifts.
    for (std::size_t k = 0; k < big.size(); k += 4099) sum += big.data()[k];
    EXPECT_EQ(sum, 0.0);
    // The last and first elements in storage, so the copy must cover both ends.
    big(1501, 1001) = 2.0;
    big(0, 0) = 1.0;
    const Field2D<double> copy = big;
    EXPECT_EQ(copy(1501, 1001), 2.0);
    EXPECT_EQ(copy(0, 0), 1.0);
    EXPECT_EQ(copy(700, 500), 0.0);
}

TEST(Constants, FrictionExponentsAreTheSinglePrecisionValues) {
    // This is the float nearest 1.33333, not 4/3.
    EXPECT_EQ(constants::friction_depth_exponent, 1.3333300352096558);
    EXPECT_EQ(constants::cf_depth_exponent, 0.3333333432674408);
    EXPECT_EQ(constants::cf_depth_exponent, static_cast<double>(static_cast<float>(1.0 / 3.0)));
}

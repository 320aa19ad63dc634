// Batched powers: close to the scalar power, and a value's result does not depend on where it stands in a
// batch (a row's faces split into batches differently on another grid, never differently per thread).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/vector_math.hpp"

namespace rivora {
namespace {

// Every x^e of the batch function within `ulps` units in the last place of std::pow.
void expect_close_to_pow(void (*batch)(const double*, double, double*, int), const std::vector<double>& x,
                         std::initializer_list<double> exponents, double ulps) {
    for (double e : exponents) {
        std::vector<double> out(x.size());
        batch(x.data(), e, out.data(), static_cast<int>(x.size()));
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double exact = std::pow(x[k], e);
            EXPECT_LE(std::abs(out[k] - exact), ulps * std::abs(std::nextafter(exact, 0.0) - exact)) << x[k] << "^" << e;
        }
    }
}

TEST(PowBatch, MatchesTheScalarPowerToAFewUnitsInTheLastPlace) {
    std::vector<double> x;
    for (double v = 1e-4; v < 50.0; v *= 1.013) x.push_back(v);
    expect_close_to_pow(pow_batch, x, {1.3333300352096558, 0.3333333432674408, 1.5}, 4.0);
}

// The friction exponents, over depths from 1e-12 m to 1000 km, and the ends of the range of the mantissa.
TEST(ThirdPowBatch, MatchesTheScalarPowerToAFewUnitsInTheLastPlace) {
    std::vector<double> x;
    for (double v = 1e-12; v < 1e6; v *= 1.0137) x.push_back(v);
    for (double v : {0.5, 1.0, 2.0, 0.7071067811865476, 1.4142135623730951, 1.4142135623730954}) x.push_back(v);
    expect_close_to_pow(third_pow_batch, x, {1.3333300352096558, 0.3333333432674408}, 4.0);
}

TEST(ThirdPowBatch, EdgeValuesAndPositions) {
    const double e = 1.3333300352096558, nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {0.0, inf, nan, -1.0, 0.07, 1.9, 0.33, 12.5, 0.0071, 3.3, 0.5};
    std::vector<double> whole(x.size());
    third_pow_batch(x.data(), e, whole.data(), static_cast<int>(x.size()));
    EXPECT_EQ(whole[0], 0.0);
    EXPECT_EQ(whole[1], inf);
    EXPECT_TRUE(std::isnan(whole[2]));
    EXPECT_TRUE(std::isnan(whole[3]));
    for (int n = 1; n <= static_cast<int>(x.size()); ++n)
        for (int start = 0; start + n <= static_cast<int>(x.size()); ++start) {
            std::vector<double> part(n);
            third_pow_batch(x.data() + start, e, part.data(), n);
            for (int k = 0; k < n; ++k)
                if (!std::isnan(whole[start + k])) {
                    ASSERT_EQ(part[k], whole[start + k]) << start << ", " << n;
                }
        }
}

TEST(PowBatch, AValueGetsTheSameBitsAtAnyPositionAndBatchLength) {
    const std::vector<double> x = {0.07, 1.9, 0.33, 12.5, 0.0071, 3.3, 0.5, 2.25, 0.91, 7.0, 0.013};
    const double e = 1.3333300352096558;
    std::vector<double> whole(x.size());
    pow_batch(x.data(), e, whole.data(), static_cast<int>(x.size()));
    for (int n = 1; n <= static_cast<int>(x.size()); ++n)
        for (int start = 0; start + n <= static_cast<int>(x.size()); ++start) {
            std::vector<double> part(n);
            pow_batch(x.data() + start, e, part.data(), n);
            for (int k = 0; k < n; ++k) ASSERT_EQ(part[k], whole[start + k]) << "start " << start << ", length " << n;
        }
}

}  // namespace
}  // namespace rivora

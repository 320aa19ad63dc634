// Batched powers: close to the scalar power, and a value's result does not depend on where it stands in a
// batch (a row's faces split into batches differently on another grid, never differently per thread).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/vector_math.hpp"

namespace rivora {
namespace {

// The friction exponents within 4 units in the last place of std::pow, over depths from 1e-12 m to 1000 km
// and at the ends of the range of the mantissa.
TEST(ThirdPowBatch, MatchesTheScalarPowerToAFewUnitsInTheLastPlace) {
    std::vector<double> x;
    for (double v = 1e-12; v < 1e6; v *= 1.0137) x.push_back(v);
    for (double v : {0.5, 1.0, 2.0, 0.7071067811865476, 1.4142135623730951, 1.4142135623730954}) x.push_back(v);
    for (double e : {1.3333300352096558, 0.3333333432674408}) {
        std::vector<double> out(x.size());
        third_pow_batch(x.data(), e, out.data(), static_cast<int>(x.size()));
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double exact = std::pow(x[k], e);
            EXPECT_LE(std::abs(out[k] - exact), 4.0 * std::abs(std::nextafter(exact, 0.0) - exact)) << x[k] << "^" << e;
        }
    }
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

}  // namespace
}  // namespace rivora

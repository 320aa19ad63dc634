// Batched powers: close to the scalar power, and a value's result does not depend on where it stands in a
// batch (a row's faces split into batches differently on another grid, never differently per thread).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/vector_math.hpp"

namespace rivora {
namespace {

TEST(PowBatch, MatchesTheScalarPowerToAFewUnitsInTheLastPlace) {
    std::vector<double> x;
    for (double v = 1e-4; v < 50.0; v *= 1.013) x.push_back(v);
    for (double e : {1.3333300352096558, 0.3333333432674408, 1.5}) {
        std::vector<double> out(x.size());
        pow_batch(x.data(), e, out.data(), static_cast<int>(x.size()));
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double exact = std::pow(x[k], e);
            EXPECT_LE(std::abs(out[k] - exact), 4.0 * std::abs(std::nextafter(exact, 0.0) - exact)) << x[k] << "^" << e;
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

// A rectangle of the shared index space: points i0..i1 along i and j0..j1 along j, both ends included
// (cells, faces or nodes alike: the range names indices, the caller knows which location they are).
#pragma once

#include <cstddef>

namespace rivora {

struct IndexRange {
    int i0, i1, j0, j1;
    bool empty() const { return i0 > i1 || j0 > j1; }
    bool has(int i, int j) const { return i >= i0 && i <= i1 && j >= j0 && j <= j1; }
    // Points in the range (0 when empty).
    std::size_t count() const {
        return empty() ? 0 : static_cast<std::size_t>(i1 - i0 + 1) * static_cast<std::size_t>(j1 - j0 + 1);
    }
};

}  // namespace rivora

// Row pointers of a field in which a row equal, bit for bit, to the row before it points to that earlier row.
// A sweep reading such a field through the table reads one row again and again where the field repeats
// itself across the rows (the metrics of a straight reach, one roughness everywhere, no vegetation, no
// obstacles) and finds it in cache, instead of streaming every row from memory. The values read are the
// same bits, so nothing computed changes.
//
// Built in two passes so that the comparisons can run on all threads: `fit` (once per build, serial), then
// `compare` for every row j >= 1 (any thread, any order), then `link` (serial); `compare` and `link` do
// nothing for a table not fitted since its last link, so a caller may run them over tables of which only
// some are being rebuilt. The table holds pointers into the field: build it again after the field changes or
// moves (`built_for` tells a move).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/field2d.hpp"

namespace rivora {

template <class T>
class RowTable {
public:
    // Sizes the table for the rows 0..ny+1 of f (allocates only when the size changes).
    void fit(const Field2D<T>& f) {
        const auto rows = static_cast<std::size_t>(f.ny()) + 2;
        extent_.set(f.nx() + 1);
        if (row_.size() != rows) {
            row_.assign(rows, nullptr);
            same_.assign(rows, 0);
        }
        pending_ = true;
    }
    // Whether row j (1..ny+1) of f holds the bits of row j - 1.
    void compare(const Field2D<T>& f, int j) {
        if (!pending_) return;
        const std::size_t bytes = (static_cast<std::size_t>(f.nx()) + 2) * sizeof(T);
        same_[j] = std::memcmp(&f(0, j), &f(0, j - 1), bytes) == 0 ? 1 : 0;
    }
    // The pointers, after `compare` for every row.
    void link(const Field2D<T>& f) {
        if (!pending_) return;
        pending_ = false;
        row_[0] = &f(0, 0);
        for (std::size_t j = 1; j < row_.size(); ++j) row_[j] = same_[j] ? row_[j - 1] : &f(0, static_cast<int>(j));
    }
    // Whether the table was built for f where f stores its rows now (false before the first build, and after
    // f was allocated again or the table copied with another model).
    bool built_for(const Field2D<T>& f) const {
        return row_.size() == static_cast<std::size_t>(f.ny()) + 2 && row_[0] == &f(0, 0);
    }
    // The whole build on the calling thread.
    void build(const Field2D<T>& f) {
        fit(f);
        for (int j = 1; j <= f.ny() + 1; ++j) compare(f, j);
        link(f);
    }

    // Row j, indexed by i as the field's own row.
    Row<const T> operator[](int j) const { return extent_.row(row_[static_cast<std::size_t>(j)]); }

private:
    std::vector<const T*> row_;
    std::vector<uint8_t> same_;
    bool pending_ = false;  // fitted, not yet linked
    [[no_unique_address]] RowExtent extent_;  // of a row, for the checks of debug builds
};

}  // namespace rivora

// Work arrays of the depth iteration: per-row partial sums and the cells dried by a continuity sweep.
// Row sums are added in row order afterwards, so the totals do not depend on the thread count.
// Reads no keys; sized once at set-up with the grid.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/field2d.hpp"
#include "core/row_split.hpp"
#include "core/row_table.hpp"

namespace rivora {

struct HcalWork {
    Field2D<int32_t> dried;          // 1 where the last continuity sweep set the cell to the minimum depth
    std::vector<int32_t> row_dried;  // number of dried cells in row j
    std::vector<double> row_sum;     // partial sum of row j (iteration error, then the depth sum)
    std::vector<Cell> drained;  // cells whose outflow is cut back at the end of the iteration (capacity kept)
    std::vector<std::vector<Cell>> giving;  // per thread: the dried cells of its rows that have an outflow
    std::vector<Cell> lowered;  // dried cells without outflow that a cut-back lowered before their turn (a heap)
    // the threads' blocks of rows in the sweeps of the iteration, one split per sweep (the sweeps' costs
    // spread differently over the rows: the face sweeps skip dry land, the continuity sweep does not);
    // split_fused: the three as one pass on grids without obstacle nodes
    RowSplit split_u, split_v, split_continuity, split_limit, split_fused;
    std::array<RowSplit*, 5> splits() { return {&split_u, &split_v, &split_continuity, &split_limit, &split_fused}; }
    // the rows of the fields that stay fixed through the iteration, as the sweeps read them: a row equal to
    // the one before reads that one (built at the first call, then again at every call for the fields the
    // run's models change, and for any field allocated again)
    struct FixedRows {
        RowTable<double> sn_up, sn_vp, cveg, sj, etmove, eta, xi_x, xi_y, et_x, et_y;
        std::array<RowTable<double>, 6> beta;
        std::array<RowTable<double>, 2> beta_back;
        std::array<RowTable<double>, 4> alpha;
        RowTable<int32_t> obst, dist_type;
    } rows;

    // Per thread: two rows of Cartesian cell velocities (x, then y, each nx + 2 long) for the one-pass sweep.
    // Sized for the thread count at the start of each call; allocates only when that or the grid changes.
    void fit_cart_rows(int threads, int nx) {
        cart_len_ = static_cast<std::size_t>(nx) + 2;
        // a thread's rows start on their own cache lines, apart from the next thread's
        cart_stride_ = (4 * cart_len_ + 7) / 8 * 8 + 8;
        const std::size_t size = static_cast<std::size_t>(threads) * cart_stride_;
        if (cart_.size() != size) cart_.assign(size, 0.0);
    }
    double* cart_rows(int thread) { return cart_.data() + static_cast<std::size_t>(thread) * cart_stride_; }
    std::size_t cart_row_length() const { return cart_len_; }

    void allocate(int nx, int ny) {
        dried.allocate(nx, ny);
        row_dried.assign(static_cast<std::size_t>(ny) + 2, 0);
        row_sum.assign(static_cast<std::size_t>(ny) + 2, 0.0);
    }

private:
    std::vector<double> cart_;
    std::size_t cart_len_ = 0, cart_stride_ = 0;
};

}  // namespace rivora

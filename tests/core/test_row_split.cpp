// Blocks of rows per thread: every row exactly once, and borders that follow the threads' measured speed.
#include "core/row_split.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rivora {
namespace {

// How often each row of first..last is dealt out to the n threads.
std::vector<int> coverage(const RowSplit& s, int first, int last, int n) {
    std::vector<int> seen(last - first + 1, 0);
    int next = first;
    for (int t = 0; t < n; ++t) {
        const auto [lo, hi] = s.rows(first, last, t, n);
        if (lo <= hi) {
            EXPECT_EQ(lo, next) << "blocks follow each other in thread order";
        }
        for (int j = lo; j <= hi; ++j) ++seen[j - first];
        next = std::max(next, hi + 1);
    }
    return seen;
}

TEST(RowSplit, DealsEveryRowOutOnceInContiguousBlocks) {
    RowSplit skewed;
    skewed.reset(3);
    for (int k = 0; k < 5; ++k) {  // thread 1 ten times as slow as the others
        skewed.book(0, 3, 1.0);
        skewed.book(1, 3, 10.0);
        skewed.book(2, 3, 1.0);
        skewed.rebalance();
    }
    const RowSplit even;
    for (const RowSplit* s : {static_cast<const RowSplit*>(&skewed), &even}) {
        for (int n = 1; n <= 4; ++n)  // its own thread count and others (then even blocks)
            for (const auto& [first, last] : {std::pair{1, 50}, {0, 120}, {1, 2}, {1, 0}, {1, 1}}) {
                SCOPED_TRACE(::testing::Message() << n << " threads, rows " << first << ".." << last);
                const std::vector<int> seen = coverage(*s, first, last, n);
                for (int c : seen) EXPECT_EQ(c, 1);
            }
    }
}

// Two threads, the first twice as slow per row: the borders settle where both are busy equally long,
// a third of the rows to the slow thread; the time a thread books is its rows times its time per row.
TEST(RowSplit, BordersSettleWhereTheThreadsAreBusyEquallyLong) {
    RowSplit s;
    s.reset(2);
    const int rows = 300;
    for (int step = 0; step < 30; ++step) {
        const auto [lo0, hi0] = s.rows(1, rows, 0, 2);
        const auto [lo1, hi1] = s.rows(1, rows, 1, 2);
        s.book(0, 2, 2.0 * (hi0 - lo0 + 1));
        s.book(1, 2, 1.0 * (hi1 - lo1 + 1));
        s.rebalance();
    }
    EXPECT_EQ(s.rows(1, rows, 0, 2), std::pair(1, 100));
    EXPECT_EQ(s.rows(1, rows, 1, 2), std::pair(101, 300));
}

TEST(RowSplit, KeepsEveryThreadMeasuredAndIgnoresMissingTimings) {
    RowSplit s;
    s.reset(2);
    for (int k = 0; k < 20; ++k) {  // thread 0 nearly stopped: it keeps a tenth of an even share
        s.book(0, 2, 1e6);
        s.book(1, 2, 1.0);
        s.rebalance();
    }
    const auto [lo, hi] = s.rows(1, 100, 0, 2);
    EXPECT_NEAR(hi - lo + 1, 5, 1);
    s.book(1, 2, 1.0);  // thread 0 booked nothing: the borders stay
    s.rebalance();
    EXPECT_EQ(s.rows(1, 100, 0, 2), std::pair(lo, hi));
    s.book(0, 3, 1.0);  // a booking for another thread count or of no thread is not this split's
    s.book(2, 2, 1.0);
    s.book(-1, 2, 1.0);
    s.book(1, 2, 1.0);
    s.rebalance();
    EXPECT_EQ(s.rows(1, 100, 0, 2), std::pair(lo, hi));
}

}  // namespace
}  // namespace rivora

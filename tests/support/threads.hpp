// Test support: the OpenMP thread count for a stretch of a test, restored afterwards, so that a
// test comparing thread counts leaves the next test with the count it started with.
#pragma once

#include <omp.h>

#include <utility>

#include "core/row_split.hpp"

namespace rivora::testing {

// Sets the thread count of later parallel regions; the count before is restored at destruction.
class ThreadCount {
public:
    explicit ThreadCount(int threads) : saved_(omp_get_max_threads()) { omp_set_num_threads(threads); }
    ~ThreadCount() { omp_set_num_threads(saved_); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int saved_;
};

// What fn() returns when run with `threads` threads.
template <class F>
auto with_threads(int threads, F&& fn) {
    ThreadCount count(threads);
    return std::forward<F>(fn)();
}

// Deals the rows of `split` out as after steps in which thread 0 was busy `busy0` seconds and every other
// thread `busy1` (for the current thread count): (1, 1e-3) leaves thread 0 the fewest rows the split allows.
inline void skew(RowSplit& split, double busy0, double busy1) {
    split.reset(omp_get_max_threads());
    const int n = split.threads();
    for (int k = 0; k < 8; ++k) {
        for (int t = 0; t < n; ++t) split.book(t, n, t == 0 ? busy0 : busy1);
        split.rebalance();
    }
}

}  // namespace rivora::testing

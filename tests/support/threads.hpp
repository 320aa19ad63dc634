// Test support: the OpenMP thread count for a stretch of a test, restored afterwards, so that a
// test comparing thread counts leaves the next test with the count it started with.
#pragma once

#include <omp.h>

#include <utility>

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

}  // namespace rivora::testing

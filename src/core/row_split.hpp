// Rows of the hot sweeps dealt out to the threads in contiguous blocks whose sizes follow the threads' measured
// speed. The two cores of a shared host are rarely equally fast (a neighbour on one of them slows it by a
// quarter or more for minutes); an even static split then waits for the slow thread at every barrier, while
// dealing rows out one by one loses the rows each thread keeps in its own cache between sweeps. Here each
// thread keeps one block; after every step the block borders move towards equal busy times.
// A row's result does not depend on which thread computes it, so the split never changes a result.
#pragma once

#include <algorithm>
#include <omp.h>
#include <utility>
#include <vector>

namespace rivora {

// Rows lo..hi (empty when lo > hi) between the fractions a and b of the rows first..last.
inline std::pair<int, int> block_between(int first, int last, double a, double b) {
    const int count = last - first + 1;
    const auto border = [&](double f) { return first + std::clamp(static_cast<int>(f * count + 0.5), 0, count); };
    return {border(a), border(b) - 1};
}
// Thread t's block of n even blocks of the rows (or sections) first..last.
inline std::pair<int, int> even_block(int first, int last, int t, int n) {
    return block_between(first, last, static_cast<double>(t) / n, static_cast<double>(t + 1) / n);
}

class RowSplit {
public:
    // Even blocks for `threads` threads, the timings cleared.
    void reset(int threads) {
        const int n = std::max(1, threads);
        cut_.resize(static_cast<std::size_t>(n) + 1);
        for (int t = 0; t <= n; ++t) cut_[t] = static_cast<double>(t) / n;
        busy_.assign(static_cast<std::size_t>(n) * pad, 0.0);
        share_.assign(static_cast<std::size_t>(n), 0.0);
    }
    int threads() const { return static_cast<int>(cut_.size()) - 1; }
    // Even blocks for `threads` threads unless the split is already made for that many.
    void fit(int threads) {
        if (threads != this->threads()) reset(threads);
    }

    // Rows lo..hi (empty when lo > hi) of thread t of n in the rows first..last: the block of the current
    // borders, or an even block when n is not the thread count the split was made for.
    std::pair<int, int> rows(int first, int last, int t, int n) const {
        return n == threads() ? block_between(first, last, cut_[t], cut_[t + 1]) : even_block(first, last, t, n);
    }

    // Thread t of n was busy `seconds` on its rows (ignored unless n is this split's thread count).
    void book(int t, int n, double seconds) {
        if (n == threads() && t >= 0 && t < n) busy_[static_cast<std::size_t>(t) * pad] += seconds;
    }

    // Moves the borders half-way towards the shares that would have made the booked busy times equal (each
    // thread's share in proportion to its rows per second), with at least a tenth of an even share each;
    // clears the timings.
    void rebalance() {
        const int n = threads();
        if (n < 2) return;
        double total = 0.0;  // rows per second of all threads: share_ holds each thread's first
        for (int t = 0; t < n; ++t) {
            const double b = busy_[static_cast<std::size_t>(t) * pad];
            if (!(b > 0.0)) {  // a thread without a timing: keep the borders
                clear();
                return;
            }
            share_[t] = (cut_[t + 1] - cut_[t]) / b;
            total += share_[t];
        }
        const double floor = 0.1 / n;
        double sum = 0.0;
        for (int t = 0; t < n; ++t) {
            share_[t] = std::max(floor, 0.5 * (cut_[t + 1] - cut_[t]) + 0.5 * share_[t] / total);
            sum += share_[t];
        }
        for (int t = 0; t < n; ++t) cut_[t + 1] = cut_[t] + share_[t] / sum;
        cut_[n] = 1.0;
        clear();
    }

private:
    static constexpr std::size_t pad = 8;  // one cache line per thread's timing
    void clear() { std::fill(busy_.begin(), busy_.end(), 0.0); }
    std::vector<double> cut_{0.0, 1.0};  // borders of the blocks as fractions of the rows
    std::vector<double> busy_ = std::vector<double>(pad, 0.0);
    std::vector<double> share_ = std::vector<double>(1, 0.0);  // work of rebalance, sized with the split
};

// body(j) for the rows of thread t of n: its block of `split`, its busy time booked to it.
template <class F>
void rows_of_thread(RowSplit& split, int first, int last, int t, int n, F& body) {
    const double start = omp_get_wtime();
    const auto [lo, hi] = split.rows(first, last, t, n);
    for (int j = lo; j <= hi; ++j) body(j);
    split.book(t, n, omp_get_wtime() - start);
}

// body(j) for the rows first..last, each thread on its block of `split`, in a parallel region of its own.
template <class F>
void split_rows(RowSplit& split, int first, int last, F&& body) {
#pragma omp parallel
    rows_of_thread(split, first, last, omp_get_thread_num(), omp_get_num_threads(), body);
}

// The same called by every thread of the current team (or outside a parallel region, by the one thread);
// the team then waits at a barrier, so every row is done when the call returns.
template <class F>
void team_rows(RowSplit& split, int first, int last, F&& body) {
    rows_of_thread(split, first, last, omp_get_thread_num(), omp_get_num_threads(), body);
#pragma omp barrier
}

}  // namespace rivora

/*
 * Sets the OpenMP thread count once at set-up, unless the environment already governs it: the grid
 * size and the cores left free by the load in /proc/loadavg each give a limit, and the smaller one
 * wins.
 */
#include "driver/thread_count.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <omp.h>
#include <string>

namespace rivora::driver {

int thread_count(int cells, int cores, int others) {
    // Whole division: 15999 cells still give one thread, 16000 give two.
    const int by_size = std::max(1, cells / cells_per_thread);
    const int free_cores = std::max(1, cores - std::max(0, others));
    return std::clamp(std::min(by_size, free_cores), 1, std::max(1, cores));
}

int other_runnable(std::string_view line) {
    // "0.50 0.40 0.30 3/136 10242": the fourth field counts the runnable threads, the reader among them
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return 0;
        ++pos;
    }
    int runnable = 0;
    const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), runnable);
    if (ec != std::errc{} || end == line.data() + line.size() || *end != '/') return 0;
    // The reader counts itself, so "3/136" leaves 2 others.
    return std::max(0, runnable - 1);
}

bool user_sets_threads(const char* (*get)(const char*)) {
    for (const char* name : {"OMP_NUM_THREADS", "OMP_THREAD_LIMIT", "OMP_DYNAMIC"})
        if (get(name) != nullptr) return true;
    return false;
}

void choose_thread_count(int cells) {
    if (user_sets_threads([](const char* name) -> const char* { return std::getenv(name); })) return;
    // If this file cannot be opened, the line stays empty, other_runnable returns 0 and all cores
    // count as free.
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    omp_set_num_threads(thread_count(cells, omp_get_num_procs(), other_runnable(line)));
}

}  // namespace rivora::driver

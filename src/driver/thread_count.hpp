// How many threads a run uses when the user has set no OpenMP thread setting: one per 8000 cells, no more
// than the cores that other programs leave free at set-up. Chosen once; a user's OMP_NUM_THREADS,
// OMP_THREAD_LIMIT or OMP_DYNAMIC is obeyed as set. Results do not depend on the thread count.
#pragma once

#include <string_view>

namespace rivora::driver {

// Cells a thread must have before a second one is worth starting.
inline constexpr int cells_per_thread = 8000;

// Threads for a grid of `cells` on `cores` cores while `others` other threads are runnable.
int thread_count(int cells, int cores, int others);

// Runnable threads other than the caller, from the "runnable/total" field of a /proc/loadavg line; 0 when
// the line cannot be read.
int other_runnable(std::string_view loadavg_line);

// True when the environment sets the thread count or lets the runtime choose it (OMP_NUM_THREADS,
// OMP_THREAD_LIMIT, OMP_DYNAMIC); `get` is std::getenv or a test's stand-in.
bool user_sets_threads(const char* (*get)(const char*));

// Sets the thread count from the grid size and the machine load at set-up, unless the user set one.
void choose_thread_count(int cells);

}  // namespace rivora::driver

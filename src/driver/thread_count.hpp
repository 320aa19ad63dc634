// How many threads a run uses when the user has not said (OMP_NUM_THREADS unset): no more than the cores
// that other programs leave free, and one for small grids, where starting a parallel loop costs more than
// it saves. The results do not depend on the thread count, so this only changes the speed.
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

// Sets the thread count for the next parallel loops from the grid size and the present machine load,
// unless OMP_NUM_THREADS is set. Called at set-up and at output steps.
void adapt_thread_count(int cells);

}  // namespace rivora::driver

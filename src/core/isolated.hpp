// Work run in a child process: a damaged case file can make the CGNS or HDF5 library itself crash (read freed
// memory, follow a broken link table) before any check of ours can look at the data. In a child, such a crash
// ends the child; the caller learns the signal and can say plainly what happened.
#pragma once

#include <functional>
#include <string>

namespace rivora {

struct IsolatedEnd {
    int status = 0;  // exit status of the work (0 when it ended by a signal)
    int signal = 0;  // signal that ended the child, else 0
};

// Runs `work` in a child process and waits for it; the child's exit status is what `work` returns, and an
// exception leaving `work` ends it with status 1. Standard output and error are flushed first; with `quiet`
// the child writes nothing to them. The child must not use OpenMP (its worker threads are not copied). If no
// child can be started, `work` runs in this process.
IsolatedEnd run_isolated(const std::function<int()>& work, bool quiet);

// "Segmentation fault (signal 11)".
std::string signal_text(int signal);

}  // namespace rivora

// The thread count of a run the user left to the solver: small grids and busy machines get fewer threads.
#include <gtest/gtest.h>

#include <string_view>

#include "driver/thread_count.hpp"

namespace rivora::driver {
namespace {

TEST(ThreadCount, FollowsGridSizeAndFreeCores) {
    struct Case {
        int cells, cores, others, threads;
    };
    for (const Case c : {Case{1440, 2, 0, 1},          // the demo: one thread
                         Case{50000, 2, 0, 2},         // a quiet machine
                         Case{50000, 2, 1, 1},         // the other core busy
                         Case{50000, 2, 5, 1},         // overloaded: still one
                         Case{1000000, 8, 3, 5},       // large grid, three cores taken
                         Case{16000, 8, 0, 2},         // two threads' worth of cells
                         Case{0, 4, 0, 1}})            // no cells
        EXPECT_EQ(thread_count(c.cells, c.cores, c.others), c.threads) << c.cells << " " << c.cores << " " << c.others;
}

TEST(ThreadCount, ReadsTheRunnableThreadsOfLoadavg) {
    EXPECT_EQ(other_runnable("4.26 3.73 3.93 3/136 10242"), 2);
    EXPECT_EQ(other_runnable("0.00 0.01 0.05 1/98 777\n"), 0);
    for (const char* broken : {"", "0.1 0.2", "0.1 0.2 0.3 x/12 5", "0.1 0.2 0.3 7"}) EXPECT_EQ(other_runnable(broken), 0);
}

TEST(ThreadCount, AnyThreadSettingOfTheUserWins) {
    struct Case {
        const char* set;  // the one variable set, or nullptr
        bool user;
    };
    static const char* only = nullptr;
    const auto env = [](const char* name) -> const char* {
        return only != nullptr && std::string_view(name) == only ? "1" : nullptr;
    };
    for (const Case c : {Case{nullptr, false}, Case{"OMP_NUM_THREADS", true}, Case{"OMP_THREAD_LIMIT", true},
                         Case{"OMP_DYNAMIC", true}, Case{"OMP_WAIT_POLICY", false}}) {
        only = c.set;
        EXPECT_EQ(user_sets_threads(env), c.user) << (c.set ? c.set : "none");
    }
}

}  // namespace
}  // namespace rivora::driver

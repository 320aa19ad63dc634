// Work in a child process: its status comes back, a crash comes back as the signal, and a quiet child writes
// nothing to the caller's console.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "core/isolated.hpp"

using rivora::run_isolated;

TEST(Isolated, StatusSignalAndQuietChild) {
    EXPECT_EQ(run_isolated([] { return 3; }, true).status, 3);
    EXPECT_EQ(run_isolated([]() -> int { throw 1; }, true).status, 1);

    const auto crashed = run_isolated([] { return std::raise(SIGSEGV); }, true);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_EQ(rivora::signal_text(SIGSEGV), "Segmentation fault (signal 11)");

    ::testing::internal::CaptureStdout();
    run_isolated([] { return std::puts("from the child") < 0; }, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

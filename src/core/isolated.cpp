// Work in a child process: fork, run, _exit with the work's status (no exit handlers, no second flush of the
// parent's buffers); the parent waits and reports the status or the signal.
#include "core/isolated.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace rivora {

IsolatedEnd run_isolated(const std::function<int()>& work, bool quiet) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return {work(), 0};
    if (pid == 0) {
        // a crash ends the child by its signal, also where a sanitizer has put its own handlers in place
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1), dup2(null, 2);
        }
        int status = 1;
        try {
            status = work();
        } catch (...) {
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return {1, 0};
    if (WIFSIGNALED(raw)) return {0, WTERMSIG(raw)};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 1, 0};
}

std::string signal_text(int signal) { return fmt::format("{} (signal {})", strsignal(signal), signal); }

}  // namespace rivora

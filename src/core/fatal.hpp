// Fatal stops: print the message lines on the console, optionally wait for Enter
// (only when standard input is a terminal), then end the run with status 1.
// The stop is thrown as FatalStop so that the driver can close the case file first
// (results already written stay readable) and so that tests can observe it.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace rivora {

struct FatalStop : std::runtime_error {
    explicit FatalStop(std::vector<std::string> lines);
    std::vector<std::string> lines;
};

// Lines are printed exactly as given (list-directed lines carry their own leading blank).
[[noreturn]] void fatal(std::vector<std::string> lines, bool pause = false);

// Waits for Enter when standard input is a terminal; returns at once otherwise.
void console_pause();

}  // namespace rivora

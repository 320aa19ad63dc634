// Fatal stops: message lines to the console, an optional pause, then a FatalStop
// that the program entry turns into exit status 1 after closing the case file.
#include "core/fatal.hpp"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace rivora {

namespace {
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + '\n';
    return all;
}
}  // namespace

FatalStop::FatalStop(std::vector<std::string> l) : std::runtime_error(joined(l)), lines(std::move(l)) {}

void console_pause() {
    if (!isatty(STDIN_FILENO)) return;
    std::string answer;
    std::getline(std::cin, answer);
}

void fatal(std::vector<std::string> lines, bool pause) {
    for (const auto& l : lines) std::cout << l << '\n';
    std::cout.flush();
    if (pause) console_pause();
    throw FatalStop(std::move(lines));
}

}  // namespace rivora

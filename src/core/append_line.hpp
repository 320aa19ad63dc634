// Monitor and log files: one line appended and flushed at once, so a killed run keeps what was written.
// A write that fails stops the run naming the file. Reads no keys.
#pragma once

#include <cstdio>
#include <string>

namespace rivora {

void append_line(std::FILE* f, const std::string& line, const char* name);

}  // namespace rivora

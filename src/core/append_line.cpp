// Monitor and log files: one line appended and flushed at once; a failed write stops the run naming the file.
// The message carries the system's reason (disk full, ...). Reads no keys.
#include "core/append_line.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora {

void append_line(std::FILE* f, const std::string& line, const char* name) {
    if (std::fprintf(f, "%s\n", line.c_str()) < 0 || std::fflush(f) != 0)
        fatal({fmtf::ld(fmt::format("Monitor file {} cannot be written: {}", name, std::strerror(errno)))});
}

}  // namespace rivora

// The four variants of the output-step console line: short before "t_out_start", long from then
// on; with a tributary the tributary discharge is added (and the long line has no clock).
// Reads: "t_out_start", "j_conf".
#include "driver/console_line.hpp"

#include "core/fortran_format.hpp"

namespace rivora::driver {

std::string output_line(const Model& m, const std::tm& wall) {
    using fmtf::A, fmtf::F, fmtf::I;
    const Clock& c = m.clock;
    const bool tributary = m.on.has_tributary();
    std::string line = F(c.time, 10, 3) + F(c.q, 10, 4);
    if (tributary) line += F(c.qt, 10, 4);
    line += F(c.wl_down + m.grid.datum, 10, 4);
    if (c.time < m.cond.t_out_start) return line;
    line += A("out", 3);
    if (tributary) return line;
    return line + I(wall.tm_year + 1900, 6) + A("/", 1) + I(wall.tm_mon + 1, 2) + A("/", 1) + I(wall.tm_mday, 2) +
           A(" ", 2) + I(wall.tm_hour, 2) + A(":", 1) + I(wall.tm_min, 2) + A(":", 1) + I(wall.tm_sec, 2);
}

}  // namespace rivora::driver

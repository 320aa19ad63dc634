/*
 * Compares the whole console line, blanks included, with and without the qt column and before and
 * after output has started.
 */
#include <gtest/gtest.h>

#include "driver/console_line.hpp"
#include "casefile/switches.hpp"

using namespace rivora;

TEST(ConsoleLine, FourVariants) {
    Model m;
    m.grid.datum = 10.0;
    m.clock.time = 600.0;
    m.clock.q = 12.5;
    m.clock.qt = 3.25;
    m.clock.wl_down = -10.0;  // elevation 0 of the case file
    std::tm wall{};
    wall.tm_year = 2026 - 1900, wall.tm_mon = 11, wall.tm_mday = 5, wall.tm_hour = 7, wall.tm_min = 3, wall.tm_sec = 9;

    struct Case { int j_conf; double t_out_start; const char* line; };
    // An output start equal to the current time, 600 s, already counts as started; the date
    // follows "out" only in the line without qt.
    const Case cases[] = {
        {0, 1000.0, "   600.000   12.5000    0.0000"},
        {2, 1000.0, "   600.000   12.5000    3.2500    0.0000"},
        {0, 600.0, "   600.000   12.5000    0.0000out  2026/12/ 5   7: 3: 9"},
        {2, 0.0, "   600.000   12.5000    3.2500    0.0000out"},
    };
    for (const auto& c : cases) {
        m.cond.j_conf = c.j_conf;
        m.cond.t_out_start = c.t_out_start;
        // The switches are derived from the conditions, so they are renewed after each change.
        m.on = casefile::switches_of(m.cond);
        EXPECT_EQ(driver::output_line(m, wall), c.line);
    }
}

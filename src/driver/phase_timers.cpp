// Phase timers: names, the environment switch and the summary printed at the end of a run.
#include "driver/phase_timers.hpp"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

namespace rivora::driver {

const char* phase_name(Phase p) {
    switch (p) {
        case Phase::setup: return "setup";
        case Phase::depth: return "depth";
        case Phase::diffusion_advection: return "diff+adv";
        case Phase::cell_fields: return "cell_fields";
        case Phase::turbulence: return "turbulence";
        case Phase::sediment: return "sediment";
        case Phase::breach: return "breach";
        case Phase::output: return "output";
        case Phase::other: return "other";
        // The count enumerator is listed in place of a default label, so a compiler that checks
        // enum switches can still report a newly added phase that has no name here.
        case Phase::count: break;
    }
    return "?";
}

bool phase_timers_requested() {
    const char* v = std::getenv("RIVORA_PHASES");
    // The null test must come first, because a string_view cannot be built from a null pointer.
    // The match is on exact text, so "00" or "off" also switches the timers on.
    return v != nullptr && std::string_view(v) != "" && std::string_view(v) != "0";
}

double PhaseTimers::total_seconds() const {
    double t = 0;
    // Laps leave no gaps, so this sum is the wall time from start() to the last lap.
    for (int p = 0; p < static_cast<int>(Phase::count); ++p) t += seconds(static_cast<Phase>(p));
    return t;
}

std::string PhaseTimers::summary(int steps, int threads) const {
    const double total = total_seconds();
    std::string out = fmt::format("phases: {} steps, {} thread{}, wall {:.3f} s\n", steps, threads,
                                  threads == 1 ? "" : "s", total);
    // With no time booked, the shares print as 0.0 instead of dividing zero by zero.
    const auto share = [total](double s) { return total > 0 ? 100.0 * s / total : 0.0; };
    for (int k = 0; k < static_cast<int>(Phase::count); ++k) {
        const auto p = static_cast<Phase>(k);
        const double s = seconds(p);
        out += fmt::format("phase {:<12} {:10.3f} s {:5.1f} %", phase_name(p), s, share(s));
        // Set-up runs once, outside the time loop, so it gets no per-step figure. 3 s over 1500
        // steps prints 2.0000 ms/step.
        if (p != Phase::setup && steps > 0) out += fmt::format(" {:10.4f} ms/step", 1000.0 * s / steps);
        out += '\n';
    }
    out += fmt::format("phase {:<12} {:10.3f} s {:5.1f} %\n", "total", total, share(total));
    return out;
}

}  // namespace rivora::driver

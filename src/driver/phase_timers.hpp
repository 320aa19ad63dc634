// Phase timers of a run: wall time spent in each part of a time step, for performance work.
// Off unless the environment variable RIVORA_PHASES is set to a value other than "" or "0" when
// the run starts; off, a lap is one test of a flag. On, the solver prints one summary to standard
// error at the end of the run (standard output is unchanged).
// Timing is by laps: lap(p) books the wall time since the previous lap (or start) to phase p, so
// every moment between start and the last lap belongs to exactly one phase.
#pragma once

#include <array>
#include <chrono>
#include <string>

namespace rivora::driver {

enum class Phase : int {
    setup,                // opening and reading the case file, set-up of the model and the initial state
    depth,                // the depth iteration (HCAL) and the boundary values of h, u, v after it
    diffusion_advection,  // momentum diffusion and advection of u and v
    cell_fields,          // dry cells, new start-of-step velocities, cell velocities, bed shear
    turbulence,           // wall distance, production, eddy viscosity, k-epsilon transport
    sediment,             // curvature, bedload, ordinary bed update, slope collapse
    breach,               // trigger, levee-end fluxes (KEKKAI), breach bed update (KEKKAI2)
    output,               // output steps, monitor lines, closing the case file
    other,                // boundary values of the step, new start-of-step levels, NaN check
    count
};

// Short name of a phase as the summary prints it.
const char* phase_name(Phase p);

// True when the environment asks for phase timers (RIVORA_PHASES set, not "" nor "0").
bool phase_timers_requested();

class PhaseTimers {
public:
    using Clock = std::chrono::steady_clock;

    bool on() const { return on_; }
    // Switches the timers on; the first lap counts from here.
    void start() {
        on_ = true;
        last_ = Clock::now();
    }
    // Books the time since the previous lap to `p`.
    void lap(Phase p) {
        if (!on_) [[likely]]
            return;
        const auto now = Clock::now();
        total_[static_cast<int>(p)] += now - last_;
        last_ = now;
    }
    double seconds(Phase p) const {
        return std::chrono::duration<double>(total_[static_cast<int>(p)]).count();
    }
    double total_seconds() const;

    // The summary: a head line, then one line per phase "phase NAME SECONDS s PERCENT %" (with
    // milliseconds per step for the phases of the time loop), then "phase total ...".
    std::string summary(int steps, int threads) const;

private:
    bool on_ = false;
    Clock::time_point last_{};
    std::array<Clock::duration, static_cast<int>(Phase::count)> total_{};
};

}  // namespace rivora::driver

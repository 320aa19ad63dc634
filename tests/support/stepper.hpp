// Test support: a case set up in-process and stepped as the time loop steps it, on one thread, with the
// solver's console lines kept off the test log.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/clock.hpp"
#include "driver/run.hpp"
#include "support/case_files.hpp"
#include "support/threads.hpp"

namespace rivora::testing {

class Stepper {
public:
    explicit Stepper(const casebuild::CaseSpec& c) : threads_(1) {
        ::testing::internal::CaptureStdout();
        open_ = set_up(c, dir_, true);
        ::testing::internal::GetCapturedStdout();
    }
    Model& m() { return open_->m(); }
    // One time step: the step counter, the step, then the clock of the next step.
    void step() {
        Clock& clk = m().clock;
        ++clk.step;
        ::testing::internal::CaptureStdout();
        driver::time_step(*open_->run);
        ::testing::internal::GetCapturedStdout();
        clk.time = driver::step_time(clk.step, m().cond.dt);
    }

private:
    ThreadCount threads_;
    TempDir dir_;
    std::unique_ptr<OpenRun> open_;
};

}  // namespace rivora::testing

// Test support: a case set up in-process and stepped as the time loop steps it, on one thread, with the
// solver's console lines kept off the test log.
#pragma once

#include <gtest/gtest.h>

#include <memory>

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
    // One time step as the time loop takes it (driver::step).
    void step() {
        ::testing::internal::CaptureStdout();
        driver::step(*open_->run);
        ::testing::internal::GetCapturedStdout();
    }

private:
    ThreadCount threads_;
    TempDir dir_;
    std::unique_ptr<OpenRun> open_;
};

}  // namespace rivora::testing

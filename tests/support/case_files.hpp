// Test support: temporary folders, case files written by the case builder, and a solver set-up
// run on them in-process (open, read, set up) with the stop lines of a fatal stop.
#pragma once

#include <cgnslib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "case/casebuild.hpp"
#include "core/fatal.hpp"
#include "driver/run.hpp"

namespace rivora::testing {

// A fresh folder under the test temporary directory, removed at destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "rivora-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A solver run opened on a case file; the case file is closed at destruction.
struct OpenRun {
    std::unique_ptr<driver::Run> run = std::make_unique<driver::Run>();
    ~OpenRun() {
        if (run->cf.fn >= 0) cg_close(run->cf.fn);
    }
    Model& m() { return run->m; }
};

// Writes the case and runs start-up and the input set-up on it (the whole set-up with
// `with_state`), in `dir` (monitor files go there too). Throws FatalStop as the solver would stop.
inline std::unique_ptr<OpenRun> set_up(const casebuild::CaseSpec& c, const TempDir& dir, bool with_state = false) {
    const auto cwd = std::filesystem::current_path();
    auto r = std::make_unique<OpenRun>();
    r->run->file_name = dir.file("case.cgn");
    casebuild::write_case(c, r->run->file_name);
    std::filesystem::current_path(dir.path());
    try {
        driver::open_and_read(*r->run);
        driver::setup_input(*r->run);
        if (with_state) driver::setup_state(*r->run);
    } catch (...) {
        std::filesystem::current_path(cwd);
        throw;
    }
    std::filesystem::current_path(cwd);
    return r;
}

// The console lines of the fatal stop that set-up ends with; empty when set-up succeeds.
inline std::vector<std::string> stop_lines(const casebuild::CaseSpec& c, bool with_state = false) {
    TempDir dir;
    ::testing::internal::CaptureStdout();
    try {
        set_up(c, dir, with_state);
    } catch (const FatalStop& stop) {
        ::testing::internal::GetCapturedStdout();
        return stop.lines;
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    ::testing::internal::GetCapturedStdout();
    return {};
}

// A preset with its hydrograph squeezed into `duration` seconds and an output every `tuk` seconds.
inline casebuild::CaseSpec short_case(const std::string& preset, double duration, double tuk) {
    auto c = casebuild::preset(preset);
    const double scale = duration / c.time.back();
    for (auto& t : c.time) t *= scale;
    if (c.tributary) c.tributary->param = c.time;
    c.set("tuk", tuk);
    return c;
}

// A small straight channel of nx x ny cells.
inline casebuild::CaseSpec small_channel(int nx = 8, int ny = 8) {
    return casebuild::preset("channel", casebuild::Options().set("nx", double(nx)).set("ny", double(ny)));
}

}  // namespace rivora::testing

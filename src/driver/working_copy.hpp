// The case file is the engineer's only copy of the case, and a run edits it for hours. The solver therefore
// edits a working copy beside it ("CASE.rivora-work") and replaces the case file only by whole, closed or
// flushed files renamed into place: after an output step when that costs little against the computation
// since the last replacement, and at the end of the run. A run killed at any moment leaves the case file as
// it was before the run or as it stood after one of its output steps, never half written.
// A lock on the working copy keeps a second run off a case file that is being computed.
#pragma once

#include <chrono>
#include <string>

namespace rivora::driver {

class WorkingCopy {
public:
    WorkingCopy() = default;
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    ~WorkingCopy();

    // Copies the case file to its working copy and returns the path to open; returns the case file's own path
    // (editing in place, with a notice) when the folder takes no working copy. Stops when another run holds
    // the working copy.
    std::string begin(const std::string& case_file);

    // After an output step, with the working copy open as CGNS file `fn`: flushes it and puts a copy in place
    // of the case file when that takes at most `max_share` of the wall time since the last replacement.
    // Returns an error text when the replacement failed (the case file then stays as it was).
    std::string publish_if_due(int fn, double max_share = 0.05);

    // After the working copy was closed: renames it over the case file. Returns an error text on failure.
    std::string finish();
    // When the working copy was never opened as a case file: removes it, the case file stays as it was.
    void abandon();

    bool active() const { return lock_fd_ >= 0; }
    const std::string& work_path() const { return work_; }

private:
    std::string target_, work_, part_;
    int lock_fd_ = -1;
    std::chrono::steady_clock::time_point last_publish_{};
    double last_cost_ = 0;
};

}  // namespace rivora::driver

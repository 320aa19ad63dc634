// Hot-start files: the time-dependent state at scheduled times, and a run that resumes from one.
// A file is a sequence of records, each framed by its byte length (4-byte little-endian) before and
// after; reals are 64-bit, integers 32-bit, little-endian; arrays first index fastest.
// After the defined records an addition carries the breach state, the levee flags and the run's totals, marked
// with the bed-model switches it belongs to.
// Reads: "write_flag", "n_tempfile", "tmp_readfile", "tmp_pass", "outtime_tmp0".."outtime_tmp9",
// "dt", "j_mix", "j_qbs", "j_qbqs", "j_bank", "radozuv_erosion", "nm".
#pragma once

#include <string>

#include "core/model.hpp"

namespace rivora::driver {

// Where a resumed run stands: the steps behind it and the start time of its next step.
struct ResumePoint {
    int step;     // -1 when the time needs more steps than a run can count
    double time;  // s
};
// From the stored step s and time step dt_s of a file, read with the time step dt: the time (s - 1) dt_s, the
// steps of dt behind it (the nearest whole number when the quotient lies within a relative 1e-9 of it, that is
// on the step grid of dt; else the whole steps in it) and, on the grid, the time the loop gives the step after
// them, to the bit (else the stored time).
ResumePoint resume_point(int stored_step, double stored_dt, double dt);

// Slot to write next at `time`: one past the last of the slots 0.."n_tempfile" - 1 whose time lies before it.
int next_hot_start_slot(const Conditions& c, double time);

// File written for slot k: "tmp_pass" followed by "tmp0.d" with the digit k, cut to 250 characters.
std::string hot_start_file_name(const std::string& tmp_pass, int slot);

// Writes the state to `path` through a temporary file in the same folder renamed into place, so a killed
// run never leaves a truncated file under the name. A failed write stops the run.
void hot_start_write(const Model& m, const std::string& path);

// When due (time later than the time of slot hs_next), writes slot hs_next and moves on to the next slot;
// writing ends after slot "n_tempfile".
void write_hot_start_when_due(Model& m);

// Restores the state from "tmp_readfile": time and step from the stored step and time step, the arrays of
// the file and of its addition (when it has one), the second time levels, the metrics of the restored nodes
// and the next slot to write. A missing file, another grid size, a file that ends early or holds records of
// other sizes, and an addition written for other switches stop the run.
void hot_start_read(Model& m);

}  // namespace rivora::driver

// Plain-text monitor files in the current folder: the two discharge monitors (levee-breach runs
// with "i_qcal"/"j_qcal" = 1), the two levee-end search logs (always, with a header line) and the
// breach record "breach_record.csv" (levee-breach runs).
// Reads: "i_qcal", "j_qcal", "radozuv_erosion".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "breach/breach_record.hpp"
#include "core/model.hpp"

namespace rivora::driver {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct MonitorFiles {
    FilePtr i_qcal, j_qcal, ts_check_j, ts_check_k, breach_record;  // null when not opened
    Field2D<int32_t> levee_drawn;  // "Bank_cell" of the case file, kept for the breach record
    breach::LeveeBand levee_band;  // formed at the first record or the first step, whichever comes first
    std::vector<breach::LandFace> land_faces;  // the faces of the band's land side, formed with the band
    std::vector<Cell> land_cells;              // its cells, formed with the band

    // Replaces or creates the files that are to exist; a file that cannot be created stops the run. `bank_cell`
    // holds the case file's "Bank_cell" values (before any refresh).
    void open(const Switches& on, const Field2D<int32_t>& bank_cell);
    // One row of the breach record for the state at the start of the current step (an output step).
    void write_breach_record(const Model& m);
    // After the depth iteration of a step: the water onto the land side and off it over the grid edge, added to
    // the model's running totals (`Breach::land_water`); nothing without a breach record.
    void add_land_flow(Model& m);
    // Around the bed part of a step: the water its updates take from the land side, added to the same totals.
    void before_bed(const Model& m);
    void after_bed(Model& m);

private:
    void form_levee_band(const Model& m);
    double land_held_ = 0;  // land-side water before the bed part of the step
};

}  // namespace rivora::driver

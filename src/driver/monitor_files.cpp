// Monitor files: opened at set-up, replaced if present, appended by the routines that compute
// their values, closed when the run ends.
// Reads: "i_qcal", "j_qcal", "radozuv_erosion".
#include "driver/monitor_files.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/append_line.hpp"
#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::driver {

namespace {
// In the current folder; an existing file is replaced.
FilePtr create(const char* name) {
    FilePtr f(std::fopen(name, "w"));
    if (!f) fatal({fmtf::ld(fmt::format("Monitor file {} cannot be created: {}", name, std::strerror(errno)))});
    return f;
}
}  // namespace

void MonitorFiles::open(const Switches& on, const Field2D<int32_t>& bank_cell) {
    if (on.monitor_cross_section) i_qcal = create("i_qcal.d");
    if (on.monitor_row) j_qcal = create("j_qcal.d");
    ts_check_j = create("tsCheck_j.d");
    ts_check_k = create("tsCheck_k.d");
    append_line(ts_check_j.get(), fmtf::ld("   time      i    j        dby_j     drange_j    tansaku_l iplus"),
               "tsCheck_j.d");
    append_line(ts_check_k.get(), fmtf::ld("   time      i    j        dby_k     drange_k    tansaku_l iplus"),
               "tsCheck_k.d");
    if (on.breach_model) {
        breach_record = create("breach_record.csv");
        levee_drawn = bank_cell;
        append_line(breach_record.get(), breach::breach_record_header, "breach_record.csv");
    }
}

void MonitorFiles::form_levee_band(const Model& m) {
    if (!levee_band.lo.empty()) return;
    levee_band = breach::levee_band(m.grid, m.attr, m.flow, levee_drawn);
    // the land side is the one the run fixed at its start (a resumed run: the run it continues)
    if (m.totals.land_dir != 0) levee_band.land_dir = m.totals.land_dir;
    land_faces = breach::land_faces(m.grid, m.attr, levee_band);
    land_cells = breach::land_cells(m.grid, m.attr, levee_band);
}

void MonitorFiles::write_breach_record(const Model& m) {
    if (!breach_record) return;
    // the first record comes before the first step, with the water of the start (or of the hot-start file)
    form_levee_band(m);
    append_line(breach_record.get(), breach::breach_record_row(breach::breach_record(m, levee_band)),
                "breach_record.csv");
}

void MonitorFiles::add_land_flow(Model& m) {
    if (!breach_record) return;
    form_levee_band(m);
    breach::add_land_flow(m.grid, m.flow, m.cond, land_faces, m.breach.land_water);
}

void MonitorFiles::before_bed(const Model& m) {
    if (!breach_record) return;
    form_levee_band(m);
    land_held_ = breach::land_water_held(m.flow, m.met, land_cells);
}

void MonitorFiles::after_bed(Model& m) {
    if (!breach_record) return;
    m.breach.land_water.bed_taken += land_held_ - breach::land_water_held(m.flow, m.met, land_cells);
}

}  // namespace rivora::driver

// The one check and decoding of the model's switches, before set-up: each switch value against its choices,
// the combinations that would leave a model without effect, and the values the chosen models need.
#include "casefile/switches.hpp"

#include <utility>
#include <fmt/format.h>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"
#include "core/periodic.hpp"

namespace rivora::casefile {

namespace {

// The bed update of a step: with bedload alone ("j_qbqs" = 1) the layer update of a graded bed, else the
// ordinary update ("radozuv_erosion" = 0) or the breach update (3) and none for any other value; with the
// suspension ("j_qbqs" = 2) the update with the exchange; none with suspended load alone or no sediment.
BedUpdate bed_update_of(const Conditions& c) {
    if (c.j_qbqs == 2) return BedUpdate::with_suspension;
    if (c.j_qbqs != 1) return BedUpdate::none;
    if (c.j_mix != 0) return BedUpdate::graded_layers;
    if (c.radozuv_erosion == 0) return BedUpdate::ordinary;
    return c.radozuv_erosion == 3 ? BedUpdate::breach : BedUpdate::none;
}

// A hot-start schedule must name slots that exist.
void check_hot_start_schedule(const Conditions& c) {
    if (c.write_flag == 1 && (c.n_tempfile < 0 || c.n_tempfile > 9))
        fatal({fmtf::ld(fmt::format("Calculation condition \"n_tempfile\" = {} is not a hot-start slot: allowed "
                                    "values are 0 to 9 with \"write_flag\" = 1",
                                    c.n_tempfile))});
}

// Eroding banks: the margins count cell columns from the ends, so they cannot be negative; smoothing
// ("j_smooth" = 1 with shifting banks) needs a half-width m of at least 1 with 2 m + 1 < nx, or it would
// never run.
void check_bank(const Conditions& c, int nx) {
    if (c.j_bank == 0) return;
    const std::pair<const char*, int> margins[] = {{"i_erosion_start", c.i_erosion_start},
                                                   {"i_erosion_end", c.i_erosion_end}};
    for (auto [key, value] : margins)
        if (value < 0)
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" = {} must not be negative: it counts the cell "
                                        "columns from the end of the channel where the banks do not erode",
                                        key, value))});
    if (c.j_bank != 1 || c.j_smooth != 1) return;
    const int largest = (nx - 2) / 2;
    if (largest < 1)
        fatal({fmtf::ld(fmt::format("Smoothing the bank shift (\"j_smooth\" = 1) needs at least 4 cells along the "
                                    "channel; the grid has {}: set \"j_smooth\" to 0",
                                    nx))});
    if (c.i_smooth < 1 || c.i_smooth > largest)
        fatal({fmtf::ld(fmt::format("Calculation condition \"i_smooth\" = {} lies outside 1 to {}: the bank-shift "
                                    "smoothing (\"j_smooth\" = 1) averages over 2 \"i_smooth\" + 1 of the {} cells "
                                    "along the channel",
                                    c.i_smooth, largest, nx))});
}

// Switches that, together, would leave a model without effect or lose its material: a graded bed carries no
// suspended load and has no slope collapse; eroding banks need a bed update to take their material; the breach
// widens only through its own bed update (bedload alone on a uniform bed). Each stop names the keys.
void check_combinations(const Conditions& c) {
    if (c.j_qbqs > 3)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_qbqs\" = {} is not a transport mode: allowed values are "
                                    "1 (bedload), 2 (bedload and suspended load), 3 (suspended load over a bed that "
                                    "is not updated); \"j_qbs\" = 0 turns sediment transport off",
                                    c.j_qbqs))});
    if (c.j_mix == 1 && c.j_qbqs != 1)
        fatal({fmtf::ld(fmt::format("A graded bed (\"j_mix\" = 1) moves by bedload alone: with \"j_qbqs\" = {} its bed "
                                    "and mean diameter would never change (no suspended load is computed on a graded "
                                    "bed); set \"j_qbqs\" to 1 or \"j_mix\" to 0",
                                    c.j_qbqs))});
    if (c.j_mix == 1 && c.j_collaps == 1)
        fatal({fmtf::ld("Slope collapse (\"j_collaps\" = 1) is not computed on a graded bed (\"j_mix\" = 1); set "
                        "\"j_collaps\" to 0")});
    if (c.j_bank != 0 && bed_update_of(c) == BedUpdate::none) {
        const std::string why = c.j_qbqs == 3 ? std::string("with \"j_qbqs\" = 3")
                                              : fmt::format("with \"j_qbqs\" = 1 and \"radozuv_erosion\" = {} (only 0 "
                                                            "and 3 update it)",
                                                            c.radozuv_erosion);
        fatal({fmtf::ld(fmt::format("Bank erosion (\"j_bank\" = {}) needs a bed that moves, but {} the bed is not "
                                    "updated: the banks would give up material that never reaches the bed; set "
                                    "\"j_bank\" to 0 or choose a mode that updates the bed",
                                    c.j_bank, why))});
    }
    if (c.radozuv_erosion == 3 && (c.j_qbqs != 1 || c.j_mix != 0))
        fatal({fmtf::ld(fmt::format("The levee breach (\"radozuv_erosion\" = 3) widens through its own bed update, which "
                                    "runs with bedload alone on a uniform bed (\"j_qbqs\" = 1, \"j_mix\" = 0); with "
                                    "\"j_qbqs\" = {} and \"j_mix\" = {} its levee ends would never erode",
                                    c.j_qbqs, c.j_mix))});
}

// With sediment transport on, the bedload formula must be one of the two, the material keys positive and the
// switches a combination that works.
void check_sediment(const Conditions& c, int nx, const std::string& file) {
    if (!(c.j_qbs == 1 && c.j_qbqs >= 1)) return;
    check_combinations(c);
    if (c.j_bedload != 0 && c.j_bedload != 1)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_bedload\" = {} is not a bedload formula: allowed "
                                    "values are 0 (Meyer-Peter-Mueller form), 1 (Ashida-Michiue form)",
                                    c.j_bedload))});
    const auto positive = [&file](const char* key, double value) {
        if (!(value > 0.0))
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" must be positive for sediment transport "
                                        "(\"j_qbs\" = 1); {} holds {}",
                                        key, file, value))});
    };
    positive("diam", c.diam);
    if (c.diam_flag != 0) positive("diam_t", c.diam_t);
    positive("spec", c.spec);
    positive("msmk", c.msmk);
    positive("tantc", c.tantc);
    if (!(c.slambda >= 0.0 && c.slambda < 1.0))
        fatal({fmtf::ld(fmt::format("Calculation condition \"slambda\" (bed porosity) must lie in [0, 1) for sediment "
                                    "transport; {} holds {}",
                                    file, c.slambda))});
    if (c.j_bank != 0) positive("bheight", c.bheight);  // the bank faces scale with the bank height over it
    check_bank(c, nx);
}

// "j_snu" picks the viscosity of every step: a value outside the three models would run part of one.
void check_eddy_viscosity(const Conditions& c) {
    if (c.j_snu < 0 || c.j_snu > 2)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_snu\" = {} is not an eddy-viscosity model: allowed "
                                    "values are 0 (constant, the molecular viscosity), 1 (zero-equation model), 2 "
                                    "(k-epsilon model)",
                                    c.j_snu))});
}

// The checks that do not depend on sediment transport, in the order the run has always made them.
void check_grid_switches(const Conditions& c, int nx, const std::string& file) {
    if (c.jrep == 1 && nx < periodic::min_columns)
        fatal({fmtf::ld(fmt::format("A periodic channel (\"jrep\" = 1) needs at least {} cells along the channel; "
                                    "the grid of {} has {}",
                                    periodic::min_columns, file, nx))});
    if (c.j_bank < 0 || c.j_bank > 2) fatal({fmtf::ld("Wrong Value of j_bank")});
    if (c.j_mix != 0 && c.j_mix != 1)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_mix\" = {} is not a bed option: allowed values are 0 "
                                    "(uniform sediment), 1 (graded bed)",
                                    c.j_mix))});
    // the outflow column of a graded bed takes its layers from the cell before it
    if (c.j_mix == 1 && nx < 2)
        fatal({fmtf::ld(fmt::format("A graded bed (\"j_mix\" = 1) needs at least 2 cells along the channel; the grid "
                                    "of {} has {}",
                                    file, nx))});
}

Transport transport_of(const Conditions& c) {
    if (c.j_qbs != 1 || c.j_qbqs < 1) return Transport::none;
    if (c.j_qbqs == 1) return Transport::bedload;
    return c.j_qbqs == 2 ? Transport::bedload_and_suspended : Transport::suspended_only;
}

}  // namespace

Switches decode_switches(const Conditions& c, int nx, const std::string& file_name) {
    check_hot_start_schedule(c);
    check_grid_switches(c, nx, file_name);
    check_eddy_viscosity(c);
    check_sediment(c, nx, file_name);
    return switches_of(c);
}

Switches switches_of(const Conditions& c) {
    Switches s;
    s.ends = c.jrep == 0 ? ChannelEnds::inflow_outflow : c.jrep == 1 ? ChannelEnds::periodic : ChannelEnds::neither;
    s.tributary = static_cast<Tributary>(c.j_conf);  // 0..3, checked as it was read
    s.inflow_depth_from_level = c.j_upv == 1;
    s.inflow_slopes_given = c.j_upv_slope != 0;
    s.eddy = static_cast<EddyViscosity>(c.j_snu);
    s.upwind = c.j_cip == 1;
    s.transport = transport_of(c);
    s.bed_update = s.sediment() ? bed_update_of(c) : BedUpdate::none;
    s.bedload_formula = c.j_bedload == 0 ? BedloadFormula::meyer_peter_mueller : BedloadFormula::ashida_michiue;
    s.graded_bed = c.j_mix == 1;
    s.slope_collapse = c.j_collaps == 1 && c.j_mix == 0;
    s.banks = static_cast<BankErosion>(c.j_bank);
    s.smooth_bank_shift = c.j_bank == 1 && c.j_smooth == 1;
    s.breach_model = c.radozuv_erosion == 3;
    s.levee_material = c.diam_flag != 0;
    s.levee_ends_in_percent = c.tsTerget != 0;
    s.monitor_cross_section = c.i_qcal == 1;
    s.monitor_row = c.j_qcal == 1;
    s.write_hot_start = c.write_flag == 1;
    s.read_hot_start = c.read_flag == 1;
    return s;
}

}  // namespace rivora::casefile

// The model's switches, decoded once from the calculation conditions into typed choices (casefile/switches.cpp
// checks and decodes them in one pass before set-up). Routines ask these, never the raw key values: the keys keep
// their case-file names and meanings in Conditions, and the table of what each value means is here once.
#pragma once

namespace rivora {

// "jrep": 0 inflow and outflow boundaries, 1 streamwise periodic channel; any other value runs neither the inflow
// and outflow routines nor the periodic copies.
enum class ChannelEnds { inflow_outflow, periodic, neither };

// "j_conf": 0 none, 1 TYPE-A (the tributary enters at the upstream end beside the main channel), 2 TYPE-B from the
// left bank, 3 TYPE-B from the right bank.
enum class Tributary { none, type_a, from_left, from_right };

// "j_snu": 0 constant (molecular) viscosity, 1 zero-equation model, 2 k-epsilon model.
enum class EddyViscosity { molecular, zero_equation, k_epsilon };

// "j_qbs" and "j_qbqs": no sediment computation ("j_qbs" not 1, or "j_qbqs" < 1), bedload (1), bedload with
// suspended load (2), suspended load over a bed that is not updated (3).
enum class Transport { none, bedload, bedload_and_suspended, suspended_only };

// The bed update of a step, from "j_qbqs", "j_mix" and "radozuv_erosion": the layer update of a graded bed, the
// ordinary update ("radozuv_erosion" = 0), the breach update (3), the update with the suspended-load exchange
// ("j_qbqs" = 2), or none (suspended load alone, another "radozuv_erosion", or no sediment computation).
enum class BedUpdate { none, graded_layers, ordinary, breach, with_suspension };

// "j_bedload": 0 Meyer-Peter-Mueller form, 1 Ashida-Michiue form.
enum class BedloadFormula { meyer_peter_mueller, ashida_michiue };

// "j_bank": 0 fixed banks, 1 eroding banks that shift the grid, 2 eroding banks without the shift.
enum class BankErosion { none, shifting, fixed_grid };

struct Switches {
    ChannelEnds ends = ChannelEnds::inflow_outflow;
    Tributary tributary = Tributary::none;
    bool inflow_depth_from_level = false;  // "j_upv" = 1: inflow depth from the upstream level, else the first cell's
    bool inflow_slopes_given = false;      // "j_upv_slope" not 0: the inflow slopes are "upv_slope", "upv_slope_t"
    EddyViscosity eddy = EddyViscosity::molecular;
    bool upwind = false;        // "j_cip" = 1: first-order upwind advection, else CIP
    Transport transport = Transport::none;
    BedUpdate bed_update = BedUpdate::none;
    BedloadFormula bedload_formula = BedloadFormula::meyer_peter_mueller;
    bool graded_bed = false;      // "j_mix" = 1
    bool slope_collapse = false;  // "j_collaps" = 1 on a uniform bed
    BankErosion banks = BankErosion::none;
    bool smooth_bank_shift = false;  // "j_smooth" = 1 with shifting banks
    bool breach_model = false;       // "radozuv_erosion" = 3: the levee-breach model watches its trigger
    bool levee_material = false;     // "diam_flag" not 0: levee cells carry the levee material
    bool levee_ends_in_percent = false;  // "tsTerget" not 0: the levee-end search ranges are shares of the gap
    bool monitor_cross_section = false;  // "i_qcal" = 1: discharge through u-face line "i_hanran" to i_qcal.d
    bool monitor_row = false;            // "j_qcal" = 1: discharge through v-face line "j_hanran" to j_qcal.d
    bool write_hot_start = false;        // "write_flag" = 1
    bool read_hot_start = false;         // "read_flag" = 1

    bool periodic() const { return ends == ChannelEnds::periodic; }
    bool inflow_outflow() const { return ends == ChannelEnds::inflow_outflow; }
    bool sediment() const { return transport != Transport::none; }
    bool suspended_load() const { return transport == Transport::bedload_and_suspended || suspended_only(); }
    bool suspended_only() const { return transport == Transport::suspended_only; }
    bool bed_updated() const { return bed_update != BedUpdate::none; }
    bool has_tributary() const { return tributary != Tributary::none; }
    bool side_tributary() const { return tributary == Tributary::from_left || tributary == Tributary::from_right; }
    bool eroding_banks() const { return banks != BankErosion::none; }
    bool shifting_banks() const { return banks == BankErosion::shifting; }
    // the wall coordinate, production terms and transported viscosities of the k-epsilon model
    bool k_epsilon() const { return eddy == EddyViscosity::k_epsilon; }
};

}  // namespace rivora

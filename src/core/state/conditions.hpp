// Calculation conditions of a run: every key of the case file's "CalculationConditions", held with its
// type and its case-file meaning (units, datum, 1-based lines), plus the confluence layout in model lines.
// Filled once by casefile/condition_reader.cpp and read-only afterwards. Routines ask the switches through their
// decoded form (core/state/switches.hpp, Model::on), never the integers here; values converted at set-up live
// with their owners (grain sizes in metres and 1/"tantc" in Sediment, internal levels in Bed, the clamped
// bank margins in Sediment, the bed-evolution start in Clock).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rivora {

// Confluence layout in 0-based node lines (the case file's 1-based values minus 1),
// and the direction integers of a TYPE-B tributary.
struct Confluence {
    int m1 = 0, m2 = 0;  // node lines bounding the main channel across the width
    int j1 = 0, j2 = 0;  // node lines bounding the tributary in j (TYPE-B: mouth line, inflow line)
    int i1 = 0, i2 = 0;  // node lines along the channel
    int s = 0, a = 0, b = 0;
};

// One member per key, named as the key (the ten "outtime_tmpN" share one array). Each key's unit, valid
// values and meaning are in casefile/condition_keys.hpp (the user guide's table is checked against it);
// the comments here are the short form.
struct Conditions {
    int i_sec_hour = 0;  // hydrograph time unit: 1 seconds, otherwise hours
    int j_conf = 0;      // tributary: 0 none, 1 TYPE-A, 2 TYPE-B from the left bank, 3 from the right bank
    int j_m1 = 0, j_m2 = 0;  // node lines (1-based, as read) bounding the main channel across the width
    int j_t1 = 0, j_t2 = 0;  // node lines (1-based) bounding the tributary rows across the width
    int i_t1 = 0, i_t2 = 0;  // node lines (1-based) bounding the tributary cells along the channel
    Confluence conf;         // the same lines 0-based, with the direction integers
    int j_upv = 0;           // 1: inflow depth from the uniform-flow table's upstream level
    int j_upv_slope = 0;     // not 0: the two slopes below are the inflow slopes
    double upv_slope = 0, upv_slope_t = 0;  // inflow slope of the main channel, of the tributary
    double diam = 0;         // grain diameter, mm
    double tantc = 0;        // tangent of the angle of repose
    int j_qbqs = 0;          // transport: 1 bedload, 2 with suspended load, 3 suspended load without bed update
    int j_bedload = 0;       // bedload formula: 0 Meyer-Peter-Mueller type, 1 Ashida-Michiue type
    int j_collaps = 0;       // 1: slope collapse
    double tuk = 0;          // output interval, s
    double dt = 0;           // time step, s
    double ster = 0;         // start of bed evolution and breach, s; as read: negative stands for the hydrograph's end
    int j_qbs = 0;           // 1: sediment computation
    double t_out_start = 0;  // time from which results are written, s
    int jrep = 0;            // 1: streamwise periodic channel
    int j_snu = 0;           // eddy viscosity: 0 molecular, 1 zero-equation, 2 k-epsilon
    int j_cip = 0;           // advection: 1 first-order upwind, otherwise CIP
    double snst = 0;         // secondary-flow coefficient
    int j_bank = 0;          // bank erosion: 0 off, 1 with bank shift, 2 without shift
    int i_erosion_start = 0, i_erosion_end = 0;  // cell columns at the two ends where the banks do not erode
    double bheight = 0;      // bank height above the bank-side bed, m
    int j_smooth = 0, i_smooth = 0;  // bank-shift smoothing on when 1; its half-window, cells
    double c_tree = 0;       // vegetation drag factor
    int lmax = 0;            // maximum iterations of the depth solution per step
    double alh = 0;          // under-relaxation factor of the depth solution
    double rho = 0;          // read and kept; nothing scales with it
    double spec = 0;         // submerged specific gravity of the sediment
    double slambda = 0;      // bed porosity
    int write_flag = 0;      // 1: write hot-start files
    int read_flag = 0;       // 1: start from a hot-start file
    int n_tempfile = 0;      // highest hot-start slot used (0..9)
    std::string tmp_readfile;  // hot-start file to read; trailing blanks removed
    std::string tmp_pass;      // prefix of the hot-start files written
    std::array<double, 10> outtime_tmp{};  // hot-start times, s: slots 0.."n_tempfile" sorted by time
    int j_mix = 0;           // 1: graded bed
    double e_d = 0;          // deposited-layer thickness, m
    double e_thick = 0;      // movable-layer thickness, m
    int nm = 0;              // maximum number of deposited layers
    int radozuv_erosion = 0;  // bed update: 0 ordinary, 3 levee-breach model, other values none
    int64_t tsTerget = 0;     // levee-end search: not 0 percentage ranges, 0 fixed ranges
    int64_t tsRate_j = 0, tsRate_k = 0;  // percentage ranges at upstream-side, downstream-side levee ends
    double tsRange_j = 0, tsRange_k = 0;  // fixed ranges at upstream-side, downstream-side levee ends, m
    double msmk = 0;          // static friction coefficient of the bed material
    double eta_kiban = 0;     // non-erodible bed level, case-file elevation
    int64_t diam_flag = 0;    // not 0: levee cells carry the levee material "diam_t"
    double diam_t = 0;        // levee-material grain diameter, mm
    double alphaSta = 0, betaSta = 0;  // levee-end transport coefficient and exponent
    double kekkai_wl = 0;     // breach trigger water level, case-file elevation
    int64_t i_qcal = 0, i_hanran = 0;  // 1: cross-section discharge monitor; its u-face line 0..nx
    int64_t j_qcal = 0, j_hanran = 0;  // 1: row discharge monitor; its v-face line 0..ny
};

}  // namespace rivora

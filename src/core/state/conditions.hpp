// Calculation conditions of a run: every key of the case file's "CalculationConditions", held with its
// type and its case-file meaning (units, datum, 1-based lines), plus the confluence layout in model lines.
// Filled once by casefile/condition_reader.cpp and read-only afterwards: values converted at set-up live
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

struct Conditions {
    int i_sec_hour = 0;
    int j_conf = 0;
    int j_m1 = 0, j_m2 = 0, j_t1 = 0, j_t2 = 0, i_t1 = 0, i_t2 = 0;  // 1-based node lines as read
    Confluence conf;  // the same lines 0-based, with the direction integers
    int j_upv = 0;
    int j_upv_slope = 0;
    double upv_slope = 0, upv_slope_t = 0;
    double diam = 0;  // mm
    double tantc = 0;
    int j_qbqs = 0;
    int j_bedload = 0;
    int j_collaps = 0;
    double tuk = 0;
    double dt = 0;
    double ster = 0;  // as read: a negative value stands for the end of the hydrograph
    int j_qbs = 0;
    double t_out_start = 0;
    int jrep = 0;
    int j_snu = 0;
    int j_cip = 0;
    double snst = 0;
    int j_bank = 0;
    int i_erosion_start = 0, i_erosion_end = 0;
    double bheight = 0;
    int j_smooth = 0, i_smooth = 0;
    double c_tree = 0;
    int lmax = 0;
    double alh = 0;
    double rho = 0;
    double spec = 0;
    double slambda = 0;
    int write_flag = 0;
    int read_flag = 0;
    int n_tempfile = 0;
    std::string tmp_readfile;  // trailing blanks removed
    std::string tmp_pass;
    std::array<double, 10> outtime_tmp{};  // slots 0.."n_tempfile" sorted by time
    int j_mix = 0;
    double e_d = 0;
    double e_thick = 0;
    int nm = 0;
    int radozuv_erosion = 0;  // bed update: 0 ordinary, 3 levee-breach model, other values none
    int64_t tsTerget = 0;     // levee-end search ranges: not 0 percentages ("tsRate_*"), 0 fixed ("tsRange_*")
    int64_t tsRate_j = 0, tsRate_k = 0;
    double tsRange_j = 0, tsRange_k = 0;
    double msmk = 0;
    double eta_kiban = 0;  // non-erodible bed level, case-file elevation
    int64_t diam_flag = 0;
    double diam_t = 0;  // mm
    double alphaSta = 0, betaSta = 0;
    double kekkai_wl = 0;  // breach (kekkai) trigger water level at the designated cell, m
    int64_t i_qcal = 0, i_hanran = 0;  // cross-section discharge monitor on, and its u-face line 0..nx
    int64_t j_qcal = 0, j_hanran = 0;  // row discharge monitor on, and its v-face line 0..ny (hanran: overflow)
};

}  // namespace rivora

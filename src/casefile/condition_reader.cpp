// Calculation conditions: reads every key of "CalculationConditions" in its fixed order.
// Conditional keys are read only when their condition holds (else they stay 0); a missing key
// stops the run naming it. Reads: every key of condition_keys.hpp.
#include "casefile/condition_reader.hpp"

#include <fmt/format.h>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::casefile {

namespace {

class KeyReader {
public:
    KeyReader(CfLayer& cf, const std::string& file) : cf_(cf), file_(file) {}

    void operator()(std::string_view key, int& v) { check(key, cf_read_integer(cf_, key, v)); }
    void operator()(std::string_view key, int64_t& v) { check(key, cf_read_integer64(cf_, key, v)); }
    void operator()(std::string_view key, double& v) { check(key, cf_read_real(cf_, key, v)); }
    void operator()(std::string_view key, std::string& v) {
        check(key, cf_read_string(cf_, key, v));
        if (v.size() > 250) v.resize(250);  // text conditions are kept in 250 characters
    }

private:
    void check(std::string_view key, int status) {
        if (status != 0)
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" is missing from {}", key, file_))});
    }
    CfLayer& cf_;
    const std::string& file_;
};

void check_index(std::string_view key, int64_t value, int limit) {
    if (value < 0 || value > limit)
        fatal({fmtf::ld(fmt::format("Monitor key \"{}\" = {} lies outside the grid: valid range is 0 to {}", key,
                                    value, limit))});
}

void read_confluence(KeyReader& read, Conditions& c, int nx, int ny) {
    static constexpr const char* announcement[] = {"", "Confluence TYPE-A", "Confluence TYPE-B(from left bank)",
                                                   "Confluence TYPE-B(from right bank)"};
    // every routine tells the layouts apart by this value: any other value would be read differently by each
    if (c.j_conf < 0 || c.j_conf > 3)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_conf\" = {} is not a confluence layout: allowed values "
                                    "are 0 (none), 1 (TYPE-A), 2 (TYPE-B from the left bank), 3 (TYPE-B from the "
                                    "right bank)",
                                    c.j_conf))});
    if (c.j_conf >= 1) fmt::print("{}\n", fmtf::ld(announcement[c.j_conf]));
    if (c.j_conf < 1) return;

    Confluence& f = c.conf;
    struct Key { const char* name; int* value; int limit; };
    const Key keys[] = {{"j_m1", &f.m1, ny}, {"j_m2", &f.m2, ny}, {"j_t1", &f.j1, ny},
                        {"j_t2", &f.j2, ny}, {"i_t1", &f.i1, nx}, {"i_t2", &f.i2, nx}};
    for (const auto& k : keys) read(k.name, *k.value);
    for (const auto& k : keys) {
        *k.value -= 1;  // case-file node lines are 1-based
        if (*k.value < 0 || *k.value > k.limit)
            fatal({fmtf::ld(fmt::format("Confluence key \"{}\" = {} lies outside the grid: valid range is 1 to {}",
                                        k.name, *k.value + 1, k.limit + 1))});
    }
    switch (c.j_conf) {
        case 2: f.s = 1, f.a = 1, f.b = 0; break;
        case 3: f.s = -1, f.a = 0, f.b = 1; break;
        default: f.s = 1, f.a = 0, f.b = 0; break;  // TYPE-A
    }
}

}  // namespace

void sort_schedule(std::array<double, 10>& times, int n) {
    n = std::min(n, 9);
    for (int pass = 0; pass < n; ++pass)
        for (int m = 0; m < n; ++m)
            if (times[m] > times[m + 1]) std::swap(times[m], times[m + 1]);
}

Conditions read_conditions(CfLayer& cf, const std::string& file_name, int nx, int ny) {
    Conditions c;
    KeyReader read(cf, file_name);

    read("i_sec_hour", c.i_sec_hour);
    read("j_conf", c.j_conf);
    read_confluence(read, c, nx, ny);
    read("j_upv", c.j_upv);
    read("j_upv_slope", c.j_upv_slope);
    read("upv_slope", c.upv_slope);
    read("upv_slope_t", c.upv_slope_t);
    read("diam", c.diam);
    read("tantc", c.tantc);
    read("j_qbqs", c.j_qbqs);
    read("j_bedload", c.j_bedload);
    read("j_collaps", c.j_collaps);
    read("tuk", c.tuk);
    read("dt", c.dt);
    if (!(c.dt > 0.0))
        fatal({fmtf::ld(fmt::format("Calculation condition \"dt\" must be positive; {} holds {}", file_name, c.dt))});
    read("ster", c.ster);
    read("j_qbs", c.j_qbs);
    read("t_out_start", c.t_out_start);
    read("jrep", c.jrep);
    read("j_snu", c.j_snu);
    read("j_cip", c.j_cip);
    read("snst", c.snst);
    read("j_bank", c.j_bank);
    read("i_erosion_start", c.i_erosion_start);
    read("i_erosion_end", c.i_erosion_end);
    read("bheight", c.bheight);
    read("j_smooth", c.j_smooth);
    read("i_smooth", c.i_smooth);
    read("c_tree", c.c_tree);
    read("lmax", c.lmax);
    read("alh", c.alh);
    read("rho", c.rho);
    read("spec", c.spec);
    read("slambda", c.slambda);
    c.porosity_factor = 1.0 / (1.0 - c.slambda);
    read("write_flag", c.write_flag);
    read("read_flag", c.read_flag);
    read("n_tempfile", c.n_tempfile);
    read("tmp_readfile", c.tmp_readfile);
    read("tmp_pass", c.tmp_pass);
    for (int k = 0; k < 10; ++k) read(fmt::format("outtime_tmp{}", k), c.outtime_tmp[k]);
    sort_schedule(c.outtime_tmp, c.n_tempfile);
    read("j_mix", c.j_mix);
    read("e_d", c.e_d);
    read("e_thick", c.e_thick);
    read("nm", c.nm);
    read("radozuv_erosion", c.radozuv_erosion);
    read("tsTerget", c.tsTerget);
    if (c.tsTerget != 0) {
        read("tsRate_j", c.tsRate_j);
        read("tsRate_k", c.tsRate_k);
        if (c.tsRate_j < 0 || c.tsRate_k < 0)
            fatal({fmtf::ld("The rate of friction velocity should be larger than 0!!")});
    } else {
        read("tsRange_j", c.tsRange_j);
        read("tsRange_k", c.tsRange_k);
        if (c.tsRange_j < 0 || c.tsRange_k < 0)
            fatal({fmtf::ld("The distance of friction velocity should be larger than 0!!")});
    }
    read("msmk", c.msmk);
    read("eta_kiban", c.eta_kiban);
    read("diam_flag", c.diam_flag);
    read("diam_t", c.diam_t);
    if (c.radozuv_erosion >= 1) {
        read("alphaSta", c.alphaSta);
        read("betaSta", c.betaSta);
    }
    if (c.radozuv_erosion == 3) {
        read("kekkai_wl", c.kekkai_wl);
        read("i_qcal", c.i_qcal);
        if (c.i_qcal == 1) {
            read("i_hanran", c.i_hanran);
            check_index("i_hanran", c.i_hanran, nx);  // a u-face line 0..nx
        }
        read("j_qcal", c.j_qcal);
        if (c.j_qcal == 1) {
            read("j_hanran", c.j_hanran);
            check_index("j_hanran", c.j_hanran, ny);  // a v-face line 0..ny
        }
    }
    return c;
}

}  // namespace rivora::casefile

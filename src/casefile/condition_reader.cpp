// Calculation conditions: reads every key of "CalculationConditions" in the order of the key table, each
// only when its condition holds (else it stays 0), with the checks that follow a key at once; a missing
// key stops the run naming it. Reads: every key of condition_keys.hpp.
#include "casefile/condition_reader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <variant>

#include "casefile/condition_keys.hpp"

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::casefile {

namespace {

// Context of the checks made right after a key is read.
struct ReadContext {
    const std::string& file;
    int nx, ny;
};

void check_index(std::string_view key, int64_t value, int limit) {
    if (value < 0 || value > limit)
        fatal({fmtf::ld(fmt::format("Monitor key \"{}\" = {} lies outside the grid: valid range is 0 to {}", key,
                                    value, limit))});
}

// Every routine tells the layouts apart by "j_conf": any other value would be read differently by each.
void check_layout(const Conditions& c) {
    static constexpr const char* announcement[] = {"", "Confluence TYPE-A", "Confluence TYPE-B(from left bank)",
                                                   "Confluence TYPE-B(from right bank)"};
    if (c.j_conf < 0 || c.j_conf > 3)
        fatal({fmtf::ld(fmt::format("Calculation condition \"j_conf\" = {} is not a confluence layout: allowed values "
                                    "are 0 (none), 1 (TYPE-A), 2 (TYPE-B from the left bank), 3 (TYPE-B from the "
                                    "right bank)",
                                    c.j_conf))});
    if (c.j_conf >= 1) fmt::print("{}\n", fmtf::ld(announcement[c.j_conf]));
}

// Model lines of the confluence: the case file's 1-based node lines minus 1, inside the grid; directions.
void confluence_lines(Conditions& c, const ReadContext& ctx) {
    Confluence& f = c.conf;
    struct Key { const char* name; int read; int* line; int limit; };
    const Key keys[] = {{"j_m1", c.j_m1, &f.m1, ctx.ny}, {"j_m2", c.j_m2, &f.m2, ctx.ny},
                        {"j_t1", c.j_t1, &f.j1, ctx.ny}, {"j_t2", c.j_t2, &f.j2, ctx.ny},
                        {"i_t1", c.i_t1, &f.i1, ctx.nx}, {"i_t2", c.i_t2, &f.i2, ctx.nx}};
    for (const auto& k : keys) {
        *k.line = k.read - 1;
        if (*k.line < 0 || *k.line > k.limit)
            fatal({fmtf::ld(fmt::format("Confluence key \"{}\" = {} lies outside the grid: valid range is 1 to {}",
                                        k.name, k.read, k.limit + 1))});
    }
    switch (c.j_conf) {
        case 2: f.s = 1, f.a = 1, f.b = 0; break;
        case 3: f.s = -1, f.a = 0, f.b = 1; break;
        default: f.s = 1, f.a = 0, f.b = 0; break;  // TYPE-A
    }
}

// Derivations and checks that follow a key at once.
void after_key(std::string_view key, Conditions& c, const ReadContext& ctx) {
    if (key == "j_conf") {
        check_layout(c);
    } else if (key == "i_t2") {
        confluence_lines(c, ctx);
    } else if (key == "dt" || key == "tuk") {
        const double v = key == "dt" ? c.dt : c.tuk;
        if (!(v > 0.0) || !std::isfinite(v))
            fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" must be positive; {} holds {}", key, ctx.file, v))});
    } else if (key == "lmax") {
        if (c.lmax < 1)
            fatal({fmtf::ld(fmt::format("Calculation condition \"lmax\" (iterations of the depth solution) must be at "
                                        "least 1; {} holds {}",
                                        ctx.file, c.lmax))});
    } else if (key == "alh") {
        if (!(c.alh > 0.0 && c.alh <= 1.0))
            fatal({fmtf::ld(fmt::format("Calculation condition \"alh\" (relaxation of the depth solution) must lie in "
                                        "(0, 1]; {} holds {}",
                                        ctx.file, c.alh))});
    } else if (key == "outtime_tmp9") {
        sort_schedule(c.outtime_tmp, c.n_tempfile);
    } else if (key == "tsRate_k") {
        if (c.tsRate_j < 0 || c.tsRate_k < 0) fatal({fmtf::ld("The rate of friction velocity should be larger than 0!!")});
    } else if (key == "tsRange_k") {
        if (c.tsRange_j < 0 || c.tsRange_k < 0)
            fatal({fmtf::ld("The distance of friction velocity should be larger than 0!!")});
    } else if (key == "i_hanran") {
        check_index(key, c.i_hanran, ctx.nx);  // a u-face line 0..nx
    } else if (key == "j_hanran") {
        check_index(key, c.j_hanran, ctx.ny);  // a v-face line 0..ny
    }
}

// Reads one key into its member of c; a missing key stops the run naming it.
void read_key(CfLayer& cf, const ConditionKey& k, Conditions& c, const std::string& file) {
    const int status = std::visit(
        [&](auto member) -> int {
            auto& v = c.*member;
            using V = std::remove_reference_t<decltype(v)>;
            if constexpr (std::is_same_v<V, int>) return cf_read_integer(cf, k.key, v);
            if constexpr (std::is_same_v<V, int64_t>) return cf_read_integer64(cf, k.key, v);
            if constexpr (std::is_same_v<V, double>) return cf_read_real(cf, k.key, v);
            if constexpr (std::is_same_v<V, std::string>) {
                const int st = cf_read_string(cf, k.key, v);
                if (v.size() > 250) v.resize(250);  // text conditions are kept in 250 characters
                return st;
            }
            if constexpr (std::is_same_v<V, std::array<double, 10>>) return cf_read_real(cf, k.key, v[k.element]);
        },
        k.member);
    if (status != 0) fatal({fmtf::ld(fmt::format("Calculation condition \"{}\" is missing from {}", k.key, file))});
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
    const ReadContext ctx{file_name, nx, ny};
    for (const ConditionKey& k : condition_keys) {
        if (!k.when(c)) continue;  // not read: stays 0
        read_key(cf, k, c, file_name);
        after_key(k.key, c, ctx);
    }
    return c;
}

}  // namespace rivora::casefile

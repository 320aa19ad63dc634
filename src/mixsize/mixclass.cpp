// Grain classes of a graded bed: d90 by logarithmic interpolation in the table, class diameters as geometric
// means of their bounds, fractions from the rise of the percentage finer, the mean diameter as their weighted sum.
// Keys: "mixfile", "e_d", "nm".
#include "mixsize/mixclass.hpp"

#include <cmath>
#include <new>
#include <fmt/format.h>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::mixsize {

// Turns the grain-size table into the class data that the layer column and the bedload start from.
// The set-up routine first passes the table and the layer keys through the checks, then allocates
// the class fields, and only then stores the classes. The conversion is a pure function of the
// table and runs twice: once inside the checks, where only its exchange-layer thickness is read,
// and once for the values that are kept. It takes logarithms and square roots of the diameters, so
// the row checks must come before it.
GrainClasses MIXCLASS(const std::vector<double>& d_mm, const std::vector<double>& p) {
    const int nk = static_cast<int>(d_mm.size()) - 1;
    GrainClasses g;
    double d90 = 0.0;
    // A row at exactly 90 % ends one interval and starts the next, and both give its diameter.
    // With 80 % at 1 mm and 100 % at 4 mm the weight is 0.5 and d90 is 2 mm.
    for (int r = 1; r <= nk; ++r)
        if (p[r] >= 90.0 && p[r - 1] <= 90.0 && p[r] > p[r - 1])
            d90 = std::pow(10.0, (90.0 - p[r - 1]) / (p[r] - p[r - 1]) * (std::log10(d_mm[r]) - std::log10(d_mm[r - 1])) +
                                     std::log10(d_mm[r - 1]));
    g.e_m = d90 / 1000.0;

    g.dk.resize(nk);
    g.pk0.resize(nk);
    double sum = 0.0;
    for (int k = 0; k < nk; ++k) {
        g.dk[k] = std::sqrt(d_mm[k + 1] * d_mm[k]) / 1000.0;
        g.pk0[k] = (p[k + 1] - p[k]) / 100.0;
        sum += g.pk0[k];
    }
    // The shares are scaled before they weight the diameter. A table running from 10 to 100 % has
    // sum 0.9, so a class rising by 45 % gets 0.5.
    for (int k = 0; k < nk; ++k) {
        if (sum > 0.0) g.pk0[k] /= sum;
        g.dm0 += g.dk[k] * g.pk0[k];
    }
    return g;
}

void check_mixture(const std::vector<double>& d_mm, const std::vector<double>& p, double e_d, int nm,
                   const std::string& file) {
    const auto stop = [](const std::string& text) { fatal({fmtf::ld(text)}); };
    for (std::size_t r = 0; r < d_mm.size(); ++r) {
        const bool diameter_ok = d_mm[r] > 0.0 && (r == 0 || d_mm[r] > d_mm[r - 1]);
        const bool percent_ok = p[r] >= 0.0 && p[r] <= 100.0 && (r == 0 || p[r] >= p[r - 1]);
        // The tests are written as conditions that must hold, so a NaN fails them too.
        if (!diameter_ok || !percent_ok)
            stop(fmt::format("The grain-size table \"mixfile\" of {} must list increasing diameters (\"Param\", mm, "
                             "above 0) with percentages finer (\"Value\") within 0..100 that never fall; row {} does not",
                             file, r + 1));
    }
    // A one-row table passes the loop above and stops here, since its first and last percentages
    // are the same.
    if (!(p.back() > p.front()))
        stop(fmt::format("The percentages finer of the grain-size table \"mixfile\" of {} do not rise: the table "
                         "holds no sediment",
                         file));
    // A zero thickness marks a missing bracket; the layer update divides by it.
    if (!(MIXCLASS(d_mm, p).e_m > 0.0))
        stop(fmt::format("The grain-size table \"mixfile\" of {} does not bracket 90 % finer: the exchange layer is "
                         "as thick as the diameter at 90 % finer, so the table needs a row at or below 90 % followed "
                         "by a row above it",
                         file));
    if (!(e_d > 0.0))
        stop(fmt::format("Calculation condition \"e_d\" (thickness of one deposited layer) must be positive for a "
                         "graded bed (\"j_mix\" = 1); {} holds {}",
                         file, e_d));
    if (nm < 1)
        stop(fmt::format("Calculation condition \"nm\" (maximum number of deposited layers) must be at least 1 for "
                         "a graded bed (\"j_mix\" = 1); {} holds {}",
                         file, nm));
}

void setup_classes(const Grid& grid, const Conditions& cond, MixSize& mix, const std::string& file) {
    MixSize& x = mix;
    check_mixture(x.mix_param, x.mix_value, cond.e_d, cond.nm, file);
    const int nk = static_cast<int>(x.mix_param.size()) - 1;
    try {
        x.allocate_classes(grid.nx, grid.ny, nk, cond.nm);
    } catch (const std::bad_alloc&) {
        // The product is formed in double because the int product could overflow. With 100 layers,
        // 10 classes and a 998 by 98 grid it is 1.08e8 values, reported as 0.9 GB.
        const double values = (double(cond.nm) + 8.0) * nk * (grid.nx + 2.0) * (grid.ny + 2.0);
        fatal({fmtf::ld(fmt::format("The layer fractions of \"nm\" = {} layers of {} grain classes need {:.1f} GB, more "
                                    "than this machine can give; lower \"nm\" (a cell needs about \"e_thick\" / \"e_d\" "
                                    "layers)",
                                    cond.nm, nk, values * 8.0 / 1e9))});
    }
    GrainClasses g = MIXCLASS(x.mix_param, x.mix_value);
    x.dk = std::move(g.dk);
    x.pk0 = std::move(g.pk0);
    x.e_m = g.e_m;
    x.dm0 = g.dm0;
}

}  // namespace rivora::mixsize

// Thread-count independence of the grid metrics and section statistics: the same model computed
// with one and with two OpenMP threads gives bit-identical fields and scalars.
// Keys: "jrep", "j_mix", "e_thick", "j_conf" and the confluence lines.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "geometry/avgeo.hpp"
#include "geometry/gcoefs.hpp"
#include "support/threads.hpp"
#include "casefile/switches.hpp"

namespace rivora {
namespace {

// A jiggled bend with a sloping, uneven bed and a few obstacles; j_conf selects the averaging routine.
Model computed(int threads, int j_conf) {
    rivora::testing::ThreadCount count(threads);
    Model m;
    test::bend(m, 23, 9, 35.0, 11.0, 1.9);
    test::jiggle(m, 0.15);
    test::set_bed(m, [](double x, double y) { return 4.0 + 0.01 * x - 0.02 * y + 0.1 * std::sin(0.3 * x * y); });
    test::obstacle(m, 5, 2);
    test::obstacle(m, 14, 7);
    m.cond.j_mix = 1;
    m.cond.e_thick = 0.4;
    m.cond.jrep = 1;
    m.cond.j_conf = j_conf;
    m.cond.conf = j_conf == 1 ? Confluence{0, 4, 4, 9, 10, 15} : Confluence{0, 6, 6, 9, 8, 17};
    m.on = casefile::switches_of(m.cond);
    if (j_conf == 0)
        geometry::AVGEO(m);
    else
        geometry::AVGEO_CONF(m);
    geometry::GCOEFS(m);
    return m;
}

TEST(Threads, OneAndTwoThreadsGiveIdenticalResults) {
    for (int j_conf : {0, 1, 2}) {
        SCOPED_TRACE(j_conf);
        Model a = computed(1, j_conf);
        Model b = computed(2, j_conf);
        auto fa = a.met.fields(), fb = b.met.fields();
        for (std::size_t k = 0; k < fa.size(); ++k) EXPECT_EQ(*fa[k], *fb[k]) << "metric field " << k;
        EXPECT_EQ(a.met.alpha, b.met.alpha);
        EXPECT_EQ(a.met.beta, b.met.beta);
        EXPECT_EQ(a.bed.eta, b.bed.eta);
        EXPECT_EQ(a.bed.eta0, b.bed.eta0);
        EXPECT_EQ(a.bed.eta_fix, b.bed.eta_fix);
        EXPECT_EQ(a.mix.eta_dev, b.mix.eta_dev);
        EXPECT_EQ(a.mix.eta_base, b.mix.eta_base);
        const Sections &sa = a.sec, &sb = b.sec;
        for (auto p : {&Sections::zbmin, &Sections::zbmax, &Sections::zbave, &Sections::bsec, &Sections::s_node,
                       &Sections::s_cell, &Sections::zbmin_trib, &Sections::zbmax_trib, &Sections::zbave_trib,
                       &Sections::bsec_trib, &Sections::s_trib_node, &Sections::s_trib_cell})
            EXPECT_EQ(sa.*p, sb.*p);
        EXPECT_EQ(sa.bank_top, sb.bank_top);
        for (auto p : {&Sections::chan_len, &Sections::slope_bed, &Sections::width_mean, &Sections::slope_trib,
                       &Sections::width_mean_trib})
            EXPECT_EQ(sa.*p, sb.*p);
    }
}

}  // namespace
}  // namespace rivora

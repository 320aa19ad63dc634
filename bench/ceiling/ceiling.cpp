// How well this machine itself runs two threads: a fixed amount of perfectly parallel work, split evenly
// over OMP_NUM_THREADS threads, timed. bench/run runs it on 1 and 2 threads next to the solver's runs, so
// the solver's two-thread speed-up can be read against what the host gives a program without any serial
// part, barrier or imbalance.
//
//   ceiling compute   independent powers of a small array per thread (in cache: the cores' arithmetic)
//   ceiling stream    a + b * c into a, over three arrays of 128 MB (memory bandwidth, as a large grid's sweep)
//
// Prints the wall seconds of the timed part.
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double compute() {
    constexpr int rounds = 400'000, n = 256;
    double sink = 0.0;
    const double start = omp_get_wtime();
#pragma omp parallel reduction(+ : sink)
    {
        double a[n], out[n];
        for (int i = 0; i < n; ++i) a[i] = 0.5 + 0.01 * i;
#pragma omp for schedule(static)
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < n; ++i) out[i] = std::pow(a[i], 1.33333);
            sink += out[r % n];
            a[r % n] += 1e-9;  // keeps the work from being hoisted out of the loop
        }
    }
    const double seconds = omp_get_wtime() - start;
    return sink > 0.0 ? seconds : -seconds;
}

double stream() {
    constexpr long n = 16L << 20;
    constexpr int rounds = 60;
    std::vector<double> a(n), b(n), c(n);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) a[i] = 1.0, b[i] = 2.0, c[i] = 3.0;  // pages touched by the threads that use them
    const double start = omp_get_wtime();
    for (int r = 0; r < rounds; ++r) {
#pragma omp parallel for schedule(static)
        for (long i = 0; i < n; ++i) a[i] = 1e-3 * a[i] + b[i] * c[i];
    }
    const double seconds = omp_get_wtime() - start;
    return a[n / 2] > 0.0 ? seconds : -seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "compute") == 0) {
        std::printf("%.4f\n", compute());
    } else if (argc == 2 && std::strcmp(argv[1], "stream") == 0) {
        std::printf("%.4f\n", stream());
    } else {
        std::fprintf(stderr, "usage: ceiling compute|stream\n");
        return 2;
    }
    return 0;
}

#include "core/vector_math.hpp"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

// The cube roots of the C library's vector math (libmvec): eight doubles per call with AVX-512, four with
// AVX2, two with SSE2.
extern "C" {
__m512d _ZGVeN8v_cbrt(__m512d x);
__m256d _ZGVdN4v_cbrt(__m256d x);
__m128d _ZGVbN2v_cbrt(__m128d x);
}

namespace rivora {

namespace {

// x^(e - k/3) = exp(d ln x) for the small d = e - k/3 of third_pow_batch, on a vector V of doubles (I: the
// integers of its lanes). ln x = j ln 2 + 2 atanh(s), s = (m - 1) / (m + 1) for x = 2^j m, m in [1/sqrt 2, sqrt 2):
// the series to s^13 is good to 5e-13, and |d| < 1e-4 makes that 5e-17 of the correction. The exponent j is
// read as a double by the 2^52 trick, so no integer conversion is needed.
template <class V, class I>
[[gnu::always_inline]] inline V third_correction(V x, double d) {
    constexpr double two52 = 4503599627370496.0;
    const I bits = reinterpret_cast<I>(x);
    const V biased = reinterpret_cast<V>((bits >> 52 & 0x7ff) | 0x4330000000000000) - two52;
    V m = reinterpret_cast<V>((bits & 0x000fffffffffffff) | 0x3ff0000000000000);  // in [1, 2)
    const I high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    const V j = biased - 1023.0 + (high ? V{} + 1.0 : V{});
    const V s = (m - 1.0) / (m + 1.0), s2 = s * s;
    const V p = (((((1.0 / 13 * s2 + 1.0 / 11) * s2 + 1.0 / 9) * s2 + 1.0 / 7) * s2 + 1.0 / 5) * s2 + 1.0 / 3) * s2 + 1.0;
    const V t = d * (j * 0.6931471805599453 + 2.0 * s * p);
    return 1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6)));
}

// The power of third_pow_batch for one vector: cube root (times x), times the correction; NaN below 0.
template <class V, class I>
[[gnu::always_inline]] inline V third_pow(V x, V root, bool four_thirds, double d) {
    const V base = four_thirds ? x * root : root;
    const V r = base * third_correction<V, I>(x, d);
    return x < 0.0 ? V{} + std::numeric_limits<double>::quiet_NaN() : r;
}

// n values through vectors of the width of Root (the cube root of one vector); a short tail padded with ones.
template <class Root>
[[gnu::always_inline]] inline void third_pow_lanes(const double* x, double e, double* out, int n) {
    using V = typename Root::V;
    using I = typename Root::I;
    constexpr int w = sizeof(V) / sizeof(double);
    const bool four_thirds = e > 1.0;
    // the exact k/3 that the cube root stands for: in double it would be off by 7e-17, which ln x of 30 turns
    // into 1e-14 of the power
    const auto d = static_cast<double>(static_cast<long double>(e) - (four_thirds ? 4.0L : 1.0L) / 3.0L);
    int k = 0;
    for (; k + w <= n; k += w) {
        V v;
        std::memcpy(&v, x + k, sizeof v);
        const V r = third_pow<V, I>(v, Root::of(v), four_thirds, d);
        std::memcpy(out + k, &r, sizeof r);
    }
    if (k < n) {
        V v = V{} + 1.0;
        for (int t = 0; k + t < n; ++t) v[t] = x[k + t];
        const V r = third_pow<V, I>(v, Root::of(v), four_thirds, d);
        for (int t = 0; k + t < n; ++t) out[k + t] = r[t];
    }
}

// The cube roots of libmvec, one vector width each.
using V8 = double __attribute__((vector_size(64)));
using I8 = int64_t __attribute__((vector_size(64)));
using V4 = double __attribute__((vector_size(32)));
using I4 = int64_t __attribute__((vector_size(32)));
using V2 = double __attribute__((vector_size(16)));
using I2 = int64_t __attribute__((vector_size(16)));
struct Root8 {
    using V = V8;
    using I = I8;
    [[gnu::always_inline]] static V of(V v) { return reinterpret_cast<V>(_ZGVeN8v_cbrt(reinterpret_cast<__m512d>(v))); }
};
struct Root4 {
    using V = V4;
    using I = I4;
    [[gnu::always_inline]] static V of(V v) { return reinterpret_cast<V>(_ZGVdN4v_cbrt(reinterpret_cast<__m256d>(v))); }
};
struct Root2 {
    using V = V2;
    using I = I2;
    [[gnu::always_inline]] static V of(V v) { return reinterpret_cast<V>(_ZGVbN2v_cbrt(reinterpret_cast<__m128d>(v))); }
};

__attribute__((target("avx512f"))) void third_pow_avx512(const double* x, double e, double* out, int n) {
    third_pow_lanes<Root8>(x, e, out, n);
}
__attribute__((target("avx2"))) void third_pow_avx2(const double* x, double e, double* out, int n) {
    third_pow_lanes<Root4>(x, e, out, n);
}
void third_pow_sse2(const double* x, double e, double* out, int n) { third_pow_lanes<Root2>(x, e, out, n); }

// The variant for the machine's widest vectors.
using BatchFn = void (*)(const double*, double, double*, int);
const BatchFn third_pow_variant = __builtin_cpu_supports("avx512f") ? third_pow_avx512
                                  : __builtin_cpu_supports("avx2")  ? third_pow_avx2
                                                                    : third_pow_sse2;

}  // namespace

void third_pow_batch(const double* x, double e, double* out, int n) { third_pow_variant(x, e, out, n); }

}  // namespace rivora

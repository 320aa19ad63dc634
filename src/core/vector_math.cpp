#include "core/vector_math.hpp"

#include <immintrin.h>

// The C library's vector math (libmvec): four doubles per call with AVX2, two with SSE2.
extern "C" {
__m512d _ZGVeN8vv_pow(__m512d x, __m512d y);
__m256d _ZGVdN4vv_pow(__m256d x, __m256d y);
__m128d _ZGVbN2vv_pow(__m128d x, __m128d y);
}

namespace rivora {

namespace {

__attribute__((target("avx512f"))) void pow_avx512(const double* x, double e, double* out, int n) {
    const __m512d ev = _mm512_set1_pd(e);
    int k = 0;
    for (; k + 8 <= n; k += 8) _mm512_storeu_pd(out + k, _ZGVeN8vv_pow(_mm512_loadu_pd(x + k), ev));
    if (k < n) {
        alignas(64) double in[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, res[8];
        for (int t = 0; k + t < n; ++t) in[t] = x[k + t];
        _mm512_store_pd(res, _ZGVeN8vv_pow(_mm512_load_pd(in), ev));
        for (int t = 0; k + t < n; ++t) out[k + t] = res[t];
    }
}

__attribute__((target("avx2"))) void pow_avx2(const double* x, double e, double* out, int n) {
    const __m256d ev = _mm256_set1_pd(e);
    int k = 0;
    for (; k + 4 <= n; k += 4) _mm256_storeu_pd(out + k, _ZGVdN4vv_pow(_mm256_loadu_pd(x + k), ev));
    if (k < n) {
        alignas(32) double in[4] = {1.0, 1.0, 1.0, 1.0}, res[4];
        for (int t = 0; k + t < n; ++t) in[t] = x[k + t];
        _mm256_store_pd(res, _ZGVdN4vv_pow(_mm256_load_pd(in), ev));
        for (int t = 0; k + t < n; ++t) out[k + t] = res[t];
    }
}

void pow_sse2(const double* x, double e, double* out, int n) {
    const __m128d ev = _mm_set1_pd(e);
    int k = 0;
    for (; k + 2 <= n; k += 2) _mm_storeu_pd(out + k, _ZGVbN2vv_pow(_mm_loadu_pd(x + k), ev));
    if (k < n) out[k] = _mm_cvtsd_f64(_ZGVbN2vv_pow(_mm_set_pd(1.0, x[k]), ev));
}

const bool has_avx512 = __builtin_cpu_supports("avx512f");
const bool has_avx2 = __builtin_cpu_supports("avx2");

}  // namespace

void pow_batch(const double* x, double e, double* out, int n) {
    if (has_avx512)
        pow_avx512(x, e, out, n);
    else if (has_avx2)
        pow_avx2(x, e, out, n);
    else
        pow_sse2(x, e, out, n);
}

}  // namespace rivora

// Powers of many values at once, through the vector variants of the C library's math routines: the
// friction term needs a depth power at every face in every depth iteration.
#pragma once

namespace rivora {

// out[k] = x[k]^e for k < n. Every value goes through the same vector routine (a short tail is padded), so
// a value's result does not depend on its position in the batch. Within a few units in the last place of
// std::pow.
void pow_batch(const double* x, double e, double* out, int n);

// out[k] = x[k]^e for k < n and an exponent e within 1e-4 of 1/3 or 4/3 (the friction exponents, thirds
// rounded to single precision): the cube root (times x for 4/3) times x^(e - k/3) from a short series, which
// needs ln x only to 1e-12. About three times as fast as pow_batch and within a few units in the last place of
// std::pow for positive x; 0 at 0, infinity at infinity, NaN for NaN and for x < 0. Like pow_batch, a value's
// result does not depend on its position in the batch.
void third_pow_batch(const double* x, double e, double* out, int n);

}  // namespace rivora

// Powers of many values at once, through the vector cube roots of the C library's math routines: the
// friction term needs a depth power at every face in every depth iteration.
#pragma once

namespace rivora {

// out[k] = x[k]^e for k < n and an exponent e within 1e-4 of 1/3 or 4/3 (the friction exponents, thirds
// rounded to single precision): the cube root (times x for 4/3) times x^(e - k/3) from a short series, which
// needs ln x only to 1e-12. About three times as fast as the library's vector power and within a few units in
// the last place of std::pow for positive x; 0 at 0, infinity at infinity, NaN for NaN and for x < 0. Every
// value goes through the same vector routine (a short tail is padded), so its result does not depend on its
// position in the batch.
void third_pow_batch(const double* x, double e, double* out, int n);

}  // namespace rivora

// Powers of many values at once, through the vector variants of the C library's math routines: the
// friction term needs a depth power at every face in every depth iteration.
#pragma once

namespace rivora {

// out[k] = x[k]^e for k < n. Every value goes through the same vector routine (a short tail is padded), so
// a value's result does not depend on its position in the batch. Within a few units in the last place of
// std::pow.
void pow_batch(const double* x, double e, double* out, int n);

}  // namespace rivora

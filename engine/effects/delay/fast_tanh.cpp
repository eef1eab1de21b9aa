#include "engine/effects/delay/fast_tanh.h"

#include <bit>
#include <cstring>

namespace BK {

namespace {

typedef double Double4 __attribute__((vector_size(32)));
typedef int64_t Int64x4 __attribute__((vector_size(32)));

void FastTanhScaledPairs(DoublePair* x, int32_t n, double gain) {
  for (int32_t k = 0; k < n; ++k) x[k] = FastTanh(x[k] * gain);
}

// Two pairs to a vector of four, each lane with FastTanh's operations in their order.
[[gnu::target("avx2")]] void FastTanhScaledWide(DoublePair* x, int32_t n, double gain) {
  using namespace fast_tanh;
  int32_t k = 0;
  for (; k + 2 <= n; k += 2) {
    Double4 v;
    std::memcpy(&v, x + k, sizeof v);
    v = v * gain;
    const Double4 s = v * v;
    const Double4 p = kP0 + s * (kP1 + s * (kP2 + s * (kP3 + s * kP4)));
    const Double4 q = 1.0 + s * (kQ1 + s * (kQ2 + s * (kQ3 + s * kQ4)));
    const Double4 y = v * p / q;
    // At and beyond the limit, 1 with the sign of v (a NaN compares false and keeps y). The casts
    // between vector types keep the bits.
    const Int64x4 bits = (Int64x4)v;
    const Double4 one = (Double4)((bits & INT64_MIN) | std::bit_cast<int64_t>(1.0));
    const Double4 magnitude = (Double4)(bits & INT64_MAX);
    const Double4 result = magnitude >= kLimit ? one : y;
    std::memcpy(x + k, &result, sizeof result);
  }
  FastTanhScaledPairs(x + k, n - k, gain);
}

// Found while the program loads, so that the audio thread only reads it.
const bool kAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

void FastTanhScaled(DoublePair* x, int32_t n, double gain) {
  if (kAvx2) {
    FastTanhScaledWide(x, n, gain);
  } else {
    FastTanhScaledPairs(x, n, gain);
  }
}

}  // namespace BK

#pragma once

#include <bit>
#include <cstdint>

namespace fdn {

// Small SIMD lanes for the feedback delay network, written with the vector extension that GCC and
// Clang share. Every operator works lane by lane and gives exactly the IEEE single-precision result
// of the same scalar operation, so code on lanes produces the same bits as the scalar code it
// stands for; the compiler only saves the instructions.

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

inline Float4 Broadcast(float x) { return Float4{x, x, x, x}; }

// Lanes picked from v (0..3) or from v and w (0..7).
template <int a, int b, int c, int d>
inline Float4 Shuffle(Float4 v) {
  return __builtin_shufflevector(v, v, a, b, c, d);
}
template <int a, int b, int c, int d>
inline Float4 Shuffle(Float4 v, Float4 w) {
  return __builtin_shufflevector(v, w, a, b, c, d);
}

// Flips the sign of the lanes marked 1. Only the sign bit changes, so u + FlipSigns(v) is exactly
// u - v in the flipped lanes (IEEE subtraction is addition of the negated operand), whatever the
// rounding, flush-to-zero or denormals-are-zero modes.
template <int a, int b, int c, int d>
inline Float4 FlipSigns(Float4 v) {
  constexpr int32_t kSign = INT32_MIN;
  const Int4 mask = {a ? kSign : 0, b ? kSign : 0, c ? kSign : 0, d ? kSign : 0};
  return std::bit_cast<Float4>(std::bit_cast<Int4>(v) ^ mask);
}

// Eight lanes, one per channel of the network, as two halves.
struct Float8 {
  Float4 lo;  // channels 0..3
  Float4 hi;  // channels 4..7

  static Float8 Load(const float* p) { return {Float4{p[0], p[1], p[2], p[3]}, Float4{p[4], p[5], p[6], p[7]}}; }
  void store(float* p) const {
    for (int k = 0; k < 4; ++k) {
      p[k] = lo[k];
      p[k + 4] = hi[k];
    }
  }

  friend Float8 operator+(Float8 u, Float8 v) { return {u.lo + v.lo, u.hi + v.hi}; }
  friend Float8 operator-(Float8 u, Float8 v) { return {u.lo - v.lo, u.hi - v.hi}; }
  friend Float8 operator*(Float8 u, Float8 v) { return {u.lo * v.lo, u.hi * v.hi}; }
  friend Float8 operator*(Float8 u, float s) { return {u.lo * s, u.hi * s}; }
  friend Float8 operator-(Float8 u, float s) { return {u.lo - s, u.hi - s}; }
};

// Unnormalised 8x8 Hadamard transform in Sylvester order (entry (k, j) = (-1)^popcount(k & j)), as
// three butterfly stages over neighbouring pairs, pairs two apart and halves: each output is the
// same a + b or a - b of the same two values as in the textbook in-place form.
inline Float8 Hadamard8(Float8 v) {
  auto stages12 = [](Float4 u) {
    u = Shuffle<0, 0, 2, 2>(u) + FlipSigns<0, 1, 0, 1>(Shuffle<1, 1, 3, 3>(u));     // (0,1), (2,3)
    return Shuffle<0, 1, 0, 1>(u) + FlipSigns<0, 0, 1, 1>(Shuffle<2, 3, 2, 3>(u));  // (0,2), (1,3)
  };
  const Float4 lo = stages12(v.lo), hi = stages12(v.hi);
  return {lo + hi, lo - hi};
}

}  // namespace fdn

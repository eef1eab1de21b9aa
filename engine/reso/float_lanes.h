#pragma once

#include <bit>
#include <cstdint>

namespace reso {

// Four floats side by side, written with the vector extension that GCC and Clang share. Every
// operator works lane by lane and gives exactly the IEEE single-precision result of the same scalar
// operation (a scalar operand is copied into every lane), so code on lanes produces the same bits
// as the scalar code it stands for; the compiler only saves the instructions.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

inline Float4 Broadcast(float x) { return Float4{x, x, x, x}; }

// Swaps rows and columns of the 4 x 4 matrix whose rows are a, b, c and d.
inline void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
  const Float4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);   // a0 b0 a1 b1
  const Float4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);  // a2 b2 a3 b3
  const Float4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);   // c0 d0 c1 d1
  const Float4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);  // c2 d2 c3 d3
  a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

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

}  // namespace reso

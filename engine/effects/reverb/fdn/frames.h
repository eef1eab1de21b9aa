#pragma once

#include <cstdint>

namespace fdn {

// Eight floats side by side, written with the vector extension that GCC and Clang share: eight
// frames of one channel, or the eight channels of one frame. Every operator works lane by lane and
// gives exactly the IEEE single-precision result of the same scalar operation (a scalar operand
// is copied into every lane). On a machine with 256-bit vectors one is a register, otherwise two.
// Values of this type are kept out of function parameters and results passed by value, whose
// calling convention differs between the two.
constexpr int kFrameLanes = 8;
using Frames = float __attribute__((vector_size(kFrameLanes * sizeof(float))));
using FrameInts = int32_t __attribute__((vector_size(kFrameLanes * sizeof(int32_t))));

// Swaps rows and columns of the 8 x 8 matrix whose rows are v[0..7]: afterwards v[k] holds lane k of
// every former row.
inline void Transpose8(Frames* v) {
  Frames t[kFrameLanes], u[kFrameLanes];
#pragma GCC unroll 8
  for (int k = 0; k < kFrameLanes; k += 2) {
    t[k] = __builtin_shufflevector(v[k], v[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[k + 1] = __builtin_shufflevector(v[k], v[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
#pragma GCC unroll 8
  for (int k = 0; k < kFrameLanes; k += 4) {
    u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
#pragma GCC unroll 8
  for (int k = 0; k < 4; ++k) {
    v[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    v[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

}  // namespace fdn

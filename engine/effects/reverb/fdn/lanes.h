#pragma once

#include "engine/reso/float_lanes.h"

namespace fdn {

// The network runs its eight channels on the engine's four-lane floats.
using reso::Broadcast;
using reso::FlipSigns;
using reso::Float4;
using reso::Int4;
using reso::Shuffle;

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

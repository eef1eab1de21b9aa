#pragma once

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "engine/effects/delay/double_pair.h"

namespace BK {

// Vectors of doubles for the delay's passes over a chunk of frames: DoublePair (SSE2, one frame of
// two channels) in the baseline build, DoubleQuad (AVX2, two such frames) in the wide build (see
// engine/base/vector_width.h). The helpers below are written once for both widths; each lane gives
// the bits of the scalar operation on it. A DoubleQuad only ever passes a function boundary by
// reference, and only into functions inlined always.
typedef double DoubleQuad __attribute__((vector_size(32)));

template <typename V>
struct LaneMaskOf {
  typedef int64_t type __attribute__((vector_size(sizeof(V))));
};
// What a comparison of two vectors gives: all bits set in a lane where it holds, none elsewhere.
// `mask ? a : b` takes a where the mask is set, b elsewhere.
template <typename V>
using LaneMask = typename LaneMaskOf<V>::type;

template <typename V>
inline constexpr int32_t kLanes = static_cast<int32_t>(sizeof(V) / sizeof(double));

template <typename V>
[[gnu::always_inline]] inline void LoadLanes(V& v, const double* from) {
  std::memcpy(&v, from, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void StoreLanes(double* to, const V& v) {
  std::memcpy(to, &v, sizeof v);
}

// out = |v| in each lane.
template <typename V>
[[gnu::always_inline]] inline void AbsLanes(const V& v, V& out) {
  out = (V)((LaneMask<V>)v & INT64_MAX);
}

// out = copysign(magnitude, sign) in each lane, for a magnitude whose sign bit is clear.
template <typename V>
[[gnu::always_inline]] inline void CopySignLanes(const V& magnitude, const V& sign, V& out) {
  out = (V)((LaneMask<V>)magnitude | ((LaneMask<V>)sign & INT64_MIN));
}

// Lanes holding a finite value (not infinite, not NaN) set in the mask.
template <typename V>
[[gnu::always_inline]] inline void FiniteLanes(const V& v, LaneMask<V>& mask) {
  V magnitude;
  AbsLanes(v, magnitude);
  mask = magnitude < __builtin_inf();
}

// True where any lane of the mask is set.
[[gnu::always_inline]] inline bool AnyLane(const LaneMask<DoublePair>& mask) {
  return _mm_movemask_pd((__m128d)mask) != 0;
}
[[gnu::always_inline]] inline bool AnyLane(const LaneMask<DoubleQuad>& mask) {
  return AnyLane(LaneMask<DoublePair>(__builtin_shufflevector(mask, mask, 0, 1) | __builtin_shufflevector(mask, mask, 2, 3)));
}

}  // namespace BK

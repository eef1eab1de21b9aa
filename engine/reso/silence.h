#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>

namespace reso {

// Below -140 dB. A stage whose input stays this quiet, and whose output has stayed this quiet for
// longer than its memory reaches back, may skip its work: what it would have added is smaller.
inline constexpr float kSilenceLevel = 1e-7f;

// True when every sample of x[0..n) lies below `level` (a NaN counts as sound).
inline bool IsSilent(const float* x, size_t n, float level = kSilenceLevel) {
  // Or-ed as integers: a reduction the compiler runs side by side.
  uint32_t sound = 0;
  for (size_t i = 0; i < n; ++i) sound |= static_cast<uint32_t>(!(std::fabs(x[i]) < level));
  return sound == 0;
}

// The bits of x[0..n) or-ed together: 0 when every sample is +0 exactly, 0 but the sign bit when
// every sample is zero of either sign. A reduction the compiler runs side by side.
inline uint32_t OrOfBits(const float* x, size_t n) {
  uint32_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= std::bit_cast<uint32_t>(x[i]);
  return bits;
}
inline constexpr uint32_t kBitsButSign = 0x7fffffffu;

// True when every sample of x[0..n) is exactly zero (either sign).
inline bool IsZero(const float* x, size_t n) { return (OrOfBits(x, n) & kBitsButSign) == 0; }

// True when every sample of x[0..n) is +0 exactly: a product of such a buffer with any finite
// non-negative gain, or its sum with another such buffer, gives the same bits again.
inline bool IsPositiveZero(const float* x, size_t n) { return OrOfBits(x, n) == 0; }

// Whether stages may rest (on unless turned off): tests and comparisons turn it off to hear
// stages that never rest. Read by the audio thread at every decision, written by tests only.
inline std::atomic<bool> gRestingAllowed{true};
inline bool RestingAllowed() { return gRestingAllowed.load(std::memory_order_relaxed); }

}  // namespace reso

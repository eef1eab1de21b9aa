#pragma once

#include <cmath>

// The sample rates the engine runs at: every real device's, from 8 kHz telephony to 768 kHz
// (the highest rate audio interfaces offer). The engine sizes its delay and reverb memory from
// the rate, so anything outside (zero, negative, not finite, absurdly high) is refused rather than
// sized for.
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 768000.0;
inline constexpr double kDefaultSampleRate = 48000.0;

inline bool IsSupportedSampleRate(double rate) {
  return std::isfinite(rate) && rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

#pragma once

namespace BK {

// x limited to lo..hi. NaN gives lo, so no setting computed from a bad value can leave its range.
template <typename T>
constexpr T Clamp(T x, T lo, T hi) {
  if (!(x > lo)) return lo;
  return x > hi ? hi : x;
}

// x limited to 0..1, NaN giving 0.
template <typename T>
constexpr T Clamp01(T x) {
  return Clamp(x, T{0}, T{1});
}

}  // namespace BK

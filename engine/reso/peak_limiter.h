#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/reso/float_lanes.h"

namespace reso {

// Soft saturation x (27 + x^2) / (27 + 9 x^2): unity slope at 0, reaches 1 at x = 3.
// T is a float or lanes of floats (each lane getting exactly the float result).
template <typename T>
inline T SoftLimit(T x) {
  return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

// Stereo peak limiter: a peak follower with a fast attack (0.05 per sample) and a very slow release
// (0.00002 per sample) on max(|l|, |r|, |r - l|), a gain of 1 / peak above unity, then a soft clip.
class PeakLimiter {
 public:
  void Init() { peak_ = 0.5f; }

  // left and right are separate buffers.
  void Process(float* left, float* right, int n, float pre_gain) {
    // The peak follower is the only recurrence: it runs first over a block, keeping each sample's
    // peak, and the gains and soft clips (with their divisions) then run over the block four
    // samples at a time on lanes.
    constexpr int kBlock = 32;
    float peaks[kBlock];
    float peak = peak_;  // a local: stores to left and right cannot force it through memory
    for (int start = 0; start < n; start += kBlock) {
      const int count = std::min(n - start, kBlock);
      float* __restrict l = left + start;
      float* __restrict r = right + start;
      for (int i = 0; i < count; ++i) {
        const float a = l[i] * pre_gain;
        const float b = r[i] * pre_gain;
        const float p = std::max({std::fabs(a), std::fabs(b), std::fabs(b - a)});
        peak += (p > peak ? 0.05f : kRelease) * (p - peak);
        peaks[i] = peak;
      }
      int i = 0;
      for (; i + 4 <= count; i += 4) {
        Float4 peak4, a, b;
        std::memcpy(&peak4, peaks + i, sizeof(Float4));
        std::memcpy(&a, l + i, sizeof(Float4));
        std::memcpy(&b, r + i, sizeof(Float4));
        const Int4 below = peak4 <= 1.0f;
        const Float4 gain = std::bit_cast<Float4>((std::bit_cast<Int4>(Broadcast(1.0f)) & below) |
                                                  (std::bit_cast<Int4>(1.0f / peak4) & ~below));
        a = SoftLimit(0.8f * gain * (a * pre_gain));
        b = SoftLimit(0.8f * gain * (b * pre_gain));
        std::memcpy(l + i, &a, sizeof(Float4));
        std::memcpy(r + i, &b, sizeof(Float4));
      }
      for (; i < count; ++i) {
        const float gain = peaks[i] <= 1.0f ? 1.0f : 1.0f / peaks[i];
        l[i] = SoftLimit(0.8f * gain * (l[i] * pre_gain));
        r[i] = SoftLimit(0.8f * gain * (r[i] * pre_gain));
      }
    }
    peak_ = peak;
  }

  float peak() const { return peak_; }

 private:
  static constexpr float kRelease = 0.00002f;  // per sample, of the way down to the level

  float peak_ = 0.5f;
};

}  // namespace reso

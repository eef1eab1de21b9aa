#pragma once

#include <algorithm>
#include <cmath>

namespace reso {

// Soft saturation x (27 + x^2) / (27 + 9 x^2): unity slope at 0, reaches 1 at x = 3.
inline float SoftLimit(float x) { return x * (27.0f + x * x) / (27.0f + 9.0f * x * x); }

// Stereo peak limiter: a peak follower with a fast attack (0.05 per sample) and a very slow release
// (0.00002 per sample) on max(|l|, |r|, |r - l|), a gain of 1 / peak above unity, then a soft clip.
class PeakLimiter {
 public:
  void Init() { peak_ = 0.5f; }

  void Process(float* left, float* right, int n, float pre_gain) {
    float peak = peak_;  // a local: stores to left and right cannot force it through memory
    for (int i = 0; i < n; ++i) {
      const float l = left[i] * pre_gain;
      const float r = right[i] * pre_gain;
      const float p = std::max({std::fabs(l), std::fabs(r), std::fabs(r - l)});
      peak += (p > peak ? 0.05f : 0.00002f) * (p - peak);
      const float gain = peak <= 1.0f ? 1.0f : 1.0f / peak;
      left[i] = SoftLimit(0.8f * gain * l);
      right[i] = SoftLimit(0.8f * gain * r);
    }
    peak_ = peak;
  }

  float peak() const { return peak_; }

 private:
  float peak_ = 0.5f;
};

}  // namespace reso

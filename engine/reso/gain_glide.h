#pragma once

#include <cmath>

namespace reso {

// A gain that scales an output directly, glided so that a change of its setting ramps the sound
// instead of stepping it (a step in a gain is a click). One-pole per sample,
//   value += coefficient * (target - value),  coefficient = 1 - exp(-1 / (tau * rate)),
// with a time constant tau of 5 ms: a change is 63 % done after 5 ms and 99 % after 23 ms. Close
// to its target the value lands on it exactly, so a settled gain is the setting itself.
//
// Audio thread only: the setting it follows may be written elsewhere, the glide state is not.
class GainGlide {
 public:
  static constexpr float kTimeConstantSeconds = 0.005f;

  // For a sample rate in Hz. The first value after Init is its target, without a glide.
  void Init(float sample_rate) {
    const float samples = kTimeConstantSeconds * sample_rate;
    coefficient_ = samples > 1.0f ? 1.0f - std::exp(-1.0f / samples) : 1.0f;
    snap_ = true;
  }

  // One sample: the gain to apply, moved towards target.
  float Next(float target) {
    if (snap_) {
      snap_ = false;
      value_ = target;
      return value_;
    }
    value_ += coefficient_ * (target - value_);
    if (std::fabs(target - value_) < kSettled) value_ = target;
    return value_;
  }

  // True when Next(target) would return target itself: a settled gain can be applied as a
  // constant.
  bool Settled(float target) const { return !snap_ && value_ == target; }

  float value() const { return value_; }

 private:
  // Closer than this the glide ends: far below any audible step, and it keeps denormal
  // differences out of the loop.
  static constexpr float kSettled = 1e-6f;

  float coefficient_ = 1.0f;
  float value_ = 0.0f;
  bool snap_ = true;
};

}  // namespace reso

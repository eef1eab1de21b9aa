#pragma once

#include <cstdint>

namespace reso {

// Two-segment envelope stepped once per chunk: a linear attack from its start value to 1, then a
// quartic decay to 0 (fast at first, with a long soft tail), then finished. A retrigger restarts
// the attack from the current value, so a repeated note swells instead of clicking; a finished
// envelope restarts from 0. Rates are phase increments per step (1 / number of steps).
class AttackDecayEnvelope {
 public:
  static constexpr int16_t kFinished = 2;

  void Init() {
    rates_[0] = 0.1f;
    rates_[1] = 0.001f;
    segment_ = kFinished;
    start_ = 0.0f;
    value_ = 0.0f;
    phase_ = 0.0f;
  }

  void set_rates(float attack_rate, float decay_rate) {
    rates_[0] = attack_rate;
    rates_[1] = decay_rate;
  }

  // One step; `trigger` restarts the attack. Returns the new value.
  float Process(bool trigger) {
    if (trigger) {
      start_ = segment_ == kFinished ? 0.0f : value_;
      segment_ = 0;
      phase_ = 0.0f;
    } else if (segment_ != kFinished && phase_ >= 1.0f) {
      start_ = kLevels[segment_ + 1];
      ++segment_;
      phase_ = 0.0f;
    }
    if (segment_ == kFinished) {
      value_ = start_;
      return value_;
    }
    float t = phase_;
    if (segment_ == 1) {
      // Quartic decay shape: 1 - (1 - phase)^4.
      const float u = 1.0f - phase_;
      const float u2 = u * u;
      t = 1.0f - u2 * u2;
    }
    value_ = start_ + (kLevels[segment_ + 1] - start_) * t;
    phase_ += rates_[segment_];
    return value_;
  }

  float value() const { return value_; }
  int16_t segment() const { return segment_; }

 private:
  // Levels at the segment boundaries: attack 0 -> 1, decay 1 -> 0.
  static constexpr float kLevels[3] = {0.0f, 1.0f, 0.0f};

  float rates_[2] = {0.1f, 0.001f};
  int16_t segment_ = kFinished;
  float start_ = 0.0f;
  float value_ = 0.0f;
  float phase_ = 0.0f;
};

}  // namespace reso

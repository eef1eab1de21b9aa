#pragma once

#include <numbers>

namespace reso {

// Chamberlin state-variable filter: cheap, tunable per sample, stable for low frequencies only
// (f well below a sixth of the sample rate). Frequency in cycles per sample.
class ChamberlinFilter {
 public:
  void Reset() { lp_ = bp_ = 0.0f; }

  void SetFrequencyAndResonance(float frequency, float resonance) {
    f_ = 2.0f * std::numbers::pi_v<float> * frequency;
    damping_ = 1.0f / resonance;
  }

  // Runs one sample and returns its high-pass output; the other outputs are read with lp() and bp().
  float Process(float x) {
    lp_ += f_ * bp_;
    const float hp = x - damping_ * bp_ - lp_;
    bp_ += f_ * hp;
    return hp;
  }

  float lp() const { return lp_; }
  float bp() const { return bp_; }

 private:
  float f_ = 0.0f;
  float damping_ = 1.0f;
  float lp_ = 0.0f;
  float bp_ = 0.0f;
};

}  // namespace reso

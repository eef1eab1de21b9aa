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
  float Process(float x) { return Step(x, f_, damping_, lp_, bp_); }

  // One step on any type with float arithmetic: a float, or lanes of floats holding several
  // filters side by side, each lane getting exactly the float result.
  template <typename T>
  static T Step(T x, T f, T damping, T& lp, T& bp) {
    lp += f * bp;
    const T hp = x - damping * bp - lp;
    bp += f * hp;
    return hp;
  }

  float lp() const { return lp_; }
  float bp() const { return bp_; }
  float f() const { return f_; }
  float damping() const { return damping_; }
  void set_state(float lp, float bp) {
    lp_ = lp;
    bp_ = bp;
  }

 private:
  float f_ = 0.0f;
  float damping_ = 1.0f;
  float lp_ = 0.0f;
  float bp_ = 0.0f;
};

}  // namespace reso

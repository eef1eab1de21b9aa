#pragma once

#include <numbers>

namespace reso {

// Accuracy of the tan(pi f) approximation used to turn a frequency into the filter's g.
enum class FrequencyApproximation { kOneTerm, kTwoTerm, kSixTerm };

// Polynomial approximations of tan(pi f) for f in cycles per sample (f < 0.5). T is a float, or
// lanes of floats (each lane getting exactly the float result).
template <FrequencyApproximation approximation, typename T>
inline T TanPi(T f) {
  constexpr float kPi = std::numbers::pi_v<float>;
  if constexpr (approximation == FrequencyApproximation::kOneTerm) {
    return f * (kPi + 11.583945f * f * f);
  } else if constexpr (approximation == FrequencyApproximation::kTwoTerm) {
    const T f2 = f * f;
    return f * (kPi + f2 * (10.108047f + 55.787388f * f2));
  } else {
    const T F = f * f;
    return f * (kPi + F * (10.335365f + F * (40.8207f + F * (161.2053f + F * (86.462036f + 2799.8835f * F)))));
  }
}

// Trapezoidal (zero-delay feedback) state-variable filter. g = tan(pi f) sets the corner
// frequency f in cycles per sample, r = 1 / resonance the damping; low-pass and band-pass outputs.
class StateVariableFilter {
 public:
  StateVariableFilter() { Reset(); }

  // Coefficients and state of a filter at f = 0.01, resonance 100 (one-term approximation).
  void Reset() {
    g_ = 0.0314275f;
    r_ = 0.01f;
    h_ = 0.9987f;
    s1_ = s2_ = 0.0f;
  }

  template <FrequencyApproximation approximation>
  void SetFrequencyAndResonance(float f, float resonance) {
    g_ = TanPi<approximation>(f);
    r_ = 1.0f / resonance;
    h_ = 1.0f / (1.0f + r_ * g_ + g_ * g_);
  }

  void SetCoefficients(float g, float r, float h) {
    g_ = g;
    r_ = r;
    h_ = h;
  }

  float ProcessLowPass(float x) {
    float bp, lp;
    Step(x, bp, lp);
    return lp;
  }

  float ProcessBandPass(float x) {
    float bp, lp;
    Step(x, bp, lp);
    return bp;
  }

  // Low-pass of a filter whose r is exactly 1 (resonance 1), for the caller that has checked r():
  // r s1 is s1 itself, so the step leaves out that multiplication and its latency in the filter's
  // recurrence. The result is the same bit for bit (denormals kept, or flushed and treated as 0).
  float ProcessLowPassUnitDamping(float x) {
    const float hp = (x - s1_ - g_ * s1_ - s2_) * h_;
    const float bp = g_ * hp + s1_;
    s1_ = g_ * hp + bp;
    const float lp = g_ * bp + s2_;
    s2_ = g_ * bp + lp;
    return lp;
  }

  // Block versions; in and out may be the same buffer. The state is kept in locals during the
  // loop, so that stores to out cannot force it through memory (out might alias it).
  void ProcessLowPass(const float* in, float* out, int n) {
    float s1 = s1_, s2 = s2_;
    for (int i = 0; i < n; ++i) {
      float bp, lp;
      Step(in[i], s1, s2, bp, lp);
      out[i] = lp;
    }
    s1_ = s1;
    s2_ = s2;
  }
  void ProcessBandPass(const float* in, float* out, int n) {
    float s1 = s1_, s2 = s2_;
    for (int i = 0; i < n; ++i) {
      float bp, lp;
      Step(in[i], s1, s2, bp, lp);
      out[i] = bp;
    }
    s1_ = s1;
    s2_ = s2;
  }

  float g() const { return g_; }
  float r() const { return r_; }
  float h() const { return h_; }
  // Both states below threshold in magnitude: with a silent input the output stays about that
  // small. (With flush-to-zero arithmetic a decaying filter can stall just above the smallest
  // normal float instead of reaching 0.)
  bool settled(float threshold) const {
    return s1_ < threshold && -s1_ < threshold && s2_ < threshold && -s2_ < threshold;
  }

  float s1() const { return s1_; }
  float s2() const { return s2_; }
  void set_state(float s1, float s2) {
    s1_ = s1;
    s2_ = s2;
  }

  // One step of the filter on any type with float arithmetic: a float, or lanes of floats holding
  // several filters side by side, each lane getting exactly the float result. Always inlined and
  // taking its operands by reference, so that the AVX2 build of a loop runs it on vectors of eight
  // without passing one through a call (see engine/base/vector_width.h).
  template <typename T>
  [[gnu::always_inline]] static void Step(const T& x, const T& g, const T& r, const T& h, T& s1, T& s2, T& bp, T& lp) {
    const T hp = (x - r * s1 - g * s1 - s2) * h;
    bp = g * hp + s1;
    s1 = g * hp + bp;
    lp = g * bp + s2;
    s2 = g * bp + lp;
  }

 private:
  void Step(float x, float& bp, float& lp) { Step(x, s1_, s2_, bp, lp); }

  void Step(float x, float& s1, float& s2, float& bp, float& lp) const { Step(x, g_, r_, h_, s1, s2, bp, lp); }

  float g_, r_, h_, s1_, s2_;
};

}  // namespace reso

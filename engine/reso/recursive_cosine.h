#pragma once

namespace reso {

// Cosine oscillator by the two-term recurrence y[n+1] = k y[n] - y[n-1], with k from a cheap
// parabolic approximation of 2 cos(2 pi fr). Outputs a raised cosine in [0, 1]: the first value is
// 1, so it suits windows and envelopes that start at their peak.
class RecursiveCosine {
 public:
  // fr in cycles per step, 0 to 0.5.
  void Init(float fr) {
    float a = fr - 0.25f;
    float sign;
    if (a < 0.0f) {
      a = -a;
      sign = 16.0f;
    } else if (a > 0.5f) {
      a -= 0.5f;
      sign = 16.0f;
    } else {
      sign = -16.0f;
    }
    k_ = sign * a * (1.0f - 2.0f * a);
    start_amplitude_ = k_ * 0.25f;
    Start();
  }

  // Set-up from the recurrence coefficient itself (k = 2 cos(2 pi fr)), for callers that keep
  // exact coefficients rather than frequencies.
  void InitCoefficient(float k) {
    k_ = k;
    start_amplitude_ = k_ * 0.25f;
    Start();
  }

  void Start() {
    y1_ = start_amplitude_;
    y0_ = 0.5f;
  }

  float Next() { return Next(k_, y0_, y1_); }

  // The recurrence on any type with float arithmetic: a float, or lanes of floats holding several
  // oscillators side by side, each lane getting exactly the float result.
  template <typename T>
  static T Next(T k, T& y0, T& y1) {
    const T t = y0;
    y0 = k * y0 - y1;
    y1 = t;
    return t + 0.5f;
  }

  float start_amplitude() const { return start_amplitude_; }

  // The value the last Next() returned, for callers that step the oscillator slower than they
  // read it. Before the first Next() this is start amplitude + 0.5 (about 1 for slow rates).
  float last() const { return y1_ + 0.5f; }

  float k() const { return k_; }

 private:
  float y1_ = 0.0f;
  float y0_ = 0.0f;
  float k_ = 0.0f;
  float start_amplitude_ = 0.0f;
};

}  // namespace reso

#pragma once

namespace reso {

// One-pole, one-zero DC blocker: y[n] = x[n] - x[n-1] + pole * y[n-1]. A pole close to 1 puts the
// corner just above 0 Hz.
class DcBlockFilter {
 public:
  void Init(float pole) {
    pole_ = pole;
    x1_ = y1_ = 0.0f;
  }

  // Clears the state, keeping the pole.
  void Reset() { x1_ = y1_ = 0.0f; }

  float Process(float x) {
    const float y = x - x1_ + pole_ * y1_;
    x1_ = x;
    y1_ = y;
    return y;
  }

  // The state is kept in locals during the loop: stores to buffer (which might alias it) would
  // otherwise force it through memory on every sample.
  void Process(float* buffer, int n) {
    float x1 = x1_, y1 = y1_;
    for (int i = 0; i < n; ++i) {
      const float x = buffer[i];
      const float y = x - x1 + pole_ * y1;
      x1 = x;
      y1 = y;
      buffer[i] = y;
    }
    x1_ = x1;
    y1_ = y1;
  }

 private:
  float pole_ = 0.999f;
  float x1_ = 0.0f;
  float y1_ = 0.0f;
};

}  // namespace reso

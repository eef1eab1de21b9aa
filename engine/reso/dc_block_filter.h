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

  // Two filters over two buffers at once, each exactly as Process(buffer, n): the two recurrences
  // overlap instead of running one after the other.
  static void ProcessPair(DcBlockFilter& a, float* buffer_a, DcBlockFilter& b, float* buffer_b, int n) {
    float ax1 = a.x1_, ay1 = a.y1_, bx1 = b.x1_, by1 = b.y1_;
    const float a_pole = a.pole_, b_pole = b.pole_;
    for (int i = 0; i < n; ++i) {
      const float ax = buffer_a[i];
      const float bx = buffer_b[i];
      ay1 = ax - ax1 + a_pole * ay1;
      by1 = bx - bx1 + b_pole * by1;
      ax1 = ax;
      bx1 = bx;
      buffer_a[i] = ay1;
      buffer_b[i] = by1;
    }
    a.x1_ = ax1;
    a.y1_ = ay1;
    b.x1_ = bx1;
    b.y1_ = by1;
  }

  // The state, for loops that run several filters side by side.
  float pole() const { return pole_; }
  float x1() const { return x1_; }
  float y1() const { return y1_; }
  void set_state(float x1, float y1) {
    x1_ = x1;
    y1_ = y1;
  }

 private:
  float pole_ = 0.999f;
  float x1_ = 0.0f;
  float y1_ = 0.0f;
};

}  // namespace reso

#pragma once

namespace fdn::delay {

// Order-7 Lagrange interpolation: eight taps, weighted by the Lagrange polynomial through the
// nodes 0..7. Evaluated at t = 3 + f (f in [0, 1)) the fraction sits between the two middle taps,
// where the interpolator is most even in its response.
struct InterpolatorLagrange7 {
  static constexpr int kTaps = 8;
  // 1 / prod_{m != j} (j - m) for node j.
  float denominators[kTaps] = {-1.0f / 5040.0f, 1.0f / 720.0f, -1.0f / 240.0f, 1.0f / 144.0f,
                               -1.0f / 144.0f,  1.0f / 240.0f, -1.0f / 720.0f, 1.0f / 5040.0f};

  // Weight of node j at the evaluation points t (one per lane of the vector type V, or a float):
  //   w[j] = prod_{m != j} (t - m) / prod_{m != j} (j - m),
  // formed from the running products before and after node j. Every lane is computed exactly as
  // a float would be.
  template <typename V>
  void weights(const V& t, V* w) const {
    V diff[kTaps];
#pragma GCC unroll 8
    for (int m = 0; m < kTaps; ++m) diff[m] = t - static_cast<float>(m);
    V before = V{} + 1.0f;
#pragma GCC unroll 8
    for (int j = 0; j < kTaps; ++j) {
      w[j] = before;
      before = before * diff[j];
    }
    V after = V{} + 1.0f;
#pragma GCC unroll 8
    for (int j = kTaps - 1; j >= 0; --j) {
      w[j] = w[j] * (after * denominators[j]);
      after = after * diff[j];
    }
  }
};

}  // namespace fdn::delay

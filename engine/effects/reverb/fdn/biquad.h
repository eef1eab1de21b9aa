#pragma once

namespace fdn {

// Second-order IIR section in direct form I:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
// Built as a pass-through (b0 = 1).
struct Biquad {
  float a1 = 0.0f, a2 = 0.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

  float process(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  void clearState() { x1 = x2 = y1 = y2 = 0.0f; }

  void copyCoefficients(const Biquad& other) {
    a1 = other.a1;
    a2 = other.a2;
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
  }
};

}  // namespace fdn

#pragma once

#include <cstdint>

namespace fdn::delay {

// Order-7 Lagrange interpolation: eight taps, weighted by the Lagrange polynomial through the
// nodes 0..7. Evaluated at t = 3 + f (f in [0, 1)) the fraction sits between the two middle taps,
// where the interpolator is most even in its response.
struct InterpolatorLagrange7 {
  static constexpr int kTaps = 8;
  // 1 / prod_{m != j} (j - m) for node j.
  float denominators[kTaps] = {-1.0f / 5040.0f, 1.0f / 720.0f,  -1.0f / 240.0f, 1.0f / 144.0f,
                               -1.0f / 144.0f,  1.0f / 240.0f, -1.0f / 720.0f, 1.0f / 5040.0f};

  // Weight of node j: prod_{m != j} (t - m) / prod_{m != j} (j - m).
  void weights(float t, float* w) const {
    float diff[kTaps];
    for (int m = 0; m < kTaps; ++m) diff[m] = t - static_cast<float>(m);
    float before = 1.0f;
    for (int j = 0; j < kTaps; ++j) {
      w[j] = before;
      before *= diff[j];
    }
    float after = 1.0f;
    for (int j = kTaps - 1; j >= 0; --j) {
      w[j] *= after * denominators[j];
      after *= diff[j];
    }
  }
};

// Fractional read from a power-of-two ring that is written forwards (newest sample at `head`).
template <typename Sample, typename Interpolator>
struct Reader {
  Interpolator interpolator;

  // The value `delay` samples before `head` (delay >= 0), with the interpolator's own latency of
  // three samples added: tap k of the interpolator is the sample int(delay) + k before head.
  Sample read(const Sample* ring, uint32_t mask, uint32_t head, Sample delay) const {
    const int32_t whole = static_cast<int32_t>(delay);
    const Sample fraction = delay - static_cast<Sample>(whole);
    Sample w[Interpolator::kTaps];
    interpolator.weights(fraction + Sample(3), w);
    const uint32_t start = head - static_cast<uint32_t>(whole);
    Sample sum = 0;
    for (int k = 0; k < Interpolator::kTaps; ++k) sum += w[k] * ring[(start - static_cast<uint32_t>(k)) & mask];
    return sum;
  }
};

}  // namespace fdn::delay

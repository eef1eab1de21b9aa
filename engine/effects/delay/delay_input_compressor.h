#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "engine/effects/delay/fast_tanh.h"

namespace BK {

// Stereo-linked peak compressor on the delay input. One envelope follows abs(left) and then
// abs(right) each frame (5 ms attack, 50 ms release); above the threshold the gain bends the
// level down by the ratio. Every sample then passes tanh, which shapes even quiet input and
// keeps what enters the lines within -1..1.
struct InputCompressor {
  double sampleRate = 48000.0;
  double attackCoef = 0.0;
  double releaseCoef = 0.0;
  double envelope = 0.0;
  double threshold = 0.5;
  double ratio = 4.0;

  void Init(double rate) {
    sampleRate = rate;
    attackCoef = std::exp(-1.0 / (0.005 * rate));
    releaseCoef = std::exp(-1.0 / (0.05 * rate));
    envelope = 0.0;
  }

  // Compresses the pair in place.
  void Process(double& left, double& right) {
    const double envelopeLeft = Follow(envelope, left);
    double envelopeRight = Follow(envelopeLeft, right);
    const DoublePair shaped = FastTanh(DoublePair{Gain(envelopeLeft) * left, Gain(envelopeRight) * right});
    left = shaped[0];
    right = shaped[1];
    // A non-finite input would otherwise poison the envelope, and every later frame with it.
    if (!std::isfinite(envelopeRight)) envelopeRight = 0.0;
    envelope = envelopeRight;
  }

  // n frames of silent input as Process takes them, for the envelope alone: zeros leave it on the
  // release, where it falls by the release coefficient twice per frame, bit for bit.
  // Below kRestFloor the envelope is let go: it only ever enters the gain above the threshold, and
  // in the attack it adds less than kRestFloor to the level.
  void Rest(int32_t frames) {
    if (envelope < kRestFloor) envelope = 0.0;
    for (int32_t i = 0; i < frames && envelope != 0.0; ++i) envelope = releaseCoef * (releaseCoef * envelope);
  }
  static constexpr double kRestFloor = 1e-30;

 private:
  double Follow(double current, double x) const {
    const double a = std::fabs(x);
    // Both candidates, then a select by bit mask instead of a branch: attack or release changes
    // from sample to sample with the signal, a mispredicted branch costs more than the whole step,
    // and the comparison stays off the envelope's frame-to-frame dependency chain. The mask and
    // the select stay in the vector unit: a round trip through the integer registers would add
    // its latency to that chain.
    const double attack = attackCoef * current + (1.0 - attackCoef) * a;
    const double release = releaseCoef * current + (1.0 - releaseCoef) * a;
    const __m128d rising = _mm_cmpgt_sd(_mm_set_sd(a), _mm_set_sd(current));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(rising, _mm_set_sd(attack)), _mm_andnot_pd(rising, _mm_set_sd(release))));
  }

  double Gain(double level) const {
    if (level <= threshold) return 1.0;
    return std::pow(level / threshold, 1.0 / ratio) * threshold / std::fmax(1e-10, level);
  }
};

}  // namespace BK

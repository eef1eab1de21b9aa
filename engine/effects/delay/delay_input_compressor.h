#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "engine/effects/delay/double_lanes.h"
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

  // Process over a chunk of frames in two passes: a Follower runs the envelope, the one
  // recurrence, frame by frame; ShapeFrames then runs the gains and the tanh of all frames at once.
  // Together they give Process's bits wherever the envelope stays finite (where Process never
  // resets it): ShapeFrames tells.
  class Follower {
   public:
    // The coefficients in both lanes.
    struct Coefficients {
      DoublePair attack, release, attackRest, releaseRest;
    };

    explicit Follower(const InputCompressor& compressor) : envelope_{compressor.envelope, compressor.envelope} {}

    static Coefficients LaneCoefficients(const InputCompressor& compressor) {
      const double attack = compressor.attackCoef, release = compressor.releaseCoef;
      return Coefficients{DoublePair{attack, attack}, DoublePair{release, release},
                          DoublePair{1.0 - attack, 1.0 - attack}, DoublePair{1.0 - release, 1.0 - release}};
    }

    // The envelope after the left and after the right sample of one frame, as Process follows
    // them (without its reset of a non-finite envelope), with the compressor's LaneCoefficients.
    [[gnu::always_inline]] DoublePair Frame(double left, double right, const Coefficients& c) {
      Follow(left, c);
      const double afterLeft = envelope_[0];
      Follow(right, c);
      return DoublePair{afterLeft, envelope_[0]};
    }

    double Envelope() const { return envelope_[0]; }

   private:
    // InputCompressor::Follow in both lanes of a pair that hold the same value: the select stays
    // in the vector unit with no lane to clear on the envelope's frame-to-frame dependency chain.
    [[gnu::always_inline]] void Follow(double x, const Coefficients& c) {
      DoublePair a;
      AbsLanes(DoublePair{x, x}, a);
      const DoublePair attack = c.attack * envelope_ + c.attackRest * a;
      const DoublePair release = c.release * envelope_ + c.releaseRest * a;
      envelope_ = a > envelope_ ? attack : release;
    }

    DoublePair envelope_;
  };

  // shaped[i]: frame i {left[i], right[i]} as Process leaves it, its levels[i] from a Follower; in
  // vectors of type V (see double_lanes.h), frames two at a time for a DoubleQuad. False where a
  // level is not finite (the frames must then run through Process).
  template <typename V>
  [[gnu::always_inline]] bool ShapeFrames(const double* left, const double* right, const DoublePair* levels, int32_t n,
                                          DoublePair* shaped) const {
    LaneMask<V> finite = ~LaneMask<V>{};
    LaneMask<DoublePair> lastFinite = ~LaneMask<DoublePair>{};
    int32_t i = 0;
    if constexpr (kLanes<V> == 4) {
      for (; i + 2 <= n; i += 2) {
        const DoublePair l = {left[i], left[i + 1]}, r = {right[i], right[i + 1]};
        V x = __builtin_shufflevector(l, r, 0, 2, 1, 3);
        ShapeLanes(x, &levels[i][0], &shaped[i][0], finite);
      }
    }
    for (; i < n; ++i) {
      DoublePair x = {left[i], right[i]};
      ShapeLanes(x, &levels[i][0], &shaped[i][0], lastFinite);
    }
    return !AnyLane(~finite) && !AnyLane(~lastFinite);
  }

  // n frames of zero input as Process takes them, for the envelope alone (zeros shaped stay zeros).
  void Rest(int32_t frames) {
    for (int32_t i = 0; i < frames && envelope != 0.0; ++i) envelope = Follow(Follow(envelope, 0.0), 0.0);
  }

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

  // The samples x shaped at the levels: tanh of x times the gain. A gain of 1 leaves x as it is.
  template <typename V>
  [[gnu::always_inline]] void ShapeLanes(V& x, const double* levels, double* to, LaneMask<V>& finite) const {
    V level;
    LoadLanes(level, levels);
    LaneMask<V> levelFinite;
    FiniteLanes(level, levelFinite);
    finite &= levelFinite;
    if (AnyLane(level > threshold)) {
      V gain;
      for (int32_t lane = 0; lane < kLanes<V>; ++lane) gain[lane] = Gain(level[lane]);
      x = gain * x;
    }
    V shaped;
    FastTanhLanes(x, shaped);
    StoreLanes(to, shaped);
  }

  double Gain(double level) const {
    if (level <= threshold) return 1.0;
    return std::pow(level / threshold, 1.0 / ratio) * threshold / std::fmax(1e-10, level);
  }
};

}  // namespace BK

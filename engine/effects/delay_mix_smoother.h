#pragma once

#include <numbers>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/base/relaxed.h"

namespace BK {

// The dry/wet share of the stereo delay, glided by a one-pole smoother with a 20 ms time constant,
// and the equal-power crossfade it drives:
//   value <- coef * value + (1 - coef) * target,  coef = exp(-1 / (0.02 * rate))
//   out = dry * cos(value * pi / 2) + wet * sin(value * pi / 2)
// so the summed power of uncorrelated dry and wet signals stays constant across the range.
//
// Once the share has settled it stops changing (the one-pole reaches its fixed point within about
// 0.6 s), and the gains of the last frame are reused instead of computing sin and cos again.
//
// `target` is written by parameter changes on any thread (one value, stored whole); `value`,
// `coef` and the cached gains belong to the audio thread (`coef` is set with audio stopped).
struct DelayMixSmoother {
  Relaxed<double> target{0.0};  // the "Delay Mix" share, 0..1
  double value = 0.0;           // the smoothed share
  double coef = 0.0;            // one-pole coefficient

  static constexpr double kTimeConstantSeconds = 0.02;

  // Audio stopped: the coefficient for the rate; starts fully dry with a target of 0.
  void Prepare(double sampleRate) {
    coef = std::exp(-1.0 / (kTimeConstantSeconds * sampleRate));
    target = 0.0;
    value = 0.0;
  }

  // "Delay Mix" in percent; any thread.
  void SetMixPercent(double percent) {
    const double share = percent / 100.0;
    target = share >= 0.0 ? (share <= 1.0 ? share : 1.0) : 0.0;  // NaN gives 0
  }

  // Equal-power gains of the dry and the wet signal.
  struct Gains {
    double dry = 1.0;
    double wet = 0.0;
  };

  // One frame: advances the share and returns it. Falling toward a target of 0, a share below
  // kNegligibleShare (a wet gain below -150 dB) ends at 0 exactly, so that a mix of 0 passes the
  // dry signal unchanged.
  double Advance() {
    const double goal = target.load();
    value = coef * value + (1.0 - coef) * goal;
    if (goal == 0.0 && value < kNegligibleShare) value = 0.0;
    return value;
  }

  // One frame: advances the share and returns its gains, cos and sin of share * pi / 2. A share
  // with the same bits as the last frame's reuses that frame's gains, which are therefore exactly
  // the ones computed afresh.
  Gains AdvanceGains() {
    const uint64_t bits = std::bit_cast<uint64_t>(Advance());
    if (bits != mGainsShareBits) {
      const double theta = value * kHalfPi;
      mGains.dry = std::cos(theta);
      mGains.wet = std::sin(theta);
      mGainsShareBits = bits;
    }
    return mGains;
  }

  // True when AdvanceGains would leave the share as it is and return the last gains again: the
  // share stands at the smoother's fixed point for the current target, where it stays until the
  // target changes.
  bool Steady() const {
    const double goal = target.load();
    double next = coef * value + (1.0 - coef) * goal;
    if (goal == 0.0 && next < kNegligibleShare) next = 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(next);
    return bits == std::bit_cast<uint64_t>(value) && bits == mGainsShareBits;
  }
  // The gains AdvanceGains returned last.
  Gains LastGains() const { return mGains; }

 private:
  static constexpr double kHalfPi = std::numbers::pi / 2.0;
  static constexpr double kNegligibleShare = 2e-8;

  // The share that mGains belong to, as bits; starts as a NaN whose bits no arithmetic produces.
  uint64_t mGainsShareBits = kNoShareBits;
  Gains mGains;

  static constexpr uint64_t kNoShareBits = 0x7ff8dead0000beefull;
};

}  // namespace BK

#pragma once

#include <cmath>

#include "engine/modulation/relaxed.h"

namespace BK {

// The dry/wet share of the stereo delay, glided by a one-pole smoother with a 20 ms time constant,
// and the equal-power crossfade it drives:
//   value <- coef * value + (1 - coef) * target,  coef = exp(-1 / (0.02 * rate))
//   out = dry * cos(value * pi / 2) + wet * sin(value * pi / 2)
// so the summed power of uncorrelated dry and wet signals stays constant across the range.
//
// `target` is written by parameter changes on any thread (one value, stored whole); `value` and
// `coef` belong to the audio thread (`coef` is set with audio stopped).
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

  // One frame: advances the share and returns it.
  double Advance() {
    value = coef * value + (1.0 - coef) * target.load();
    return value;
  }
};

}  // namespace BK

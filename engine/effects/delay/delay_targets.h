#pragma once

#include <cmath>

#include "engine/base/sync_divisions.h"

namespace BK {

// The delay's time settings: tempo (BPM), tempo sync, left/right link and the two times in
// milliseconds ("Delay Time L/R", 1..2000; with sync they select a division instead).
struct DelayTimeSettings {
  float tempo = 120.0f;
  bool sync = false;
  bool link = true;
  double leftMs = 375.0;
  double rightMs = 375.0;
};

// Delay targets in samples, left and right.
struct DelayTargets {
  double left = 1.0;
  double right = 1.0;
};

namespace detail {

// Clamp that sends NaN to the lower bound.
inline double ClampTime(double ms, double low, double high) {
  if (!(ms >= low)) return low;
  return ms > high ? high : ms;
}

// Milliseconds of the division that a "Delay Time" value selects at beatMs per beat. The time's
// position in its 1..2000 ms range picks the division; the arithmetic is single precision.
inline double SyncedMs(double timeMs, float beatMs) {
  const float x = static_cast<float>((timeMs - 1.0) / 1999.0);
  return static_cast<double>(kSyncDivisions[SyncDivisionIndex(x)].beats * beatMs);
}

}  // namespace detail

// Converts the time settings into delay targets at the given sample rate: at least 1 sample, and
// always finite. Synced times are not limited to 2000 ms (at 20 BPM "1/1" is 12 s).
inline DelayTargets ComputeDelayTargets(const DelayTimeSettings& settings, double sampleRate) {
  double msLeft = 0.0;
  double msRight = 0.0;
  if (settings.sync) {
    const float tempo = settings.tempo >= 20.0f ? settings.tempo : 20.0f;
    const float beatMs = 60000.0f / tempo;
    msLeft = detail::SyncedMs(settings.leftMs, beatMs);
    msRight = detail::SyncedMs(settings.rightMs, beatMs);
  } else {
    msLeft = detail::ClampTime(settings.leftMs, 1.0, 2000.0);
    msRight = detail::ClampTime(settings.rightMs, 1.0, 2000.0);
  }
  if (settings.link) msRight = msLeft;
  const auto toSamples = [sampleRate](double ms) {
    const double samples = ms * sampleRate / 1000.0;
    return samples >= 1.0 && std::isfinite(samples) ? samples : 1.0;
  };
  return DelayTargets{toSamples(msLeft), toSamples(msRight)};
}

}  // namespace BK

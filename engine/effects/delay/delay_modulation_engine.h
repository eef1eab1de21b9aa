#pragma once

#include <cmath>
#include <cstdint>

namespace BK {

// Follows the delay time of one line, in samples. Two ways to move to a new time:
// - glide ("Tape"): the read position slides with a 50 ms one-pole, so the pitch bends while the
//   time changes, as on a tape echo whose head moves;
// - crossfade ("Fade"): a change of more than 1 ms reads the old and the new position side by side
//   and crossfades them with equal power over 10 ms; smaller changes jump at once.
// Audio thread only, except Init (set-up, audio stopped).
struct ModulationEngine {
  static constexpr int32_t kGlide = 0;
  static constexpr int32_t kCrossfade = 1;

  int32_t mode = kGlide;
  double sampleRate = 48000.0;
  double targetDelay = 4800.0;   // samples
  double currentDelay = 4800.0;  // samples
  double glideCoef = 0.0;
  int32_t crossfadeLength = 480;  // frames
  bool crossfading = false;
  int32_t crossfadeCounter = 0;
  double fromDelay = 0.0;
  double toDelay = 0.0;
  double crossfadePosition = 1.0;  // 0..1; 1 when no crossfade runs

  void Init(double rate) {
    sampleRate = rate;
    glideCoef = std::exp(-1.0 / (0.05 * rate));           // 50 ms time constant
    crossfadeLength = static_cast<int32_t>(0.01 * rate);  // 10 ms
    Reset();
  }

  // Stands at the target with no crossfade running.
  void Reset() {
    currentDelay = targetDelay;
    crossfading = false;
    crossfadeCounter = 0;
    fromDelay = 0.0;
    toDelay = 0.0;
    crossfadePosition = 1.0;
  }

  // Hands a new target to the follower. In crossfade mode a move of more than 1 ms starts a
  // crossfade (unless one runs, which then keeps its course) and a smaller move jumps at once.
  void SetTarget(double delay) {
    targetDelay = delay;
    if (mode != kCrossfade || crossfading) return;
    if (std::fabs(delay - currentDelay) > sampleRate * 0.001) {
      fromDelay = currentDelay;
      toDelay = delay;
      crossfading = true;
      crossfadeCounter = 0;
      crossfadePosition = 0.0;
    } else {
      currentDelay = delay;
    }
  }

  // Step would leave the follower exactly as it is (standing on its target, or on the glide's
  // fixed point next to it), and so would every later Step until the next SetTarget.
  bool Still() const {
    if (crossfading) return false;
    if (mode == kGlide) return glideCoef * currentDelay + (1.0 - glideCoef) * targetDelay == currentDelay;
    return currentDelay == targetDelay;
  }

  // One frame, before the line is read. A running crossfade always runs to its end, also after a
  // switch to glide mode, so that switching modes never jumps the read position mid-fade; a target
  // that moved meanwhile is then taken as the mode takes it (jump, or glide).
  void Step() {
    if (crossfading) {
      ++crossfadeCounter;
      const double p =
          crossfadeLength > 0 ? static_cast<double>(crossfadeCounter) / static_cast<double>(crossfadeLength) : 1.0;
      if (p >= 1.0) {
        currentDelay = toDelay;
        crossfading = false;
        crossfadePosition = 1.0;
      } else {
        crossfadePosition = p;
      }
    } else if (mode == kGlide) {
      currentDelay = glideCoef * currentDelay + (1.0 - glideCoef) * targetDelay;
    } else {
      currentDelay = targetDelay;
    }
  }
};

}  // namespace BK

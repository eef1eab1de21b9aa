#pragma once

#include <cstdint>

#include "engine/effects/delay/delay_mode_router.h"
#include "engine/base/relaxed.h"

namespace BK {

// The stereo delay of the effects chain: the user's time settings (tempo, sync, link, the two
// times in milliseconds) in front of the ModeRouter that does the work.
//
// The setters below take the "Delay ..." parameter values and convert them as the plug-in maps
// them; each may be called from any thread (parameter changes on the main thread, the host tempo
// and preset changes on the audio thread). The router publishes what they set to the audio thread
// (see ModeRouter). The plug-in sets the delay up with mRouter.init / reset and processes frames
// with mRouter.process.
class BKDelay {
 public:
  BKDelay() = default;

  // Converts the time settings into delay targets and hands them to the router's followers.
  void SyncDelayTargets();

  void SetTempo(float bpm);                   // host tempo: max(bpm, 20); retargets when synced
  void SetSync(bool on);                      // "Delay Sync"
  void SetLinkLR(bool on);                    // "Delay Link L/R": the right time is the left one
  void SetTimeLeftMs(double ms);              // "Delay Time L", clamped to 1..2000
  void SetTimeRightMs(double ms);             // "Delay Time R", clamped to 1..2000
  void SetFeedbackPercent(double percent);    // "Delay Feedback", 0..110 %
  void SetTone(double tone);                  // "Delay Tone", -100 (dark) .. 100 (thin)
  void SetSaturationPercent(double percent);  // "Delay Saturation", 0..100 %
  void SetMode(int32_t mode);                 // "Delay Mode", clamped to 0..3
  void SetLoop(bool on);                      // "Delay Loop"
  void SetTimeModeFade(bool fade);            // "Delay Mod Mode": "Fade" (true) or "Tape"

  // Feedback gain for a "Delay Feedback" value in percent: 1.25 * clamp(f / 1.25, 0, 1)^2 with
  // f = clamp(p / 100, 0, 1.1); a squared taper, 0.098 at 35 % and 0.968 at 110 %.
  static double FeedbackGainForPercent(double percent);

  Relaxed<float> mTempo{120.0f};
  Relaxed<bool> mSync{false};
  Relaxed<bool> mLinkLR{true};
  Relaxed<double> mTimeLeftMs{375.0};
  Relaxed<double> mTimeRightMs{375.0};
  ModeRouter mRouter;
};

}  // namespace BK

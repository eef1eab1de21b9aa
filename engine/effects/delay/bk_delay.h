#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/relaxed.h"
#include "engine/base/rest_gate.h"
#include "engine/effects/delay/delay_mode_router.h"

namespace BK {

// The stereo delay of the effects chain: the user's time settings (tempo, sync, link, the two
// times in milliseconds) in front of the ModeRouter that does the work.
//
// The setters below take the "Delay ..." parameter values and convert them as the plug-in maps
// them; each may be called from any thread (parameter changes on the main thread, the host tempo
// and preset changes on the audio thread). The time settings are kept here, once; a change raises
// a request that the audio thread takes with an acquire exchange at its next frame (or at Prepare
// and Reset), where it computes the four delay targets from them in one go. Every other setting is
// published by the router (see ModeRouter).
//
// Settling and rest. Once the input and the wet output have stayed below -140 dB for a line
// length, the delay reads the lines of its mode through: where they hold only zeros, its filters
// let go of what is left in their states below BK::kStateFloor (resting or not: it is part of the
// sound), and the mode holds exact silence. A delay that holds
// exact silence and takes a block of zero input rests: zeros through zero lines stay zeros at
// every setting, a loop or a feedback above unity included, so the block only moves what follows
// the clock (the followers, the compressor's envelope, a loop fade) through the router's own
// steps, and the wet output is zero, as running it would give. Input that is not zero, or another
// mode, whose lines may hold sound, runs again.
class BKDelay {
 public:
  BKDelay() = default;
  BKDelay(const BKDelay&) = delete;
  BKDelay& operator=(const BKDelay&) = delete;

  // Audio stopped: lines of maxSeconds for the rate (the delay's only allocation), everything else
  // set up for the rate, the settings held applied.
  void Prepare(double sampleRate, double maxSeconds);
  // Audio thread: silence at once (lines, filter states, crossfades, compressor), every follower
  // on its target; no setting changes.
  void Reset();
  // Audio thread: the wet pair for one dry input pair.
  DelayFrame Process(double left, double right);
  // Audio thread: n frames, out[i] as Process(left[i], right[i]) in turn gives it, with the
  // settings and time targets taken at the start of the block. For a block whose wet output is
  // not heard (heard false: the mix weights it by 0) out may instead hold, frame by frame, a value
  // at least as large in magnitude and of the same sign, which spares the saturation's curve.
  void ProcessBlock(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard = true);
  // True while the delay rests (audio thread, or for measurements).
  bool Resting() const { return mGate.resting(); }

  // Asks for the delay targets to be worked out again from the time settings.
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
  void SetFiltersOn(bool on);                 // the channels' tone filters

  // Feedback gain for a "Delay Feedback" value in percent: 1.25 * clamp(f / 1.25, 0, 1)^2 with
  // f = clamp(p / 100, 0, 1.1); a squared taper, 0.098 at 35 % and 0.968 at 110 %.
  static double FeedbackGainForPercent(double percent);

  // The time settings held.
  DelayTimeSettings Times() const;
  // The engine, read-only, for measurements (followers, channels, lines); audio thread or stopped.
  const ModeRouter& Router() const { return mRouter; }

 private:
  // Takes a pending target request and hands the router its new targets (audio thread).
  void ApplyTargetRequest();
  // The lines and filter states of the current mode hold exact silence (every line after Reset).
  bool HoldsSilence() const;
  // On zero input, once quiet for a line length: the mode settles to exact silence where its lines
  // hold only zeros; otherwise the quiet frames count again from nothing.
  void Settle();

  Relaxed<float> mTempo{120.0f};
  Relaxed<bool> mSync{false};
  Relaxed<bool> mLinkLR{true};
  Relaxed<double> mTimeLeftMs{375.0};
  Relaxed<double> mTimeRightMs{375.0};
  std::atomic<bool> mTargetsRequested{false};
  ModeRouter mRouter;

  // Rest state, audio thread. The mode that settled to exact silence and has taken only zeros
  // since, -1 when every line holds silence (after Reset), -2 when none is known to.
  RestGate mGate;
  int32_t mZeroMode = -1;
};

}  // namespace BK

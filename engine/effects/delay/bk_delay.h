#pragma once

#include <atomic>
#include <cstdint>

#include "engine/effects/delay/delay_mode_router.h"
#include "engine/base/relaxed.h"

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
// Rest. The delay takes its input at every setting, but it skips its frames where running them
// would change nothing that can be heard: once its input (both channels) and its wet output have
// stayed below -140 dB for a whole line length (every element of every line was written in that
// time, from silence and echoes below -140 dB), with the loop off and a feedback loop that cannot
// grow, the lines and filter states of the current mode are cleared and the delay rests. At rest
// a block of silent input only moves the followers, the compressor's envelope and a loop fade on
// and gives a silent wet output (silent lines stay silent whatever the settings); the first block
// with input above -140 dB, or another mode, which may find sound in lines the resting mode does
// not use, runs again from the silent lines, as a delay that never rested would run within
// -140 dB. The checks run once per block, on the input and the output the block has anyway.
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
  // Audio thread: n frames of silent input (below -140 dB) for a delay that rests. Where the delay
  // stays at rest through them it moves on as ProcessBlock would, its wet output being silence,
  // and returns true; otherwise it returns false and ProcessBlock must run the frames.
  bool RestThrough(int32_t n);
  // True while the delay rests (audio thread, or for measurements).
  bool Resting() const { return mResting; }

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
  friend struct BKDelayTestAccess;

  // Takes a pending target request and hands the router its new targets (audio thread).
  void ApplyTargetRequest();
  // A resting delay may go on resting through a block whose input is silent.
  bool StaysAtRest() const;
  // After frames that ran: counts the quiet frames at their end (input and output below -140 dB)
  // and rests once a line length of them has passed.
  void NoteQuietFrames(int32_t quietAtEnd, int32_t n);

  Relaxed<float> mTempo{120.0f};
  Relaxed<bool> mSync{false};
  Relaxed<bool> mLinkLR{true};
  Relaxed<double> mTimeLeftMs{375.0};
  Relaxed<double> mTimeRightMs{375.0};
  std::atomic<bool> mTargetsRequested{false};
  ModeRouter mRouter;

  // Rest state, audio thread. The mode whose lines were cleared for the rest, or -1 when every
  // line is silent (after Reset).
  bool mResting = false;
  int32_t mRestMode = -1;
  int64_t mQuietFrames = 0;
  bool mRestAllowed = true;  // tests turn it off for a reference that never rests
};

}  // namespace BK

#pragma once

#include <atomic>
#include <cstdint>

#include "engine/effects/delay/delay_channel.h"
#include "engine/effects/delay/delay_frame.h"
#include "engine/effects/delay/delay_dual_frames.h"
#include "engine/effects/delay/delay_input_compressor.h"
#include "engine/effects/delay/delay_line.h"
#include "engine/effects/delay/delay_modulation_engine.h"
#include "engine/effects/delay/delay_targets.h"
#include "engine/base/relaxed.h"

namespace BK {

// The engine of the stereo delay: four delay lines, three filter-and-gain channels, four
// delay-time followers and an input compressor, wired together by one of four routing modes:
//   0 "Dual":     line 1 for the left input at the left time, line 2 for the right at the right time;
//   1 "PingPong": the mono sum through line 1 (left out) into line 2 (right out), fed back into 1;
//   2 "Single":   the left input through line 1 at the left time, on both outputs;
//   3 "Cascade":  line 1 into line 2 for the left input, line 3 into line 4 for the right.
// Followers 1 and 3 follow the left time, 2 and 4 the right time. All arithmetic is double.
//
// Threads. init and reset run with audio stopped (init only) or on the audio thread (reset after a
// preset change); process runs on the audio thread. The fields below are the audio thread's: while
// audio runs, nothing else writes them. Every setting change instead goes through the setters,
// which may be called from any thread (the main thread for parameter changes, the audio thread for
// the tempo and preset changes). A setter stores its new value into mPublished (single relaxed
// values) and then raises its bit in mPublished.changed with release ordering. At the start of
// each process call (so at the latest at the start of the next block of frames), and at init and
// reset, the audio thread takes all raised bits at once with an acquire exchange and applies
// them: the filter coefficient sets are computed there, each set in one go, from the published
// values; the loop switch starts its ramp there. The delay targets come from the owner (BKDelay)
// on the audio thread through SetTargets. So the audio thread never sees a set half-changed, and nothing it owns is
// written by another thread. A value stored again after the exchange raises its bit again and is applied at the next
// frame. Checking the bits costs one relaxed load per frame.
class ModeRouter {
 public:
  static constexpr int32_t kDual = 0;
  static constexpr int32_t kPingPong = 1;
  static constexpr int32_t kSingle = 2;
  static constexpr int32_t kCascade = 3;

  ModeRouter() = default;
  ModeRouter(const ModeRouter&) = delete;
  ModeRouter& operator=(const ModeRouter&) = delete;

  // Set-up for a sample rate, with audio stopped: lines of int(maxSeconds * rate) + 4 samples
  // (the only allocation of the delay), channels, followers and compressor for the rate.
  void init(double sampleRate, double maxSeconds);
  // Clears the sound (lines, filter states, crossfades, compressor envelope) and puts every
  // follower on its target; no setting changes. The loop ramp is left as it is.
  void reset();

  // Setters, any thread; applied by the audio thread at its next frame.
  void setLPFreq(double hz);              // low-pass corner of all three channels, Hz (negative gives 0)
  void setHPFreq(double hz);              // high-pass corner of all three channels, Hz (negative gives 0)
  void SetLoop(bool on);                  // hold the line contents; fades in or out over 5 ms
  void SetMode(int32_t mode);             // 0..3; any other value gives a silent wet pair
  void SetFeedbackGain(double gain);      // all three channels
  void SetSaturation(double saturation);  // all three channels, 0..1
  void SetFiltersOn(bool on);             // all three channels
  void SetTimeMode(int32_t mode);         // all four followers: 0 glide ("Tape"), 1 crossfade ("Fade")

  // Audio thread (or audio stopped): new targets for the followers, 1 and 3 left, 2 and 4 right.
  void SetTargets(const DelayTargets& targets);

  // One frame: the wet pair for the dry input pair.
  DelayFrame process(double left, double right);
  // n frames: out[i] as process(left[i], right[i]) in turn gives it, with the published settings
  // taken at the start of the block. With heard false out may instead hold a bound of the output
  // (see BKDelay::ProcessBlock).
  void ProcessBlock(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard = true);
  // Applies the published settings without running a frame, as process does first (audio thread).
  void TakeSettings() {
    if (mPublished.changed.load(std::memory_order_relaxed) != 0) ApplyPending();
  }
  // Settling and rest, for an owner that skips the frames where running them would change no bit
  // (see BKDelay). SettleIfSilent: where every line the current mode runs on holds only zeros and
  // its channels' filter states lie below BK::kStateFloor, the states are let go and the
  // mode holds exact silence (true). It reads the lines through: for occasional checks. Rest: n
  // frames of zero input through such a mode, as process runs them: the settings are taken, the
  // followers, the compressor's envelope and a loop fade take their steps, the mode's lines take
  // zeros, the states stay zero, the wet output is 0.
  bool SettleIfSilent();
  void Rest(int32_t n);
  int32_t LineSize() const { return mLine1.size; }

  // One interpolated sample of the line at the follower's delay (at least 2 samples).
  double readDelay(const DelayLine& line, const ModulationEngine& time) const;

  double mSampleRate = 48000.0;
  int32_t mMode = kSingle;
  bool mLoop = false;
  bool mLoopRamp = false;
  int32_t mLoopRampPosition = 0;  // frames
  int32_t mLoopRampLength = 240;  // frames
  DelayLine mLine1;
  DelayLine mLine2;
  DelayChannel mChannel1;
  DelayChannel mChannel2;
  ModulationEngine mTime1;
  ModulationEngine mTime2;
  DelayLine mLine3;
  DelayLine mLine4;
  DelayChannel mChannel3;
  ModulationEngine mTime3;
  ModulationEngine mTime4;
  InputCompressor mCompressor;

 private:
  // Settings waiting for the audio thread; see the class comment.
  struct Published {
    enum : uint32_t {
      kFilters = 1u << 0,
      kChannelGains = 1u << 1,
      kMode = 1u << 2,
      kTimeMode = 1u << 3,
      kLoop = 1u << 4,
      kAll = (1u << 5) - 1,
    };
    Relaxed<double> lowPassHz{20000.0};
    Relaxed<double> highPassHz{20.0};
    Relaxed<double> feedbackGain{0.3};
    Relaxed<double> saturation{0.0};
    Relaxed<bool> filtersOn{false};
    Relaxed<int32_t> mode{kSingle};
    Relaxed<int32_t> timeMode{ModulationEngine::kGlide};
    Relaxed<bool> loop{false};
    std::atomic<uint32_t> changed{0};
  };

  void Publish(uint32_t bits);
  // Applies the published settings whose bits are raised (audio thread, or audio stopped).
  void ApplyPending();
  void ApplySettings(uint32_t bits);

  // The loop factor of this frame: 0 passes input and feedback, 1 recirculates the line unchanged.
  double LoopFactor();
  // Writes v into the line, moved toward the line's own output r by the loop factor.
  static void WriteLine(DelayLine& line, double v, double r, double loopFactor);

  // One line with its follower and channel, as "Single" and each side of "Dual" use them: read,
  // write input plus feedback, return the output stage.
  double RunPath(DelayLine& line, const ModulationEngine& time, DelayChannel& path, double x, double loopFactor);
  // The routing modes, each with the frame's loop factor (one step of the loop fade per frame,
  // whatever the mode).
  double processSingle(double x, double loopFactor);
  DelayFrame processDual(double left, double right, double loopFactor);
  DelayFrame processPingPong(double left, double right, double loopFactor);
  DelayFrame processCascade(double left, double right, double loopFactor);

  // Reads the two lines at their followers' delays, runs the two channels as one pair of lanes
  // and writes each line with its input plus feedback; the two results, bit for bit as RunPath
  // twice. Falls back to the single steps where a pair does not apply.
  DelayFrame RunPathPair(DelayLine& lineA, const ModulationEngine& timeA, DelayChannel& pathA, double xA,
                         DelayLine& lineB, const ModulationEngine& timeB, DelayChannel& pathB, double xB,
                         double loopFactor);
  // The frames of ProcessBlock, at most kChunkFrames of them, in passes for "Dual": all reads
  // (ReadCubicPairRun), then the compressor and the channels (RunDualChunkFrames), then all
  // writes. False, with nothing changed, where that would not give process's bits: another mode,
  // loop or crossfade running, a read reaching the frames written in the chunk, channels not
  // paired.
  static constexpr int32_t kChunkFrames = 64;
  static_assert(kChunkFrames <= DelayLine::kMaxRun && kChunkFrames <= DualChunkFrames::kMaxFrames);
  bool ProcessDualChunk(const double* left, const double* right, DelayFrame* out, int32_t n, bool heard);
  // The frames of such a chunk after its reads, one by one, for the chunks RunDualChunkFrames
  // does not take.
  void DualFramesOneByOne(const DualChunkFrames& frames);
  // Notes which channels share their settings and so can run as a pair (after any change to them).
  void NotePairs();
  // The lines the current mode writes (returns their number) and the channels it runs, the
  // unused ones null.
  int32_t ModeParts(DelayLine* lines[4], DelayChannel* channels[2]);

  Published mPublished;
  bool mChannels12Paired = false;  // channels 1 and 2 ("Dual")
  bool mChannels13Paired = false;  // channels 1 and 3 ("Cascade")
};

}  // namespace BK

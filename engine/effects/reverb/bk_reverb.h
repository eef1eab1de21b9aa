#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/base/relaxed.h"
#include "engine/effects/reverb/misty_reverb.h"
#include "engine/effects/reverb/stormy_reverb.h"
#include "engine/reso/gain_glide.h"
#include "engine/reso/reverb.h"

namespace BK {

// The reverb stage at the end of the effects chain: one of three reverb engines, chosen by
// "Reverb Mode" (0 "Misty", the eight-channel FDN; 1 "Cloudy", the small plate; 2 "Stormy", the
// dense 16-bit reverb with shimmer and freeze), between a stereo pre-delay and a one-pole tone
// filter, mixed with the dry input.
//
//   in -> pre-delay (0..500 ms, glides with a 1000-frame time constant) -> active engine
//      -> tone (one-pole low-pass below the middle, its complement above) -> wet
//   out = in + (wet - in) * mix   (mix glides to "Reverb Mix" with a 5 ms time constant)
//
// The frame keeps the user's settings (size, damping, width, modulation, shimmer, freeze,
// pre-delay, tone) and translates them into the active engine's own settings in ApplyParams, at
// most once every 128 frames. Only the active engine runs; a mode change clears the engine that
// takes over, so it starts from silence, and leaves the one that stops as it was.
//
// Threads. Prepare runs with audio stopped; Process, ApplyParams and ClearSound on the audio
// thread. The setters may be called from any thread while audio runs: each stores one value
// whole and then raises mDirty with release ordering. The audio thread takes the flag with an
// acquire exchange before it reads the settings, so a setting stored while ApplyParams runs
// raises the flag again and is applied at the next check, never lost. Everything derived from
// the settings (engine fields, pre-delay target, tone coefficient) is computed and owned by the
// audio thread, so it never sees a half-changed set. "Reverb Mix" and "Reverb Mode" are read
// directly, at the start of every block.
//
// Memory. "Stormy" and "Cloudy" take turns on one ring of 16-bit words inside the object: only the
// active engine runs, and an engine that takes over clears the ring first, so neither ever reads
// what the other wrote. Prepare sizes the pre-delay lines for the rate (half a second, at most
// kPreDelayLength samples) and the "Misty" engine's rings; nothing else allocates.
class BKReverb {
 public:
  static constexpr int32_t kMisty = 0;
  static constexpr int32_t kCloudy = 1;
  static constexpr int32_t kStormy = 2;

  static constexpr int32_t kEngineWords = 32768;     // 16-bit words per engine memory
  static constexpr int32_t kPreDelayLength = 48000;  // the most samples a pre-delay line holds
  static constexpr int32_t kParamInterval = 128;     // frames between two dirty checks

  BKReverb() = default;
  BKReverb(const BKReverb&) = delete;
  BKReverb& operator=(const BKReverb&) = delete;

  // Audio stopped: sets up all three engines for the rate, sizes and clears the pre-delay lines,
  // clears the tone states, applies the settings held and marks the frame ready. The active mode
  // does not change. Allocates.
  void Prepare(float sampleRate);

  // Audio thread: the held settings into the active engine, the pre-delay target and the tone
  // coefficient.
  void ApplyParams();

  // Audio thread: one frame in place. Passes the frame unchanged until Prepare has run.
  void Process(float& left, float& right);
  // Audio thread: n frames in place, as Process on each in turn, except that "Reverb Mode" and
  // "Reverb Mix" are read once, at the start of the block.
  void ProcessBlock(float* left, float* right, int32_t n);

  // Audio thread: silence at once, keeping every setting, both modes and the pre-delay write
  // position. All three engines, the tone states and the pre-delay lines are cleared; does
  // nothing before Prepare.
  void ClearSound();

  // Settings, from the parameter values; any thread.
  void SetSize(double v);        // "Reverb Size", 0..1
  void SetDamping(double v);     // "Reverb Damping", 0..1
  void SetPreDelayMs(double v);  // "Reverb Pre-Delay", ms, clamped to 0..500
  void SetTone(double v);        // "Reverb Tone", -100 (dark) .. 100 (thin)
  void SetWidth(double v);       // "Reverb Width", 0..1
  void SetModulation(double v);  // "Reverb Modulation", 0..1
  void SetMixPercent(double v);  // "Reverb Mix", 0..100 %; glides from the next frame
  void SetMode(int32_t mode);    // "Reverb Mode", clamped to 0..2; switched at the next frame
  void SetShimmer(double v);     // "Reverb Shimmer", 0..1 with the middle as no shift
  void SetFreeze(bool on);       // "Reverb Freeze"

  // Pitch shift in semitones for a "Reverb Shimmer" value v: no shift in the dead zone around the
  // middle (0.46..0.54), then a smoothstep raised to 1.75 out to -12 at 0 and +12 at 1.
  static float ShimmerSemitones(double v);

  // Read-outs of the held settings and the state derived from them, for the owner and for tests.
  float Mix() const { return mMix; }
  float Shimmer() const { return mShimmer; }  // semitones
  bool IsReady() const { return mReady != 0; }
  float ToneCoefficient() const { return mToneCoef; }  // audio thread
  const Tolvane::StormyReverb& Stormy() const { return mStormy; }
  const Tolvane::MistyReverb& Misty() const { return mMisty; }

 private:
  friend struct BKReverbTestAccess;  // tests that plant a fault in the tone states

  float mSampleRate = 48000.0f;
  uint8_t mReady = 0;              // engines prepared; nothing is processed before
  std::atomic<uint8_t> mDirty{1};  // a setting changed since the last ApplyParams
  int32_t mFrameCounter = 0;       // frames since the last dirty check, 0..127
  Relaxed<float> mSize{0.5f};
  Relaxed<float> mDamping{0.5f};
  Relaxed<float> mWidth{1.0f};
  Relaxed<float> mMix{0.0f};  // wet share 0..1
  Relaxed<float> mPreDelayMs{0.0f};
  Relaxed<float> mTone{0.0f};  // -1..1: negative darkens, positive thins
  Relaxed<float> mModulation{0.35f};
  Relaxed<float> mShimmer{0.0f};  // semitones, -12..12
  Relaxed<uint8_t> mFreeze{0};
  float mPreDelaySamples = 0.0f;   // target pre-delay
  float mPreDelaySmoothed = 0.0f;  // pre-delay in use
  float mToneCoef = 0.0f;          // one-pole coefficient, 0 = off
  bool mToneLowPass = false;       // the tone's side when mToneCoef was computed
  int32_t mActiveMode = kMisty;    // engine that runs
  Relaxed<int32_t> mRequestedMode{kMisty};
  Tolvane::StormyReverb mStormy;
  reso::Reverb mCloudy;
  uint16_t mEngineRing[kEngineWords] = {};  // the memory of "Stormy" or "Cloudy", whichever is active
  Tolvane::MistyReverb mMisty;
  std::vector<float> mPreDelayLeft;  // mPreDelayCapacity samples each, from Prepare
  std::vector<float> mPreDelayRight;
  int32_t mPreDelayWriteIndex = 0;
  int32_t mPreDelayCapacity = kPreDelayLength;  // samples of the lines in use
  float mToneState[2] = {0.0f, 0.0f};           // left, right

  void MarkDirty() { mDirty.store(1, std::memory_order_release); }
  // Takes the dirty flag; true when it was raised.
  bool TakeDirty() { return mDirty.exchange(0, std::memory_order_acquire) != 0; }
  void SwitchMode(int32_t mode);
  void ApplyStormy(float size, float damping, float width, float modulation, float shimmer, bool freeze);
  void ApplyCloudy(float size, float damping, float width, float modulation, bool freeze);
  void ApplyMisty(float size, float damping, float width);
  // n frames (at most kParamInterval, with no settings applied among them) through the stages.
  void ProcessSegment(float* left, float* right, int32_t n, float mixTarget);
  // The pairs through the pre-delay lines (or unchanged while the pre-delay is off).
  void PreDelay(float* left, float* right, int32_t n);
  // The frames of PreDelay from the delay `smoothed`, which glides towards target or stands still.
  template <bool kGliding>
  void PreDelayFrames(float* left, float* right, int32_t n, float smoothed, float target);
  // Each dry pair mixed with its wet pair, which passes the tone filter first (kTone) and is taken
  // as silence where it is not finite; the mix glides or stands at its target.
  static constexpr int kToneOff = 0;
  static constexpr int kToneDark = 1;  // the low-pass
  static constexpr int kToneThin = 2;  // the complement of the low-pass
  template <int kTone, bool kGliding>
  void MixFrames(float* left, float* right, const float* wetLeft, const float* wetRight, int32_t n, float mixTarget);
  // The active engine on n wet pairs in place.
  void RunEngine(float* left, float* right, int32_t n);

  reso::GainGlide mMixGlide;  // the mix in use; audio thread, reset by Prepare
};

}  // namespace BK

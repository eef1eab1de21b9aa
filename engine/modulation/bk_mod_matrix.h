#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/relaxed.h"

namespace BK {

// The five-slot modulation source of the instrument. Each slot pairs one source (a low-frequency
// oscillator, an ADSR envelope, a macro value, the note velocity or the pressure value) with one
// destination parameter index, an amount and one of nine response curves.
//
// The audio thread calls Tick once per frame and asks GetModulation for the summed modulation of a
// destination, in the destination parameter's own units (an amount of 1 sweeps a 0..1 parameter
// over its whole range). All state is plain fields: no pointers, no allocation, no locks.
//
// Threads: Tick, GetModulation, SetTempo, NoteOn and NoteOff run on the audio thread;
// ConfigureSlot runs on the main thread while the audio thread ticks. ConfigureSlot only stores
// the slot's settings (Relaxed values written whole; they need not change together) and marks the
// slot changed with release ordering; the audio thread takes the marks with an acquire exchange at
// its next call and derives the running oscillator and envelope settings itself, so it is their
// only writer (a synced rate also follows the tempo). SetSampleRate runs while audio is stopped.
class BKModMatrix {
 public:
  static constexpr int kNumSlots = 5;

  enum Source : int32_t { kOff = 0, kLFO = 1, kEnvelope = 2, kMacro = 3, kVelocity = 4, kPressure = 5 };
  enum Shape : int32_t { kSine = 0, kTriangle = 1, kSaw = 2, kSquare = 3, kRandom = 4, kSampleHold = 5 };
  enum Stage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
  enum Curve : int32_t {
    kLinear = 0,
    kExponential = 1,
    kLogarithmic = 2,
    kSCurve = 3,
    kStepped = 4,
    kRandomSmooth = 5,
    kThreshold = 6,
    kInverted = 7,
    kBipolar = 8,
  };

  // The settings of one slot, copied from the slot's parameters. lfoRate is the "LFO Rate" value
  // (0.01..3): hertz without sync, a division selector with sync. Times in seconds.
  struct Slot {
    Relaxed<int32_t> source{kOff};
    Relaxed<int32_t> destination{-1};  // parameter index; -1 none
    Relaxed<float> amount{0.0f};       // -1..1
    Relaxed<int32_t> curve{kLinear};
    Relaxed<float> lfoRate{1.0f};
    Relaxed<int32_t> lfoShape{kSine};
    Relaxed<float> lfoDepth{1.0f};
    Relaxed<bool> lfoRetrigger{false};
    Relaxed<bool> lfoSync{false};
    Relaxed<float> envAttack{0.01f};
    Relaxed<float> envDecay{0.3f};
    Relaxed<float> envSustain{0.6f};
    Relaxed<float> envRelease{0.25f};
  };

  // Running oscillator of one slot. rate is the rate in use (Hz, 0.001..50), phase runs over [0, 1).
  struct LFOState {
    float sampleRate = 48000.0f;
    Relaxed<float> rate{1.0f};
    Relaxed<int32_t> shape{kSine};
    Relaxed<float> depth{1.0f};
    Relaxed<bool> retrigger{false};
    // The phase accumulates in double: in single precision the rounding of increments as small
    // as 2e-7 per frame (0.01 Hz at 48 kHz) would stretch the slowest periods by up to 8 %.
    double phase = 0.0;
    float smoothedRandom = 0.0f;
    float randomTarget = 0.0f;  // [-1, 1), redrawn at every wrap
  };

  // Running ADSR of one slot; times in seconds (at least 0.001), level and sustain 0..1.
  struct EnvelopeState {
    float sampleRate = 48000.0f;
    int32_t stage = kIdle;
    float level = 0.0f;
    Relaxed<float> attack{0.01f};
    Relaxed<float> decay{0.3f};
    Relaxed<float> sustain{0.6f};
    Relaxed<float> release{0.25f};
  };

  BKModMatrix() = default;

  // Stores max(bpm, 20) (NaN gives 20) and re-derives the rate of every synced oscillator.
  void SetTempo(float bpm);
  // Rate in Hz of a synced oscillator whose "LFO Rate" value is lfoRate, at the current tempo.
  float SyncedLFORate(float lfoRate) const;

  // Advances every slot by one frame and stores its value in mSourceValues.
  void Tick();
  // The same as `frames` calls of Tick, bit for bit, at a fraction of the cost: the per-frame
  // recurrences run in tight loops and the source values (the sine above all) are worked out once,
  // for the last frame. The oscillators draw their random targets in the order Tick would.
  void TickFrames(int frames);
  // Derives the running settings of the slots that ConfigureSlot changed since the last call;
  // every audio-thread call does this first.
  void ApplyChangedSlots() {
    if (mChangedSlots.load(std::memory_order_relaxed) != 0)
      ApplySlots(mChangedSlots.exchange(0, std::memory_order_acquire));
  }
  // Sum of amount * curve(source value) over the active slots aimed at paramIndex; unclamped.
  float GetModulation(int paramIndex) const;
  // GetModulation for count parameters at once (sums[i] for paramIndices[i]), each sum added up
  // in slot order as there, with one look at each slot.
  void GetModulations(const int* paramIndices, int count, float* sums) const;

  // Set-up and settings written by the plug-in.
  void SetSampleRate(float sampleRate);
  void ConfigureSlot(int slot, const Slot& settings);
  void NoteOn(float velocity);  // MIDI velocity / 127
  void NoteOff();

  float mSampleRate = 48000.0f;
  Relaxed<float> mTempo{120.0f};
  Slot mSlots[kNumSlots];
  LFOState mLFOs[kNumSlots];
  EnvelopeState mEnvelopes[kNumSlots];
  float mMacroValues[kNumSlots] = {};
  float mSourceValues[kNumSlots] = {};
  float mVelocity = 0.0f;
  float mPressure = 0.0f;

 private:
  // What one frame of an envelope needs of its settings: the attack step, the decay and release
  // time constants in frames, the sustain level.
  struct EnvelopeRates {
    float attackStep;
    float decayFrames;
    float sustain;
    float releaseFrames;
  };
  static EnvelopeRates Rates(const EnvelopeState& envelope);
  static float StepEnvelope(EnvelopeState& envelope, const EnvelopeRates& rates);
  // The value of an oscillator in its present state.
  static float LFOValue(const LFOState& lfo);
  static float ApplyCurve(int curve, float value, int slot);
  // Uniform value in [-1, 1) from the matrix's own generator (xorshift32). The audio thread must
  // not call the C library's rand, which may lock; only uniformity matters, not the sequence.
  float NextRandom();
  // The running oscillator and envelope settings of the slots marked in `slots` (bit k: slot k).
  void ApplySlots(uint32_t slots);

  std::atomic<uint32_t> mChangedSlots{0};

  uint32_t mRandomState = 0x9E3779B9u;
};

}  // namespace BK

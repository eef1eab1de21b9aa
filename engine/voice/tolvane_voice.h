#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/base/rest_gate.h"
#include "engine/reso/dc_block_filter.h"
#include "engine/reso/exciter.h"
#include "engine/reso/gain_glide.h"
#include "engine/reso/part.h"
#include "engine/reso/patch.h"
#include "engine/reso/performance_state.h"
#include "engine/reso/reverb.h"
#include "engine/reso/string_synth_part.h"

namespace Tolvane {

// The instrument's one sound source: both resonator engines (the resonator part for engine models
// 0-5, the string-synth part for models 6-11), the exciter of exciter modes 1-5, the friction and
// impact noises of the Classic mode, a queue of pending note-ons and the smoothing of the patch.
//
// Monophonic in its controls (one note, one gate, one velocity); the polyphony of 1, 2 or 4 lives
// inside the engine parts, which hand each queued note to the next resonator voice. Mono in,
// stereo out, rendered in chunks of at most 24 frames. The engines are tuned for 48000 Hz; other
// rates are corrected in pitch only. The output passes a 5 Hz high-pass (no DC reaches the
// effects) and the level, which glides (GainGlide) so that a change never clicks.
//
// Resting: once the engine's input is exact zeros (no note starting) and its output has stayed
// below -140 dB for longer than anything in it reaches back, the resonator part may rest where
// that keeps every bit (see Part::Process); the output stage runs on as ever.
//
// Threads: Render, NoteOn and NoteOff run on the audio thread; the setters may run on another
// thread while Render runs. Every setting is a single value stored and read atomically, and the
// model and polyphony reach the engines through atomic hand-overs that only the audio thread
// applies. Init runs only while no Render does.
class TolvaneVoice {
 public:
  static constexpr size_t kChunkSize = 24;
  static constexpr int kNumModels = 12;
  static constexpr int kNumExciterModes = 6;  // 0 Classic, 1 Mallet, 2 Plectrum, 3 Particles, 4 Flow, 5 Noise
  static constexpr float kMaxPatchValue = 0.9995f;

  // Pending note-ons: a ring of 8 {note, velocity} entries. A push onto a full ring is dropped.
  struct NoteQueue {
    static constexpr int32_t kSize = 8;
    struct Entry {
      float note;
      float velocity;
    };

    Entry entries[kSize] = {};
    int32_t read_index = 0;
    int32_t write_index = 0;
    int32_t count = 0;

    void Clear() { read_index = write_index = count = 0; }
    bool Push(const Entry& entry) {
      if (count >= kSize) return false;
      entries[write_index] = entry;
      write_index = (write_index + 1) % kSize;
      ++count;
      return true;
    }
    bool Pop(Entry& entry) {
      if (count <= 0) return false;
      entry = entries[read_index];
      read_index = (read_index + 1) % kSize;
      --count;
      return true;
    }
  };

  TolvaneVoice();

  // Reset for a sample rate (Hz). Keeps the pending model and polyphony and the settings.
  void Init(float sampleRate);

  // Renders n frames of mono `in` (null: silence) into out (left) and aux (right). Does nothing
  // when out or aux is null; renders silence before the first Init.
  void Render(const float* in, float* out, float* aux, size_t n);

  void NoteOn(int note, int velocity);
  void NoteOff(int note);

  void SetNote(float note);
  void SetStructure(float x);
  void SetBrightness(float x);
  void SetDamping(float x);
  void SetPosition(float x);
  void SetModel(int model);
  void SetLevel(float x);
  void SetPolyphony(int n);
  void SetChord(int chord);
  void SetFM(float x);
  void SetFriction(float x);
  void SetImpactHardness(float x);
  void SetStructureEnvelope(float x);
  void SetInternalExciter(bool on);
  void SetFrequencyOffset(float semitones);
  void SetExciterMode(int mode);
  void SetExciterTimbre(float x);
  void SetExciterParameter(float x);

  // The voice's own white noise, uniform in [-1, 1), and its friction low-pass of it.
  float NextWhiteNoiseSample();
  float NextNoiseSample(float coef);

  // Read-outs, for the owner and for tests.
  float sample_rate() const { return mSampleRate; }
  float note() const { return mNote.load(std::memory_order_relaxed); }
  float velocity() const { return mVelocity; }
  bool gate() const { return mGate != 0; }
  float level() const { return mLevel.load(std::memory_order_relaxed); }
  int32_t polyphony() const { return mPolyphony.load(std::memory_order_relaxed); }
  int32_t chord() const { return mChord.load(std::memory_order_relaxed); }
  float fm() const { return mFM.load(std::memory_order_relaxed); }
  int32_t exciter_mode() const { return mExciterMode.load(std::memory_order_relaxed); }
  float exciter_timbre() const { return mExciterTimbre.load(std::memory_order_relaxed); }
  float exciter_parameter() const { return mExciterParameter.load(std::memory_order_relaxed); }
  bool internal_exciter() const { return mInternalExciter.load(std::memory_order_relaxed) != 0; }
  int pending_notes() const { return mNoteQueue.count; }
  bool use_string_synth() const { return mUseStringSynth != 0; }
  // The engine part rested in the last chunk (audio thread).
  bool resting() const { return mResting; }
  // Every frame of the last Render was +0 (audio thread).
  bool rendered_positive_zero() const { return mRenderedPositiveZero; }
  reso::Patch target_patch() const;
  reso::Patch engine_patch() const;
  // The record handed to the engine in the last chunk (audio thread).
  const reso::PerformanceState& performance_state() const { return mPerformanceState; }
  const reso::Part& part() const { return mPart; }
  const reso::StringSynthPart& string_synth_part() const { return mStringSynthPart; }

 private:
  void RenderChunk(const float* in, float* out, float* aux, size_t n);
  void ApplyPendingModelAndPolyphony();

  float mSampleRate = 48000.0f;
  float mRateTranspose = 0.0f;  // semitones that bring the engine's 48 kHz tuning to mSampleRate
  std::atomic<float> mNote{48.0f};
  std::atomic<float> mLevel{0.8f};
  float mVelocity = 1.0f;
  std::atomic<float> mFriction{0.0f};
  std::atomic<float> mImpactHardness{0.0f};
  std::atomic<float> mStructureEnvelope{0.0f};
  uint8_t mGate = 0;
  int32_t mNoteNumber = 48;
  uint32_t mNoiseState = 1;
  float mFrictionNoise = 0.0f;
  // The three states below and the structure-envelope level are reset by setters on the main
  // thread, hence atomic; the audio thread loads them once per chunk and stores them back.
  std::atomic<float> mFrictionPressure{0.0f};
  std::atomic<float> mFrictionBurst{0.0f};
  float mImpactNoise = 0.0f;
  std::atomic<float> mImpactLevel{0.0f};
  std::atomic<float> mStructureEnvelopeLevel{0.0f};
  reso::Patch mSmoothedPatch = {0.5f, 0.5f, 0.5f, 0.5f};
  float mPatchSmoothing = 0.06f;
  NoteQueue mNoteQueue;
  reso::Part mPart;
  // Both patches are accessed through std::atomic_ref only: the setters write them from the main
  // thread.
  reso::Patch mEnginePatch = {0.5f, 0.5f, 0.5f, 0.5f};
  reso::Patch mTargetPatch = {0.5f, 0.5f, 0.5f, 0.5f};
  reso::PerformanceState mPerformanceState = {};
  float mInputBuffer[kChunkSize] = {};
  float mOutBuffer[kChunkSize] = {};
  float mAuxBuffer[kChunkSize] = {};
  uint16_t mReverbBuffer[reso::Reverb::kMemorySize] = {};
  reso::StringSynthPart mStringSynthPart;
  uint8_t mUseStringSynth = 0;
  std::atomic<int32_t> mChord{0};
  std::atomic<float> mFM{0.0f};
  std::atomic<float> mFrequencyOffset{0.0f};
  std::atomic<uint8_t> mInternalExciter{1};
  std::atomic<int32_t> mExciterMode{0};
  reso::Exciter mExciter;
  std::atomic<float> mExciterTimbre{0.5f};
  std::atomic<float> mExciterParameter{0.5f};
  uint8_t mPreviousGate = 0;
  std::atomic<int32_t> mPolyphony{1};
  std::atomic<int32_t> mPendingPolyphony{-1};
  std::atomic<int32_t> mPendingModel{-1};
  // Audio thread only, reset by Init.
  reso::DcBlockFilter mOutputHighPass[2];  // left, right
  reso::GainGlide mLevelGlide;
  // When the engine may rest: its input exact zeros, and its output quiet for its memory.
  BK::RestGate mRestGate;
  bool mResting = false;
  bool mRenderedPositiveZero = false;
};

}  // namespace Tolvane

#include "engine/voice/tolvane_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "engine/base/clamp.h"
#include "engine/base/rest_gate.h"

namespace Tolvane {

namespace {

using BK::Clamp;

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr float kEngineRate = 48000.0f;  // the rate the engine parts are tuned for
constexpr float kActive = 0.0001f;       // amounts at or below this count as off
constexpr float kMinVelocity = 0.2f;     // a note-on at velocity 0 still sounds, softly
constexpr float kExciterGain = 48.0f;    // level of the exciter's output in the engine input

// Corner of the high-pass on the output, Hz: removes the DC that the curved-bridge string and
// the internal reverb leave, well below the lowest note the engine plays in practice.
constexpr float kOutputHighPassHz = 5.0f;
constexpr float kTwoPi = 6.2831853f;

// Frames an engine's sound can take to die away after its output fell below -140 dB with silent
// input: the longest a string's loop and stretch lines and the internal reverb's memory reach
// back, together. Only then does the engine ask whether it may rest.
constexpr int64_t kEngineMemoryFrames = reso::Reverb::kMemorySize + 2048 + 1024;

// Range of the engine note, in semitones: keeps the pitch look-ups inside their tables.
constexpr float kMinEngineNote = -59.0f;
constexpr float kMaxEngineNote = 197.0f;

float ClampPatch(float x) { return Clamp(x, 0.0f, TolvaneVoice::kMaxPatchValue); }

float LoadAtomic(float& x) { return std::atomic_ref<float>(x).load(kRelaxed); }
void StoreAtomic(float& x, float value) { std::atomic_ref<float>(x).store(value, kRelaxed); }

reso::Patch LoadPatch(reso::Patch& patch) {
  return {LoadAtomic(patch.structure), LoadAtomic(patch.brightness), LoadAtomic(patch.damping),
          LoadAtomic(patch.position)};
}

void StorePatch(reso::Patch& patch, const reso::Patch& value) {
  StoreAtomic(patch.structure, value.structure);
  StoreAtomic(patch.brightness, value.brightness);
  StoreAtomic(patch.damping, value.damping);
  StoreAtomic(patch.position, value.position);
}

}  // namespace

TolvaneVoice::TolvaneVoice() = default;

void TolvaneVoice::Init(float sampleRate) {
  mSampleRate = sampleRate;
  mRateTranspose = 12.0f * std::log2(kEngineRate / std::max(sampleRate, 1.0f));
  std::fill(std::begin(mReverbBuffer), std::end(mReverbBuffer), uint16_t{0});
  // Per-chunk coefficient of a one-pole with an 8 ms time constant.
  float chunks = 0.008f * sampleRate;
  if (!(chunks > 1.0f)) chunks = 1.0f;
  mPatchSmoothing = 1.0f - std::exp(-static_cast<float>(kChunkSize) / chunks);

  const reso::Patch target = LoadPatch(mTargetPatch);
  mSmoothedPatch = target;
  StorePatch(mEnginePatch, target);

  mPart.Init(mReverbBuffer);
  mStringSynthPart.Init(mReverbBuffer);
  const float pole = std::exp(-kTwoPi * kOutputHighPassHz / std::max(sampleRate, 1.0f));
  for (reso::DcBlockFilter& filter : mOutputHighPass) filter.Init(pole);
  mLevelGlide.Init(sampleRate);
  mExciter.Init();
  mExciterMode.store(0, kRelaxed);

  mNoteQueue.Clear();
  mGate = 0;
  mPreviousGate = 0;
  mUseStringSynth = 0;
  mNoteNumber = static_cast<int32_t>(Clamp(mNote.load(kRelaxed), 0.0f, 127.0f));
  mNoiseState = 1;
  mFrictionNoise = 0.0f;
  mFrictionPressure.store(0.0f, kRelaxed);
  mFrictionBurst.store(0.0f, kRelaxed);
  mImpactNoise = 0.0f;
  mImpactLevel.store(0.0f, kRelaxed);
  mStructureEnvelopeLevel.store(0.0f, kRelaxed);
  mRestGate.SetMemory(kEngineMemoryFrames);
  mRestGate.Clear();  // both parts start from silence
}

void TolvaneVoice::NoteOn(int note, int velocity) {
  float v = Clamp(static_cast<float>(velocity) / 127.0f, 0.0f, 1.0f);
  v = std::max(v, kMinVelocity);
  const float n = static_cast<float>(std::clamp(note, 0, 127));
  mNoteQueue.Push({n, v});  // dropped when 8 are pending; the note still changes pitch and gate
  mNote.store(n, kRelaxed);
  mVelocity = v;
  mNoteNumber = note;
  mGate = 1;

  if (mInternalExciter.load(kRelaxed) && mFriction.load(kRelaxed) > kActive) {
    mFrictionBurst.store(std::max(mFrictionBurst.load(kRelaxed), v), kRelaxed);
  }
  const float hardness = mImpactHardness.load(kRelaxed);
  if (hardness > kActive) {
    const float level = (0.45f * hardness + 0.55f) * v + 0.25f;
    mImpactLevel.store(std::max(mImpactLevel.load(kRelaxed), level), kRelaxed);
  }
  if (mStructureEnvelope.load(kRelaxed) > kActive) {
    const float level = 0.75f * v + 0.25f;
    mStructureEnvelopeLevel.store(std::max(mStructureEnvelopeLevel.load(kRelaxed), level), kRelaxed);
  }
}

void TolvaneVoice::NoteOff(int note) {
  if (note != mNoteNumber) return;
  mGate = 0;
  mFrictionPressure.store(0.0f, kRelaxed);
  mFrictionBurst.store(0.0f, kRelaxed);
}

void TolvaneVoice::SetNote(float note) { mNote.store(Clamp(note, 0.0f, 127.0f), kRelaxed); }

void TolvaneVoice::SetStructure(float x) {
  x = ClampPatch(x);
  StoreAtomic(mTargetPatch.structure, x);
  StoreAtomic(mEnginePatch.structure, x);
}

void TolvaneVoice::SetBrightness(float x) {
  x = ClampPatch(x);
  StoreAtomic(mTargetPatch.brightness, x);
  StoreAtomic(mEnginePatch.brightness, x);
}

void TolvaneVoice::SetDamping(float x) {
  x = ClampPatch(x);
  StoreAtomic(mTargetPatch.damping, x);
  StoreAtomic(mEnginePatch.damping, x);
}

void TolvaneVoice::SetPosition(float x) {
  x = ClampPatch(x);
  StoreAtomic(mTargetPatch.position, x);
  StoreAtomic(mEnginePatch.position, x);
}

void TolvaneVoice::SetModel(int model) {
  mPendingModel.store(std::clamp(model, 0, kNumModels - 1), std::memory_order_release);
}

void TolvaneVoice::SetLevel(float x) { mLevel.store(Clamp(x, 0.0f, 1.0f), kRelaxed); }

void TolvaneVoice::SetPolyphony(int n) {
  const int32_t polyphony = n >= 4 ? 4 : (n == 2 ? 2 : 1);
  mPolyphony.store(polyphony, kRelaxed);
  mPendingPolyphony.store(polyphony, std::memory_order_release);
}

void TolvaneVoice::SetChord(int chord) { mChord.store(std::clamp(chord, 0, 10), kRelaxed); }

void TolvaneVoice::SetFM(float x) { mFM.store(Clamp(x, 0.0f, 1.0f), kRelaxed); }

void TolvaneVoice::SetFriction(float x) {
  x = Clamp(x, 0.0f, 1.0f);
  mFriction.store(x, kRelaxed);
  if (x <= kActive) {
    mFrictionPressure.store(0.0f, kRelaxed);
    mFrictionBurst.store(0.0f, kRelaxed);
  }
}

void TolvaneVoice::SetImpactHardness(float x) {
  x = Clamp(x, 0.0f, 1.0f);
  mImpactHardness.store(x, kRelaxed);
  if (x <= kActive) mImpactLevel.store(0.0f, kRelaxed);
}

void TolvaneVoice::SetStructureEnvelope(float x) {
  x = Clamp(x, 0.0f, 1.0f);
  mStructureEnvelope.store(x, kRelaxed);
  if (x <= kActive) mStructureEnvelopeLevel.store(0.0f, kRelaxed);
}

void TolvaneVoice::SetInternalExciter(bool on) { mInternalExciter.store(on ? 1 : 0, kRelaxed); }

void TolvaneVoice::SetFrequencyOffset(float semitones) { mFrequencyOffset.store(semitones, kRelaxed); }

void TolvaneVoice::SetExciterMode(int mode) { mExciterMode.store(std::clamp(mode, 0, kNumExciterModes - 1), kRelaxed); }

void TolvaneVoice::SetExciterTimbre(float x) { mExciterTimbre.store(Clamp(x, 0.0f, 1.0f), kRelaxed); }

void TolvaneVoice::SetExciterParameter(float x) { mExciterParameter.store(Clamp(x, 0.0f, 1.0f), kRelaxed); }

namespace {

}  // namespace

float TolvaneVoice::NextWhiteNoiseSample() {
  mNoiseState = mNoiseState * 1664525u + 1013904223u;
  // The top 23 bits scaled to [0, 2), shifted to [-1, 1).
  return static_cast<float>(mNoiseState >> 9) * (1.0f / 4194304.0f) - 1.0f;
}

float TolvaneVoice::NextNoiseSample(float coef) {
  const float w = NextWhiteNoiseSample();
  mFrictionNoise += coef * (w - mFrictionNoise);
  return mFrictionNoise;
}

reso::Patch TolvaneVoice::target_patch() const { return LoadPatch(const_cast<reso::Patch&>(mTargetPatch)); }

reso::Patch TolvaneVoice::engine_patch() const { return LoadPatch(const_cast<reso::Patch&>(mEnginePatch)); }

void TolvaneVoice::ApplyPendingModelAndPolyphony() {
  const int32_t model = mPendingModel.exchange(-1, std::memory_order_acq_rel);
  if (model >= 0) {
    // A new model starts from silence: both parts, their shared reverb memory and the output
    // high-pass are cleared.
    mPart.Init(mReverbBuffer);
    mStringSynthPart.Init(mReverbBuffer);
    for (reso::DcBlockFilter& filter : mOutputHighPass) filter.Reset();
    mRestGate.Clear();
    const int32_t polyphony = std::min(mPolyphony.load(kRelaxed), 4);
    if (model >= reso::Part::kNumModels) {
      mUseStringSynth = 1;
      mStringSynthPart.set_effect(model - reso::Part::kNumModels);
      mStringSynthPart.set_polyphony(polyphony);
    } else {
      mUseStringSynth = 0;
      mPart.set_model(model);
      mPart.set_polyphony(polyphony);
    }
  }
  const int32_t polyphony = mPendingPolyphony.exchange(-1, std::memory_order_acq_rel);
  if (polyphony >= 0) {
    if (mUseStringSynth) {
      mStringSynthPart.set_polyphony(std::min(polyphony, 4));
    } else {
      mPart.set_polyphony(std::min(polyphony, 4));
    }
  }
}

void TolvaneVoice::Render(const float* in, float* out, float* aux, size_t n) {
  mRenderedPositiveZero = false;
  if (out == nullptr || aux == nullptr) return;
  if (mPart.reverb_memory() == nullptr) {
    // Not initialised yet: the engines have no memory to run on.
    std::fill(out, out + n, 0.0f);
    std::fill(aux, aux + n, 0.0f);
    return;
  }
  ApplyPendingModelAndPolyphony();
  mRenderedPositiveZero = true;
  for (size_t done = 0; done < n;) {
    const size_t k = std::min(n - done, kChunkSize);
    RenderChunk(in != nullptr ? in + done : nullptr, out + done, aux + done, k);
    done += k;
  }
}

void TolvaneVoice::RenderChunk(const float* in, float* out, float* aux, size_t n) {
  // Without an input the chunk's excitation starts from +0, which stays +0 (through the velocity
  // and the check for non-finite samples) until something is added to it.
  bool zero_input = in == nullptr;
  if (in != nullptr) {
    std::copy(in, in + n, mInputBuffer);
  } else {
    std::fill(mInputBuffer, mInputBuffer + n, 0.0f);
  }

  // Patch smoothing, once per chunk.
  const reso::Patch target = LoadPatch(mTargetPatch);
  const float smoothing = mPatchSmoothing;
  mSmoothedPatch.structure += smoothing * (target.structure - mSmoothedPatch.structure);
  mSmoothedPatch.brightness += smoothing * (target.brightness - mSmoothedPatch.brightness);
  mSmoothedPatch.damping += smoothing * (target.damping - mSmoothedPatch.damping);
  mSmoothedPatch.position += smoothing * (target.position - mSmoothedPatch.position);

  // Engine patch: the structure envelope lifts structure towards the top at each note; the impact
  // brightens and damps while it decays.
  const float hardness = mImpactHardness.load(kRelaxed);
  float impact_level = mImpactLevel.load(kRelaxed);
  float structure_level = mStructureEnvelopeLevel.load(kRelaxed);
  const float structure_amount = mStructureEnvelope.load(kRelaxed);
  reso::Patch patch;
  const float s = ClampPatch(mSmoothedPatch.structure);
  patch.structure =
      ClampPatch(s + (kMaxPatchValue - s) * (0.2f * hardness + 0.18f) * structure_amount * structure_level);
  patch.brightness = ClampPatch(mSmoothedPatch.brightness + 0.24f * hardness * impact_level);
  patch.damping = ClampPatch(mSmoothedPatch.damping + 0.05f * hardness * impact_level);
  patch.position = ClampPatch(mSmoothedPatch.position);
  StorePatch(mEnginePatch, patch);

  // Structure envelope: falls by 1.2 % per chunk while the key is held, 2 % after.
  structure_level *= mGate ? 0.988f : 0.98f;
  mStructureEnvelopeLevel.store(structure_level, kRelaxed);

  // At most one queued note starts per chunk.
  NoteQueue::Entry entry;
  const bool taken = mNoteQueue.Pop(entry);
  if (taken) {
    mNote.store(entry.note, kRelaxed);
    mVelocity = entry.velocity;
  }

  // Excitation.
  const int32_t mode = mExciterMode.load(kRelaxed);
  const float friction = mFriction.load(kRelaxed);
  const bool internal = mInternalExciter.load(kRelaxed) != 0;
  float friction_burst = mFrictionBurst.load(kRelaxed);
  if (mode != 0) {
    mExciter.set_model(mode - 1);
    mExciter.set_parameter(mExciterParameter.load(kRelaxed));
    mExciter.set_timbre(0.3f + 0.7f * mExciterTimbre.load(kRelaxed));
    uint8_t flags = taken ? reso::Exciter::kRisingEdge : 0;
    if (mGate) {
      flags |= reso::Exciter::kGate;
    } else if (mPreviousGate) {
      flags |= reso::Exciter::kFallingEdge;
    }
    float scratch[kChunkSize];
    mExciter.Process(flags, scratch, n);
    for (size_t i = 0; i < n; ++i) mInputBuffer[i] += kExciterGain * scratch[i];
    zero_input = false;
    friction_burst = 0.0f;
    mFrictionPressure.store(0.0f, kRelaxed);
    mFrictionBurst.store(0.0f, kRelaxed);
    mImpactLevel.store(0.0f, kRelaxed);
  } else {
    // Friction: low-passed noise scaled by a bow pressure that follows the gate, plus a burst
    // at each note-on; brightness opens the noise filter.
    if (internal && friction > kActive) {
      const float b = patch.brightness;
      const float p = patch.position;
      const float noise_coefficient = Clamp(0.05f + 0.22f * b, 0.05f, 0.36f);
      const float pressure_coefficient = mGate ? 0.0075f : 0.0025f;
      const float burst_decay = mGate ? 0.0105f : 0.018f;
      const float pressure_target = mGate ? friction : 0.0f;
      const float pressure_gain = 0.09f + 0.14f * b;
      const float burst_gain = 0.16f + 0.06f * p;
      float pressure = mFrictionPressure.load(kRelaxed);
      float noise = mFrictionNoise;
      uint32_t state = mNoiseState;
      for (size_t i = 0; i < n; ++i) {
        friction_burst -= burst_decay * friction_burst;
        state = state * 1664525u + 1013904223u;
        const float w = static_cast<float>(state >> 9) * (1.0f / 4194304.0f) - 1.0f;
        noise += noise_coefficient * (w - noise);
        pressure += pressure_coefficient * (pressure_target - pressure);
        mInputBuffer[i] += noise * (pressure_gain * pressure + burst_gain * friction_burst);
      }
      zero_input = false;
      mNoiseState = state;
      mFrictionNoise = noise;
      mFrictionPressure.store(pressure, kRelaxed);
      mFrictionBurst.store(friction_burst, kRelaxed);
    } else {
      friction_burst = 0.0f;
      mFrictionPressure.store(0.0f, kRelaxed);
      mFrictionBurst.store(0.0f, kRelaxed);
    }

    // Impact: a decaying noise burst, darker and softer for soft hardness, brighter and louder
    // (more of the high-passed part) for hard.
    if (hardness > kActive && impact_level > kActive) {
      const float lowpass_coefficient = Clamp(0.12f - 0.085f * hardness, 0.018f, 0.12f);
      const float low_gain = 0.75f - 0.65f * hardness;
      const float high_gain = 0.3f + 1.9f * hardness;
      const float gain = 0.012f + 0.16f * hardness;
      const float decay = 0.9925f - 0.0015f * hardness;
      float lp = mImpactNoise;
      uint32_t state = mNoiseState;
      for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const float w = static_cast<float>(state >> 9) * (1.0f / 4194304.0f) - 1.0f;
        lp += lowpass_coefficient * (w - lp);
        mInputBuffer[i] += (low_gain * lp + high_gain * (w - lp)) * impact_level * gain;
        impact_level *= decay;
      }
      zero_input = false;
      mNoiseState = state;
      mImpactNoise = lp;
      mImpactLevel.store(impact_level, kRelaxed);
    } else {
      mImpactLevel.store(0.0f, kRelaxed);
    }
  }
  mPreviousGate = mGate;

  // Performance state.
  float note = mRateTranspose + mNote.load(kRelaxed) + mFrequencyOffset.load(kRelaxed);
  if (!std::isfinite(note)) note = 0.0f;
  note = Clamp(note, kMinEngineNote, kMaxEngineNote);
  const bool friction_sounding = friction > kActive && (mGate || friction_burst > 0.0005f || taken);
  mPerformanceState.strum = taken ? 1 : 0;
  mPerformanceState.internal_exciter = (mode == 0 && internal && !friction_sounding) ? 1 : 0;
  mPerformanceState.tonic = 0.0f;
  mPerformanceState.note = note;
  mPerformanceState.fm = 96.0f * mFM.load(kRelaxed) - 48.0f;
  mPerformanceState.chord = std::clamp(mChord.load(kRelaxed), 0, 10);

  if (!zero_input) {
    if (mVelocity < 0.999f) {
      const float velocity = mVelocity;  // held apart from the buffer, so the loop runs side by side
      for (size_t i = 0; i < n; ++i) mInputBuffer[i] *= velocity;
    }
    // Non-finite samples as 0, as a select the compiler runs side by side.
    for (size_t i = 0; i < n; ++i) {
      const float x = mInputBuffer[i];
      mInputBuffer[i] = std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    }
  }

  // The engine may rest once its input is exact zeros and its output has been quiet for longer
  // than its memory; either part then rests only where that keeps every bit.
  const bool zero_engine_input = !taken && (zero_input || BK::IsZero(mInputBuffer, n));
  const bool may_rest = mRestGate.Decide(zero_engine_input);
  if (mUseStringSynth) {
    mResting = mStringSynthPart.Process(mPerformanceState, patch, mInputBuffer, mOutBuffer, mAuxBuffer, n, may_rest);
  } else {
    mResting = mPart.Process(mPerformanceState, patch, mInputBuffer, mOutBuffer, mAuxBuffer, n, may_rest);
  }

  // Output: non-finite samples as 0, DC removed, then the level, glided while it moves.
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(mOutBuffer[i])) mOutBuffer[i] = 0.0f;
    if (!std::isfinite(mAuxBuffer[i])) mAuxBuffer[i] = 0.0f;
  }
  mRestGate.Ran(zero_engine_input && BK::IsSilent(mOutBuffer, n) && BK::IsSilent(mAuxBuffer, n),
                static_cast<int64_t>(n));
  reso::DcBlockFilter::ProcessPair(mOutputHighPass[0], mOutBuffer, mOutputHighPass[1], mAuxBuffer,
                                   static_cast<int>(n));
  const float level = mLevel.load(kRelaxed);
  if (mLevelGlide.Settled(level)) {
    for (size_t i = 0; i < n; ++i) {
      out[i] = mOutBuffer[i] * level;
      aux[i] = mAuxBuffer[i] * level;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const float gain = mLevelGlide.Next(level);
      out[i] = mOutBuffer[i] * gain;
      aux[i] = mAuxBuffer[i] * gain;
    }
  }
  mRenderedPositiveZero = mRenderedPositiveZero && BK::IsPositiveZero(out, n) && BK::IsPositiveZero(aux, n);
}

}  // namespace Tolvane

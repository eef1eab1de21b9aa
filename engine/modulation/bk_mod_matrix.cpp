#include "engine/modulation/bk_mod_matrix.h"

#include <numbers>
#include <cmath>

#include "engine/base/sync_divisions.h"

namespace BK {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kMinTempo = 20.0f;          // BPM
constexpr float kMinLFORate = 0.001f;       // Hz
constexpr float kMaxLFORate = 50.0f;        // Hz
constexpr float kMinEnvelopeTime = 0.001f;  // s
// Per-frame smoothing factor of the "Random" shape toward its current target.
constexpr float kRandomSmoothing = 0.01f;
// An envelope closer than this to its goal has arrived (Decay to Sustain, Release to Idle).
constexpr float kEnvelopeEpsilon = 0.0001f;

// Clamp that sends NaN to the lower bound.
float ClampFloat(float value, float low, float high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

float ClampRate(float rate) { return ClampFloat(rate, kMinLFORate, kMaxLFORate); }

// Attack, Decay and Release change the level from frame to frame; Idle, Sustain and any other
// stage leave the same level in every frame.
bool IsMoving(int32_t stage) {
  return stage == BKModMatrix::kAttack || stage == BKModMatrix::kDecay || stage == BKModMatrix::kRelease;
}

}  // namespace

void BKModMatrix::SetTempo(float bpm) {
  ApplyChangedSlots();
  mTempo = bpm >= kMinTempo ? bpm : kMinTempo;
  for (int k = 0; k < kNumSlots; ++k) {
    if (mSlots[k].lfoSync) mLFOs[k].rate = SyncedLFORate(mSlots[k].lfoRate);
  }
}

float BKModMatrix::SyncedLFORate(float lfoRate) const {
  // Beats (quarter notes) of each division, the same values as kSyncDivisions.
  static constexpr float kBeats[kNumSyncDivisions] = {0.125f, 0.1667f, 0.25f, 0.333f, 0.375f, 0.5f,
                                                      0.667f, 0.75f,   1.0f,  1.5f,   2.0f,   4.0f};
  // "LFO Rate" spans 0.01..3; its position in that range selects the division.
  const float x = (lfoRate - 0.01f) / 2.99f;
  const float period = kBeats[SyncDivisionIndex(x)] * 60.0f / mTempo.load();
  const float rate = period > 0.001f ? 1.0f / period : 1.0f;
  return ClampRate(rate);
}

void BKModMatrix::Tick() { TickFrames(1); }

float BKModMatrix::LFOValue(const LFOState& lfo) {
  const float phase = static_cast<float>(lfo.phase);
  float raw = 0.0f;
  switch (lfo.shape.load()) {
    case kSine:
      raw = std::sin(kTwoPi * phase);
      break;
    case kTriangle:
      raw = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
      break;
    case kSaw:
      raw = 2.0f * phase - 1.0f;
      break;
    case kSquare:
      raw = phase < 0.5f ? 1.0f : -1.0f;
      break;
    case kRandom:
      raw = lfo.smoothedRandom;
      break;
    case kSampleHold:
      raw = lfo.randomTarget;
      break;
    default:
      break;
  }
  return raw * lfo.depth.load();
}

BKModMatrix::EnvelopeRates BKModMatrix::Rates(const EnvelopeState& env) {
  return {1.0f / (env.attack.load() * env.sampleRate), env.decay.load() * env.sampleRate, env.sustain.load(),
          env.release.load() * env.sampleRate};
}

inline float BKModMatrix::StepEnvelope(EnvelopeState& env, const EnvelopeRates& rates) {
  switch (env.stage) {
    case kIdle:
      env.level = 0.0f;
      return 0.0f;
    case kAttack:
      // Linear rise: attack seconds from 0 to 1.
      env.level += rates.attackStep;
      if (env.level >= 1.0f) {
        env.level = 1.0f;
        env.stage = kDecay;
      }
      return env.level;
    case kDecay: {
      // One-pole fall toward sustain with time constant decay. Near the goal a step can become
      // smaller than half a float step of the level and no longer move it (with the defaults,
      // 0.3 s toward 0.6 at 48 kHz, about 0.0004 above sustain); a stalled level has arrived too.
      const float previous = env.level;
      env.level += (rates.sustain - env.level) / rates.decayFrames;
      if (env.level <= rates.sustain + kEnvelopeEpsilon || env.level == previous) {
        env.level = rates.sustain;
        env.stage = kSustain;
      }
      return env.level;
    }
    case kSustain:
      env.level = rates.sustain;
      return env.level;
    case kRelease:
      // One-pole fall toward 0 with time constant release.
      env.level -= env.level / rates.releaseFrames;
      if (env.level < kEnvelopeEpsilon) {
        env.stage = kIdle;
        env.level = 0.0f;
        return 0.0f;
      }
      return env.level;
    default:
      return env.level;
  }
}

float BKModMatrix::ApplyCurve(int curve, float v, int slot) {
  switch (curve) {
    case kLinear:
      return v;
    case kExponential:
      return v * std::fabs(v);
    case kLogarithmic:
      return v >= 0.0f ? std::sqrt(v) : -std::sqrt(-v);
    case kSCurve: {
      const float t = (v + 1.0f) * 0.5f;
      return 2.0f * t * t * (3.0f - 2.0f * t) - 1.0f;
    }
    case kStepped: {
      // Eight levels from -1 to 1.
      const float t = (v + 1.0f) * 0.5f;
      return ClampFloat(std::floor(8.0f * t) / 7.0f * 2.0f - 1.0f, -1.0f, 1.0f);
    }
    case kRandomSmooth:
      // A fixed wobble around the input; the slot index shifts it so each slot wobbles differently.
      return ClampFloat(v + 0.3f * std::sin(127.0f * v + 31.0f * static_cast<float>(slot)), -1.0f, 1.0f);
    case kThreshold:
      return v > 0.0f ? 1.0f : 0.0f;
    case kInverted:
      return -v;
    case kBipolar:
      return ClampFloat(2.0f * v, -1.0f, 1.0f);
    default:
      return v;
  }
}

float BKModMatrix::GetModulation(int paramIndex) const {
  float sum = 0.0f;
  for (int k = 0; k < kNumSlots; ++k) {
    const Slot& slot = mSlots[k];
    const int32_t destination = slot.destination.load();
    if (slot.source.load() == kOff || destination < 0 || destination != paramIndex) continue;
    sum += slot.amount.load() * ApplyCurve(slot.curve.load(), mSourceValues[k], k);
  }
  return sum;
}

void BKModMatrix::GetModulations(const int* paramIndices, int count, float* sums) const {
  for (int i = 0; i < count; ++i) sums[i] = 0.0f;
  for (int k = 0; k < kNumSlots; ++k) {
    const Slot& slot = mSlots[k];
    const int32_t destination = slot.destination.load();
    if (slot.source.load() == kOff || destination < 0) continue;
    bool aimed = false;
    for (int i = 0; i < count; ++i) aimed |= paramIndices[i] == destination;
    if (!aimed) continue;
    const float term = slot.amount.load() * ApplyCurve(slot.curve.load(), mSourceValues[k], k);
    for (int i = 0; i < count; ++i) {
      if (paramIndices[i] == destination) sums[i] += term;
    }
  }
}

void BKModMatrix::SetSampleRate(float sampleRate) {
  mSampleRate = sampleRate;
  for (int k = 0; k < kNumSlots; ++k) {
    LFOState& lfo = mLFOs[k];
    lfo.sampleRate = sampleRate;
    lfo.phase = 0.0;
    lfo.smoothedRandom = 0.0f;
    lfo.randomTarget = 0.0f;
    EnvelopeState& env = mEnvelopes[k];
    env.sampleRate = sampleRate;
    env.stage = kIdle;
    env.level = 0.0f;
    mMacroValues[k] = 0.0f;
  }
  mVelocity = 0.0f;
  mPressure = 0.0f;
}

void BKModMatrix::ConfigureSlot(int slot, const Slot& settings) {
  if (slot < 0 || slot >= kNumSlots) return;
  mSlots[slot] = settings;
  mChangedSlots.fetch_or(1u << slot, std::memory_order_release);
}

void BKModMatrix::ApplySlots(uint32_t slots) {
  for (int k = 0; k < kNumSlots; ++k) {
    if ((slots & (1u << k)) == 0) continue;
    const Slot& settings = mSlots[k];
    LFOState& lfo = mLFOs[k];
    lfo.rate = ClampRate(settings.lfoSync ? SyncedLFORate(settings.lfoRate) : settings.lfoRate.load());
    const int32_t shape = settings.lfoShape;
    lfo.shape = shape < kSine ? kSine : (shape > kSampleHold ? kSampleHold : shape);
    lfo.depth = ClampFloat(settings.lfoDepth, 0.0f, 1.0f);
    lfo.retrigger = settings.lfoRetrigger.load();

    EnvelopeState& env = mEnvelopes[k];
    const auto atLeastMinTime = [](float seconds) { return seconds >= kMinEnvelopeTime ? seconds : kMinEnvelopeTime; };
    env.attack = atLeastMinTime(settings.envAttack);
    env.decay = atLeastMinTime(settings.envDecay);
    env.release = atLeastMinTime(settings.envRelease);
    env.sustain = ClampFloat(settings.envSustain, 0.0f, 1.0f);
  }
}

void BKModMatrix::NoteOn(float velocity) {
  ApplyChangedSlots();
  mVelocity = velocity;
  for (int k = 0; k < kNumSlots; ++k) {
    const int32_t source = mSlots[k].source;
    if (source == kEnvelope) {
      mEnvelopes[k].stage = kAttack;  // rises from its current level
    } else if (source == kLFO && mLFOs[k].retrigger) {
      mLFOs[k].phase = 0.0;
    }
  }
}

void BKModMatrix::NoteOff() {
  ApplyChangedSlots();
  for (int k = 0; k < kNumSlots; ++k) {
    if (mSlots[k].source.load() == kEnvelope && mEnvelopes[k].stage != kIdle) mEnvelopes[k].stage = kRelease;
  }
}

float BKModMatrix::NextRandom() {
  uint32_t x = mRandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mRandomState = x;
  // Top 24 bits as a fraction of 2^24, exact in float, mapped onto [-1, 1).
  return static_cast<float>(x >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

void BKModMatrix::TickFrames(int frames) {
  ApplyChangedSlots();
  if (frames <= 0) return;

  // The oscillators frame by frame side by side, so that their random draws keep Tick's order
  // (frame by frame, slot by slot); their state in locals meanwhile. rate / sampleRate is the same
  // in every frame.
  int lfos[kNumSlots];
  double increments[kNumSlots], phases[kNumSlots];
  float targets[kNumSlots], smoothed[kNumSlots];
  bool smooth[kNumSlots];
  int numLFOs = 0;
  for (int k = 0; k < kNumSlots; ++k) {
    if (mSlots[k].source.load() != kLFO) continue;
    const LFOState& lfo = mLFOs[k];
    increments[numLFOs] = static_cast<double>(lfo.rate.load() / lfo.sampleRate);
    phases[numLFOs] = lfo.phase;
    targets[numLFOs] = lfo.randomTarget;
    smoothed[numLFOs] = lfo.smoothedRandom;
    smooth[numLFOs] = lfo.shape.load() == kRandom;
    lfos[numLFOs++] = k;
  }
  for (int frame = 0; frame < frames; ++frame) {
    for (int i = 0; i < numLFOs; ++i) {
      phases[i] += increments[i];
      if (phases[i] >= 1.0) {
        phases[i] -= 1.0;
        targets[i] = NextRandom();
      }
      if (smooth[i]) smoothed[i] += (targets[i] - smoothed[i]) * kRandomSmoothing;
    }
  }
  for (int i = 0; i < numLFOs; ++i) {
    LFOState& lfo = mLFOs[lfos[i]];
    lfo.phase = phases[i];
    lfo.randomTarget = targets[i];
    lfo.smoothedRandom = smoothed[i];
  }

  for (int k = 0; k < kNumSlots; ++k) {
    float value = 0.0f;
    switch (mSlots[k].source.load()) {
      case kLFO:
        value = LFOValue(mLFOs[k]);
        break;
      case kEnvelope: {
        // The envelope's settings stay put within the frames: its rates are worked out once.
        EnvelopeState& env = mEnvelopes[k];
        const EnvelopeRates rates = Rates(env);
        // Idle and Sustain repeat the same frame: once there, only the last frame is needed.
        for (int frame = 0; frame < frames - 1 && IsMoving(env.stage); ++frame) StepEnvelope(env, rates);
        value = StepEnvelope(env, rates);
        break;
      }
      case kMacro:
        value = mMacroValues[k] * 2.0f - 1.0f;
        break;
      case kVelocity:
        value = mVelocity * 2.0f - 1.0f;
        break;
      case kPressure:
        value = mPressure * 2.0f - 1.0f;
        break;
      default:
        break;
    }
    mSourceValues[k] = value;
  }
}

}  // namespace BK

#include "engine/reso/fm_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include <bit>
#include <climits>
#include <type_traits>

#include "engine/base/rest_gate.h"
#include "engine/base/vector_width.h"
#include "engine/reso/float_lanes.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

constexpr float kSampleRate = 48000.0f;       // the engine's fixed internal rate
constexpr float kPhaseScale = 4294967296.0f;  // 2^32: phase units per cycle
constexpr float kOffsetScale = 536870912.0f;  // 2^29: phase offsets are converted at 1/8 of the phase scale

// Phase-accumulator word of a value already scaled to phase units (2^32 per cycle), of any sign
// and size: the integer part wraps modulo 2^32, so 1.25 cycles act as 0.25. Beyond the 64-bit range
// and for NaN the conversion gives 2^63, whose low 32 bits are 0: the phase does not move. (Floats
// of magnitude 2^33 and above are multiples of 2^32, so they do not move it either.)
inline uint32_t ScaledToPhase(float scaled) { return static_cast<uint32_t>(_mm_cvttss_si64(_mm_set_ss(scaled))); }

// Phase offset of v cycles, given as w = v x 2^29 (an exact scaling): ((v + 4) x 2^29) x 8, the
// +4 keeping offsets down to -4 cycles positive before the conversion. (v + 4) x 2^29 is
// w + 2^31 exactly, since scaling by a power of two commutes with rounding.
inline uint32_t ScaledOffsetToPhase(float w) { return ScaledToPhase(w + 2147483648.0f) * 8u; }

// Sine of a 32-bit phase: top 12 bits index the 4096-step table, the next 20 interpolate.
inline float Sine(uint32_t phase) {
  const uint32_t i = phase >> 20;
  const float t = static_cast<float>(phase & 0xFFFFFu) * (1.0f / 1048576.0f);
  const float a = lut_sine[i];
  const float b = lut_sine[i + 1];
  return a + (b - a) * t;
}

// The voices side by side, one to a lane.
using UInt4 = uint32_t __attribute__((vector_size(16)));

// Lanes of a where mask is set, of b elsewhere.
inline Float4 Select(Int4 mask, Float4 a, Float4 b) {
  return std::bit_cast<Float4>((mask & std::bit_cast<Int4>(a)) | (~mask & std::bit_cast<Int4>(b)));
}

inline Float4 Abs(Float4 x) { return std::bit_cast<Float4>(std::bit_cast<Int4>(x) & INT32_MAX); }

// Scaled values beyond which the lanes' phase conversion does not hold (1.5 x 2^32).
constexpr float kLanePhaseLimit = 6442450944.0f;

// ScaledToPhase lane by lane, for magnitudes below kLanePhaseLimit: beyond 2^31 either way a value
// is a multiple of 256, and moving it by 2^32 (exactly) into the 32-bit range keeps its low 32 bits.
inline UInt4 ScaledToPhase(Float4 x) {
  constexpr float kHalfRange = 2147483648.0f;  // 2^31
  x = Select(x >= kHalfRange, x - 2.0f * kHalfRange, x);
  x = Select(x < -kHalfRange, x + 2.0f * kHalfRange, x);
  return std::bit_cast<UInt4>(_mm_cvttps_epi32(x));
}

inline UInt4 ScaledOffsetToPhase(Float4 w) { return ScaledToPhase(w + 2147483648.0f) * 8u; }

inline Float4 Sine(UInt4 phase) {
  const UInt4 i = phase >> 20;
  const Float4 t = __builtin_convertvector(std::bit_cast<Int4>(phase & 0xFFFFFu), Float4) * (1.0f / 1048576.0f);
  const Float4 a = {lut_sine[i[0]], lut_sine[i[1]], lut_sine[i[2]], lut_sine[i[3]]};
  const Float4 b = {lut_sine[i[0] + 1], lut_sine[i[1] + 1], lut_sine[i[2] + 1], lut_sine[i[3] + 1]};
  return a + (b - a) * t;
}

// Sine of lanes of phases as Sine above, each lane's two neighbouring table entries read at once.
inline Float4 SineOfPairs(UInt4 phase) {
  const UInt4 i = phase >> 20;
  const Float4 t = __builtin_convertvector(std::bit_cast<Int4>(phase & 0xFFFFFu), Float4) * (1.0f / 1048576.0f);
  const auto pair = [](uint32_t k) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lut_sine[k])));
  };
  const __m128 pairs01 = _mm_movelh_ps(pair(i[0]), pair(i[1]));  // a0 b0 a1 b1
  const __m128 pairs23 = _mm_movelh_ps(pair(i[2]), pair(i[3]));  // a2 b2 a3 b3
  const Float4 a = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
  const Float4 b = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
  return a + (b - a) * t;
}

// Modulator interval in semitones for a ratio setting of 0..1. The last entry of the quantiser is
// read directly so that a ratio of 1 stays inside the table.
inline float QuantizedInterval(float ratio) {
  if (!(ratio > 0.0f)) ratio = 0.0f;
  if (ratio >= 1.0f) return lut_fm_frequency_quantizer.back();
  return dsp::Interpolate(lut_fm_frequency_quantizer, ratio, 128.0f);
}

// Envelope amount: full below damping 0.9, then fading to 0 at damping 1, where the voice is a
// steady drone. The min() keeps it exactly 1 at the boundary despite rounding.
inline float EnvelopeAmount(float damping) { return std::min(1.0f, 10.0f * (1.0f - damping)); }

// Per-sample coefficient of a decay that falls by 60 dB in rt60 samples.
inline float DecayCoefficient(float rt60) { return 1.0f - std::pow(0.001f, 1.0f / rt60); }

// A setting that moves linearly through a chunk of n samples, each step adding the increment
// first, so that the last sample lands on the target (up to rounding).
struct Ramp {
  float value, increment;
  float Next() {
    value += increment;
    return value;
  }
};

Ramp MakeRamp(float& stored, float target, size_t n) {
  const Ramp ramp = {stored, (target - stored) / static_cast<float>(n)};
  stored = target;
  return ramp;
}

}  // namespace

void FMVoice::Init() {
  frequency_ = 220.0f / kSampleRate;
  ratio_ = 0.5f;
  brightness_ = 0.5f;
  damping_ = 0.5f;
  feedback_amount_ = 0.0f;

  previous_carrier_frequency_ = frequency_;
  previous_modulator_frequency_ = frequency_;
  previous_brightness_ = brightness_;
  previous_feedback_ = 0.0f;

  amplitude_envelope_ = 0.0f;
  brightness_envelope_ = 0.0f;
  gain_ = 0.0f;
  fm_amount_ = 0.0f;

  carrier_phase_ = 0;
  modulator_phase_ = 0;
  previous_sample_ = 0.0f;

  // Band splits at 160 Hz and 1.6 kHz with damping 2 (resonance 0.5): gentle, non-ringing.
  low_split_.SetFrequencyAndResonance(160.0f / kSampleRate, 0.5f);
  low_split_.Reset();
  high_split_.SetFrequencyAndResonance(1600.0f / kSampleRate, 0.5f);
  high_split_.Reset();

  // One-pole follower coefficients per sample (low, mid, high): the higher bands respond faster,
  // and every band attacks faster than it releases.
  attack_[0] = 0.0033333f;
  attack_[1] = 0.0105409f;
  attack_[2] = 0.1290994f;
  decay_[0] = 0.0007454f;
  decay_[1] = 0.0033333f;
  decay_[2] = 0.0105409f;
  band_levels_[0] = band_levels_[1] = band_levels_[2] = 0.0f;
  centroid_ = 0.0f;

  // Nothing derived yet: these bits are a NaN that no setting compares equal to.
  derived_damping_ = derived_ratio_ = kNoSetting;
  amplitude_decay_ = brightness_decay_ = modulator_ratio_ = 0.0f;
}

namespace {

// The same helpers on one voice (a float) as on lanes of voices.
inline float Select(bool condition, float a, float b) { return condition ? a : b; }
inline float Abs(float x) { return std::fabs(x); }
template <typename T>
T Splat(float x) {
  if constexpr (std::is_same_v<T, float>) {
    return x;
  } else {
    return Broadcast(x);
  }
}

// What a step evaluates of the operators: both; or the carrier alone, for a modulation index of 0,
// where the modulator's offset to the carrier converts to 0 whatever the modulator (the previous
// sample moves as with both; out and aux are left as they are).
enum class Operators { kBoth, kCarrier };

// One sample of a voice, or of voices side by side in lanes (T float or Float4): follower,
// envelopes, modulation index, operators and gain. `s` holds the running state, `c` the chunk's
// settings and this block's ramps.
template <bool kFrequencyFeedback, bool kPhaseFeedback, Operators kOperators = Operators::kBoth, typename S, typename C,
          typename T>
[[gnu::always_inline]] inline void Step(S& s, const C& c, size_t i, T x, T& out, T& aux) {
  // Follower: the high split runs on x, the low split on the high split's low-pass; low, mid and
  // high bands are the low split's low- and high-pass and the high split's high-pass. Each band
  // level rises at its attack rate and falls at its decay rate.
  const T high = ChamberlinFilter::Step(x, s.high_f, s.high_damping, s.high_lp, s.high_bp);
  const T mid = ChamberlinFilter::Step(s.high_lp, s.low_f, s.low_damping, s.low_lp, s.low_bp);
  const T low = s.low_lp;
  s.level_low += Select(Abs(low) > s.level_low, s.attack[0], s.decay[0]) * (Abs(low) - s.level_low);
  s.level_mid += Select(Abs(mid) > s.level_mid, s.attack[1], s.decay[1]) * (Abs(mid) - s.level_mid);
  s.level_high += Select(Abs(high) > s.level_high, s.attack[2], s.decay[2]) * (Abs(high) - s.level_high);
  const T level = s.level_low + s.level_mid + s.level_high;
  // Spectral balance: 0 for energy in the low band only, towards 1 for energy in the high band.
  const T balance = (0.5f * s.level_mid + s.level_high) / (level + 0.001f);
  s.centroid += Select(balance > s.centroid, Splat<T>(0.05f), Splat<T>(0.001f)) * (balance - s.centroid);

  // Loudness follows the input level; brightness follows the spectral balance, weighted by a
  // parabola of the level that peaks at a level of 1.
  const T amplitude_target = level;
  const T brightness_target = s.centroid * 2.0f * level * (2.0f - level);
  s.amplitude_envelope += Select(amplitude_target > s.amplitude_envelope, Splat<T>(0.05f), c.amplitude_decay) *
                          (amplitude_target - s.amplitude_envelope);
  s.brightness_envelope += Select(brightness_target > s.brightness_envelope, Splat<T>(0.01f), c.brightness_decay) *
                           (brightness_target - s.brightness_envelope);

  // Modulation index: the brightness setting spans a window of depths, the brightness envelope
  // moves within it. The target is held at 0 or above: a negative index would make the gain's
  // smoothing coefficient negative below and let the voice run away under loud input.
  const T b = c.brightness_value[i];
  const T w = b * b;
  const auto low_depth = w < 0.5f;
  const T fm_min = Select(low_depth, Splat<T>(0.0f), 2.0f * w - 1.0f);
  const T fm_max = Select(low_depth, 2.0f * w, Splat<T>(1.0f));
  T fm_target = 2.0f * (fm_min + fm_max * (0.5f + c.envelope_amount * (s.brightness_envelope - 0.5f)));
  fm_target = Select(fm_target < 0.0f, Splat<T>(0.0f), fm_target);  // std::max(fm_target, 0)
  const T slew = 0.005f + 0.015f * fm_max;
  const T move = fm_target - s.fm_amount;
  s.fm_amount += Select(move < -slew, -slew, Select(slew < move, slew, move));  // std::clamp(move, -slew, slew)

  if constexpr (kOperators == Operators::kCarrier) {
    static_assert(!kPhaseFeedback, "the phase feedback only moves the modulator's read");
    if constexpr (kFrequencyFeedback) {
      s.modulator_phase += ScaledToPhase(c.modulator_step[i] * (1.0f + s.previous_sample * c.frequency_feedback));
    } else {
      s.modulator_phase += ScaledToPhase(c.modulator_step[i]);
    }
    s.carrier_phase += ScaledToPhase(c.carrier_step[i]);
    const T carrier = Sine(s.carrier_phase);
    s.gain += (0.005f + 0.045f * s.fm_amount) * (1.0f + c.envelope_amount * (s.amplitude_envelope - 1.0f) - s.gain);
    s.previous_sample += 0.1f * (carrier - s.previous_sample);
  } else {
    // Modulator, with frequency feedback (through its phase increment) or phase feedback. The
    // previous sample is always finite (it follows the carrier, a table sine), so a path whose
    // depth is 0 leaves the phase exactly as it is without it.
    if constexpr (kFrequencyFeedback) {
      s.modulator_phase += ScaledToPhase(c.modulator_step[i] * (1.0f + s.previous_sample * c.frequency_feedback));
    } else {
      s.modulator_phase += ScaledToPhase(c.modulator_step[i]);
    }
    auto modulator_read = s.modulator_phase;
    if constexpr (kPhaseFeedback) modulator_read += ScaledOffsetToPhase(c.phase_feedback_depth[i] * s.previous_sample);
    const T modulator = Sine(modulator_read);

    s.carrier_phase += ScaledToPhase(c.carrier_step[i]);
    const T carrier = Sine(s.carrier_phase + ScaledOffsetToPhase(s.fm_amount * kOffsetScale * modulator));

    // Deeper modulation also speeds up the gain's response.
    s.gain += (0.005f + 0.045f * s.fm_amount) * (1.0f + c.envelope_amount * (s.amplitude_envelope - 1.0f) - s.gain);

    out = (carrier + 0.5f * modulator) * s.gain;
    aux = 0.5f * modulator * s.gain;
    s.previous_sample += 0.1f * (carrier - s.previous_sample);
  }
}

}  // namespace

struct FMVoice::Chunk {
  float envelope_amount;
  float amplitude_decay, brightness_decay;  // per-sample coefficients of the envelopes' release
  float frequency_feedback;                 // depth of the modulator's frequency feedback
  Ramp carrier, modulator, brightness, phase_feedback;

  // The current block's values of the ramps, per sample: carrier and modulator frequencies in
  // phase units (2^32 per cycle), brightness, and the phase feedback depth in offset units (2^29
  // per cycle). Returns whether the phase feedback acts anywhere in the block.
  float carrier_step[kBlockSize], modulator_step[kBlockSize], brightness_value[kBlockSize],
      phase_feedback_depth[kBlockSize];
  bool RampBlock(size_t n) {
    bool phase_feedback_used = false;
    for (size_t i = 0; i < n; ++i) {
      carrier_step[i] = carrier.Next() * kPhaseScale;
      modulator_step[i] = modulator.Next() * kPhaseScale;
      brightness_value[i] = brightness.Next();
      const float r = phase_feedback.Next();
      phase_feedback_depth[i] = r > 0.0f ? 0.25f * r * r * kOffsetScale : 0.0f;
      phase_feedback_used |= r > 0.0f;
    }
    return phase_feedback_used;
  }
};

struct FMVoice::State {
  float high_lp, high_bp, high_f, high_damping, low_lp, low_bp, low_f, low_damping;
  float attack[3], decay[3];
  float level_low, level_mid, level_high, centroid;
  float amplitude_envelope, brightness_envelope, fm_amount, gain, previous_sample;
  uint32_t carrier_phase, modulator_phase;

  void Load(const FMVoice& v) {
    high_lp = v.high_split_.lp();
    high_bp = v.high_split_.bp();
    high_f = v.high_split_.f();
    high_damping = v.high_split_.damping();
    low_lp = v.low_split_.lp();
    low_bp = v.low_split_.bp();
    low_f = v.low_split_.f();
    low_damping = v.low_split_.damping();
    for (int b = 0; b < 3; ++b) {
      attack[b] = v.attack_[b];
      decay[b] = v.decay_[b];
    }
    level_low = v.band_levels_[0];
    level_mid = v.band_levels_[1];
    level_high = v.band_levels_[2];
    centroid = v.centroid_;
    amplitude_envelope = v.amplitude_envelope_;
    brightness_envelope = v.brightness_envelope_;
    fm_amount = v.fm_amount_;
    gain = v.gain_;
    previous_sample = v.previous_sample_;
    carrier_phase = v.carrier_phase_;
    modulator_phase = v.modulator_phase_;
  }

  void Store(FMVoice& v) const {
    v.high_split_.set_state(high_lp, high_bp);
    v.low_split_.set_state(low_lp, low_bp);
    v.band_levels_[0] = level_low;
    v.band_levels_[1] = level_mid;
    v.band_levels_[2] = level_high;
    v.centroid_ = centroid;
    v.amplitude_envelope_ = amplitude_envelope;
    v.brightness_envelope_ = brightness_envelope;
    v.fm_amount_ = fm_amount;
    v.gain_ = gain;
    v.previous_sample_ = previous_sample;
    v.carrier_phase_ = carrier_phase;
    v.modulator_phase_ = modulator_phase;
  }
};

// The running state of up to four voices, one to a lane; the same steps as State on lanes.
struct FMVoice::Lanes {
  Float4 high_lp = {}, high_bp = {}, high_f = {}, high_damping = {};
  Float4 low_lp = {}, low_bp = {}, low_f = {}, low_damping = {};
  Float4 attack[3] = {}, decay[3] = {};
  Float4 level_low = {}, level_mid = {}, level_high = {}, centroid = {};
  Float4 amplitude_envelope = {}, brightness_envelope = {}, fm_amount = {}, gain = {}, previous_sample = {};
  UInt4 carrier_phase = {}, modulator_phase = {};

  // Lanes past `count` run a silent voice whose output is not used.
  Lanes(FMVoice* const* voices, size_t count) {
    auto gather = [&](auto get) {
      float lanes[4] = {};
      for (size_t v = 0; v < count; ++v) lanes[v] = get(*voices[v]);
      return Float4{lanes[0], lanes[1], lanes[2], lanes[3]};
    };
    high_lp = gather([](const FMVoice& v) { return v.high_split_.lp(); });
    high_bp = gather([](const FMVoice& v) { return v.high_split_.bp(); });
    high_f = gather([](const FMVoice& v) { return v.high_split_.f(); });
    high_damping = gather([](const FMVoice& v) { return v.high_split_.damping(); });
    low_lp = gather([](const FMVoice& v) { return v.low_split_.lp(); });
    low_bp = gather([](const FMVoice& v) { return v.low_split_.bp(); });
    low_f = gather([](const FMVoice& v) { return v.low_split_.f(); });
    low_damping = gather([](const FMVoice& v) { return v.low_split_.damping(); });
    for (int b = 0; b < 3; ++b) {
      attack[b] = gather([b](const FMVoice& v) { return v.attack_[b]; });
      decay[b] = gather([b](const FMVoice& v) { return v.decay_[b]; });
    }
    level_low = gather([](const FMVoice& v) { return v.band_levels_[0]; });
    level_mid = gather([](const FMVoice& v) { return v.band_levels_[1]; });
    level_high = gather([](const FMVoice& v) { return v.band_levels_[2]; });
    centroid = gather([](const FMVoice& v) { return v.centroid_; });
    amplitude_envelope = gather([](const FMVoice& v) { return v.amplitude_envelope_; });
    brightness_envelope = gather([](const FMVoice& v) { return v.brightness_envelope_; });
    fm_amount = gather([](const FMVoice& v) { return v.fm_amount_; });
    gain = gather([](const FMVoice& v) { return v.gain_; });
    previous_sample = gather([](const FMVoice& v) { return v.previous_sample_; });
    uint32_t carrier[4] = {}, modulator[4] = {};
    for (size_t v = 0; v < count; ++v) {
      carrier[v] = voices[v]->carrier_phase_;
      modulator[v] = voices[v]->modulator_phase_;
    }
    carrier_phase = UInt4{carrier[0], carrier[1], carrier[2], carrier[3]};
    modulator_phase = UInt4{modulator[0], modulator[1], modulator[2], modulator[3]};
  }

  void Store(FMVoice* const* voices, size_t count) const {
    for (size_t v = 0; v < count; ++v) {
      FMVoice& voice = *voices[v];
      voice.high_split_.set_state(high_lp[v], high_bp[v]);
      voice.low_split_.set_state(low_lp[v], low_bp[v]);
      voice.band_levels_[0] = level_low[v];
      voice.band_levels_[1] = level_mid[v];
      voice.band_levels_[2] = level_high[v];
      voice.centroid_ = centroid[v];
      voice.amplitude_envelope_ = amplitude_envelope[v];
      voice.brightness_envelope_ = brightness_envelope[v];
      voice.fm_amount_ = fm_amount[v];
      voice.gain_ = gain[v];
      voice.previous_sample_ = previous_sample[v];
      voice.carrier_phase_ = carrier_phase[v];
      voice.modulator_phase_ = modulator_phase[v];
    }
  }

  // The chunk's settings, lane by lane, and the block's ramps per sample.
  struct Settings {
    Float4 envelope_amount, amplitude_decay, brightness_decay, frequency_feedback;
    Float4 carrier_step[kBlockSize], modulator_step[kBlockSize], brightness_value[kBlockSize],
        phase_feedback_depth[kBlockSize];
  };
};

bool FMVoice::MayRest() const {
  if (EnvelopeAmount(damping_) < 1.0f) return false;  // the drone sounds without excitation
  const float held[] = {gain_,          amplitude_envelope_, band_levels_[0],   band_levels_[1],   band_levels_[2],
                        low_split_.lp(), low_split_.bp(),    high_split_.lp(), high_split_.bp()};
  return std::all_of(std::begin(held), std::end(held), [](float x) { return x == 0.0f; });
}

void FMVoice::Rest(FMVoice* const* voices, size_t count, size_t n) {
  for (size_t v = 0; v < count; ++v) voices[v]->Rest(n);
}

void FMVoice::Rest(size_t n) {
  if (n == 0) return;
  Chunk c;
  const bool frequency_feedback = BeginChunk(c, n);
  State s;
  s.Load(*this);
  float unused = 0.0f;
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t block = std::min(kBlockSize, n - start);
    const bool phase_feedback = c.RampBlock(block);
    if (s.fm_amount == 0.0f) {
      // At index 0 the carrier does not hear the modulator (its offset converts to 0 whatever the
      // modulator): the modulator's sine can be left out while the index stays there.
      const State before = s;
      bool index_moved = false;
      for (size_t i = 0; i < block; ++i) {
        Step<true, false, Operators::kCarrier>(s, c, i, 0.0f, unused, unused);
        index_moved |= s.fm_amount != 0.0f;
      }
      if (!index_moved) continue;
      s = before;
    }
    s.Store(*this);
    RunBlockSilently(c, frequency_feedback, phase_feedback, block);
    s.Load(*this);
  }
  s.Store(*this);
}

void FMVoice::RunBlockSilently(Chunk& c, bool frequency_feedback_used, bool phase_feedback_used, size_t n) {
  static constexpr float kZeros[kBlockSize] = {};
  float dropped_out[kBlockSize], dropped_aux[kBlockSize];
  const float* const in[1] = {kZeros};
  float* const out[1] = {dropped_out};
  float* const aux[1] = {dropped_aux};
  FMVoice* const voice[1] = {this};
  RunBlock<1>(voice, &c, frequency_feedback_used, phase_feedback_used, in, out, aux, 0, n);
}

void FMVoice::Process(const float* in, float* out, float* aux, size_t n) {
  FMVoice* const voices[1] = {this};
  Process(voices, 1, &in, &out, &aux, n);
}

void FMVoice::Process(FMVoice* const* voices, size_t count, const float* const* in, float* const* out,
                      float* const* aux, size_t n) {
  switch (count) {
    case 0:
      return;
    case 1:
      return ProcessVoices<1>(voices, in, out, aux, n);
    case 2:
      return ProcessVoices<2>(voices, in, out, aux, n);
    case 3:
      return ProcessVoices<3>(voices, in, out, aux, n);
    default:
      return ProcessVoices<4>(voices, in, out, aux, n);
  }
}

bool FMVoice::BeginChunk(Chunk& c, size_t n) {
  c.envelope_amount = EnvelopeAmount(damping_);
  // What died away ends at exact zero (see MayRest).
  BK::LetGoBelowFloor(gain_);
  BK::LetGoBelowFloor(amplitude_envelope_);
  for (float& level : band_levels_) BK::LetGoBelowFloor(level);
  for (ChamberlinFilter* split : {&low_split_, &high_split_}) {
    float lp = split->lp(), bp = split->bp();
    BK::LetGoBelowFloor(lp, bp);
    split->set_state(lp, bp);
  }

  // Decay times of 0.1 s at damping 0, rising by 8 (amplitude) or 7 (brightness) octaves at 1.
  // (Kept from the last chunk while damping and ratio stay: they cost two powers and three
  // exponentials.)
  if (std::bit_cast<uint32_t>(damping_) != derived_damping_) {
    derived_damping_ = std::bit_cast<uint32_t>(damping_);
    amplitude_decay_ = DecayCoefficient(0.1f * dsp::SemitonesToRatio(96.0f * damping_) * kSampleRate);
    brightness_decay_ = DecayCoefficient(0.1f * dsp::SemitonesToRatio(84.0f * damping_) * kSampleRate);
  }
  c.amplitude_decay = amplitude_decay_;
  c.brightness_decay = brightness_decay_;
  if (std::bit_cast<uint32_t>(ratio_) != derived_ratio_) {
    derived_ratio_ = std::bit_cast<uint32_t>(ratio_);
    modulator_ratio_ = dsp::SemitonesToRatio(QuantizedInterval(ratio_));
  }

  const float modulator_frequency = std::min(frequency_ * modulator_ratio_, 0.5f);

  // Feedback below the centre modulates the modulator's frequency, above it its phase.
  const float feedback = 2.0f * (feedback_amount_ - 0.5f);
  c.frequency_feedback = feedback < 0.0f ? 0.5f * feedback * feedback : 0.0f;
  c.carrier = MakeRamp(previous_carrier_frequency_, frequency_, n);
  c.modulator = MakeRamp(previous_modulator_frequency_, modulator_frequency, n);
  c.brightness = MakeRamp(previous_brightness_, brightness_, n);
  c.phase_feedback = MakeRamp(previous_feedback_, feedback, n);
  return c.frequency_feedback != 0.0f;
}

template <size_t kVoices>
void FMVoice::ProcessVoices(FMVoice* const* voices, const float* const* in, float* const* out, float* const* aux,
                            size_t n) {
  if (n == 0) return;
  Chunk chunks[kVoices];
  bool frequency_feedback_used = false;
  for (size_t v = 0; v < kVoices; ++v) frequency_feedback_used |= voices[v]->BeginChunk(chunks[v], n);

  if constexpr (kVoices > 1) {
    RunLanes(voices, kVoices, chunks, frequency_feedback_used, in, out, aux, n);
    return;
  }
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t block = std::min(kBlockSize, n - start);
    bool phase_feedback_used = false;
    for (size_t v = 0; v < kVoices; ++v) phase_feedback_used |= chunks[v].RampBlock(block);
    RunBlock<kVoices>(voices, chunks, frequency_feedback_used, phase_feedback_used, in, out, aux, start, block);
  }
}

template <size_t kVoices>
void FMVoice::RunBlock(FMVoice* const* voices, Chunk* chunks, bool frequency_feedback_used, bool phase_feedback_used,
                       const float* const* in, float* const* out, float* const* aux, size_t offset, size_t n) {
  // (Both paths run in a block whose phase feedback is still ramping down as the frequency
  // feedback sets in.)
  if (frequency_feedback_used && phase_feedback_used) {
    Run<true, true, kVoices>(voices, chunks, in, out, aux, offset, n);
  } else if (frequency_feedback_used) {
    Run<true, false, kVoices>(voices, chunks, in, out, aux, offset, n);
  } else if (phase_feedback_used) {
    Run<false, true, kVoices>(voices, chunks, in, out, aux, offset, n);
  } else {
    Run<false, false, kVoices>(voices, chunks, in, out, aux, offset, n);
  }
}

template <bool kFrequencyFeedback, bool kPhaseFeedback, size_t kVoices>
void FMVoice::Run(FMVoice* const* voices, Chunk* chunks, const float* const* in, float* const* out, float* const* aux,
                  size_t offset, size_t n) {
  // The states in locals for the loop: stores to out and aux cannot touch them.
  State states[kVoices];
  for (size_t v = 0; v < kVoices; ++v) states[v].Load(*voices[v]);
  for (size_t i = 0; i < n; ++i) {
    for (size_t v = 0; v < kVoices; ++v) {
      Step<kFrequencyFeedback, kPhaseFeedback>(states[v], chunks[v], i, in[v][offset + i], out[v][offset + i],
                                               aux[v][offset + i]);
    }
  }
  for (size_t v = 0; v < kVoices; ++v) states[v].Store(*voices[v]);
}

void FMVoice::RunLanes(FMVoice* const* voices, size_t count, Chunk* chunks, bool frequency_feedback_used,
                       const float* const* in, float* const* out, float* const* aux, size_t n) {
  // The chunk's settings and ramps, one voice to a lane (silent lanes past count).
  Lanes::Settings settings;
  Float4 carrier = {}, carrier_increment = {}, modulator = {}, modulator_increment = {};
  Float4 brightness = {}, brightness_increment = {}, feedback = {}, feedback_increment = {};
  settings.envelope_amount = settings.amplitude_decay = settings.brightness_decay = settings.frequency_feedback =
      Float4{};
  for (size_t v = 0; v < count; ++v) {
    const Chunk& c = chunks[v];
    settings.envelope_amount[v] = c.envelope_amount;
    settings.amplitude_decay[v] = c.amplitude_decay;
    settings.brightness_decay[v] = c.brightness_decay;
    settings.frequency_feedback[v] = c.frequency_feedback;
    carrier[v] = c.carrier.value;
    carrier_increment[v] = c.carrier.increment;
    modulator[v] = c.modulator.value;
    modulator_increment[v] = c.modulator.increment;
    brightness[v] = c.brightness.value;
    brightness_increment[v] = c.brightness.increment;
    feedback[v] = c.phase_feedback.value;
    feedback_increment[v] = c.phase_feedback.increment;
  }

  Lanes lanes(voices, count);
  for (size_t offset = 0; offset < n; offset += kBlockSize) {
    const size_t block = std::min(kBlockSize, n - offset);
    // The ramps through the block, as Chunk::RampBlock computes them for one voice.
    Int4 phase_feedback_used = {};
    Int4 in_range = ~Int4{};
    for (size_t i = 0; i < block; ++i) {
      carrier += carrier_increment;
      modulator += modulator_increment;
      brightness += brightness_increment;
      feedback += feedback_increment;
      settings.carrier_step[i] = carrier * kPhaseScale;
      settings.modulator_step[i] = modulator * kPhaseScale;
      settings.brightness_value[i] = brightness;
      const Int4 positive = feedback > 0.0f;
      settings.phase_feedback_depth[i] = Select(positive, 0.25f * feedback * feedback * kOffsetScale, Float4{});
      phase_feedback_used |= positive;
      // Phase steps the lanes cannot convert exactly (and NaN) take the voice-by-voice loop. The
      // modulator's frequency feedback scales its step by at most 1.5.
      in_range &= (Abs(settings.carrier_step[i]) < kLanePhaseLimit) & (Abs(settings.modulator_step[i]) < kPhaseScale);
    }
    const bool phase_feedback =
        (phase_feedback_used[0] | phase_feedback_used[1] | phase_feedback_used[2] | phase_feedback_used[3]) != 0;

    if (!(in_range[0] & in_range[1] & in_range[2] & in_range[3])) {
      lanes.Store(voices, count);
      for (size_t v = 0; v < count; ++v) {
        for (size_t i = 0; i < block; ++i) {
          chunks[v].carrier_step[i] = settings.carrier_step[i][v];
          chunks[v].modulator_step[i] = settings.modulator_step[i][v];
          chunks[v].brightness_value[i] = settings.brightness_value[i][v];
          chunks[v].phase_feedback_depth[i] = settings.phase_feedback_depth[i][v];
        }
        FMVoice* const voice[1] = {voices[v]};
        RunBlock<1>(voice, &chunks[v], frequency_feedback_used, phase_feedback, &in[v], &out[v], &aux[v], offset,
                    block);
      }
      lanes = Lanes(voices, count);
      continue;
    }

    Float4 x[kBlockSize];
    for (size_t i = 0; i < block; ++i) x[i] = Float4{};
    for (size_t v = 0; v < count; ++v) {
      for (size_t i = 0; i < block; ++i) x[i][v] = in[v][offset + i];
    }
    Float4 out_lanes[kBlockSize], aux_lanes[kBlockSize];
    if (frequency_feedback_used && phase_feedback) {
      for (size_t i = 0; i < block; ++i) Step<true, true>(lanes, settings, i, x[i], out_lanes[i], aux_lanes[i]);
    } else if (frequency_feedback_used) {
      for (size_t i = 0; i < block; ++i) Step<true, false>(lanes, settings, i, x[i], out_lanes[i], aux_lanes[i]);
    } else if (phase_feedback) {
      for (size_t i = 0; i < block; ++i) Step<false, true>(lanes, settings, i, x[i], out_lanes[i], aux_lanes[i]);
    } else {
      for (size_t i = 0; i < block; ++i) Step<false, false>(lanes, settings, i, x[i], out_lanes[i], aux_lanes[i]);
    }
    for (size_t v = 0; v < count; ++v) {
      for (size_t i = 0; i < block; ++i) {
        out[v][offset + i] = out_lanes[i][v];
        aux[v][offset + i] = aux_lanes[i][v];
      }
    }
  }
  lanes.Store(voices, count);
}

}  // namespace reso

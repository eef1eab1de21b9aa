#include "engine/reso/fm_voice.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "engine/reso/parameter_ramp.h"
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

// a > b ? x : y, without a branch: the follower's comparisons of a noisy signal with its own
// level go either way at random, and a branch on them would be mispredicted half the time.
inline float SelectGreater(float a, float b, float x, float y) {
  const __m128 greater = _mm_cmpgt_ss(_mm_set_ss(a), _mm_set_ss(b));
  return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(greater, _mm_set_ss(x)), _mm_andnot_ps(greater, _mm_set_ss(y))));
}

// Sine of a 32-bit phase: top 12 bits index the 4096-step table, the next 20 interpolate.
inline float Sine(uint32_t phase) {
  const uint32_t i = phase >> 20;
  const float t = static_cast<float>(phase & 0xFFFFFu) * (1.0f / 1048576.0f);
  const float a = lut_sine[i];
  const float b = lut_sine[i + 1];
  return a + (b - a) * t;
}

// Modulator interval in semitones for a ratio setting of 0..1. The last entry of the quantiser is
// read directly so that a ratio of 1 stays inside the table.
inline float QuantizedInterval(float ratio) {
  if (!(ratio > 0.0f)) ratio = 0.0f;
  if (ratio >= 1.0f) return lut_fm_frequency_quantizer.back();
  return dsp::Interpolate(lut_fm_frequency_quantizer, ratio, 128.0f);
}

// Per-sample coefficient of a decay that falls by 60 dB in rt60 samples.
inline float DecayCoefficient(float rt60) { return 1.0f - std::pow(0.001f, 1.0f / rt60); }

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
}

void FMVoice::Process(const float* in, float* out, float* aux, size_t n) {
  if (n == 0) return;

  // Envelope amount: full below damping 0.9, then fading to 0 at damping 1, where the voice is
  // a steady drone. The min() keeps it exactly 1 at the boundary despite rounding.
  const float envelope_amount = std::min(1.0f, 10.0f * (1.0f - damping_));

  // Decay times of 0.1 s at damping 0, rising by 8 (amplitude) or 7 (brightness) octaves at 1.
  const float amplitude_decay = DecayCoefficient(0.1f * dsp::SemitonesToRatio(96.0f * damping_) * kSampleRate);
  const float brightness_decay = DecayCoefficient(0.1f * dsp::SemitonesToRatio(84.0f * damping_) * kSampleRate);

  const float modulator_frequency = std::min(frequency_ * dsp::SemitonesToRatio(QuantizedInterval(ratio_)), 0.5f);

  // Feedback below the centre modulates the modulator's frequency, above it its phase.
  const float feedback = 2.0f * (feedback_amount_ - 0.5f);
  const float frequency_feedback = feedback < 0.0f ? 0.5f * feedback * feedback : 0.0f;

  const int count = static_cast<int>(n);
  ParameterRamp carrier_frequency(previous_carrier_frequency_, frequency_, count);
  ParameterRamp modulator_frequency_ramp(previous_modulator_frequency_, modulator_frequency, count);
  ParameterRamp brightness(previous_brightness_, brightness_, count);
  ParameterRamp phase_feedback(previous_feedback_, feedback, count);

  const ChunkSettings settings = {envelope_amount, amplitude_decay, brightness_decay, frequency_feedback};
  // The previous sample is always finite (it follows the carrier, a table sine), so a feedback
  // path whose amount is 0 for the whole block leaves the phases exactly as they are without it.
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t block = std::min(kBlockSize, n - start);
    Ramps ramps;
    bool phase_feedback_used = false;
    for (size_t i = 0; i < block; ++i) {
      ramps.carrier[i] = carrier_frequency.Next() * kPhaseScale;
      ramps.modulator[i] = modulator_frequency_ramp.Next() * kPhaseScale;
      ramps.brightness[i] = brightness.Next();
      const float r = phase_feedback.Next();
      ramps.phase_feedback[i] = r > 0.0f ? 0.25f * r * r * kOffsetScale : 0.0f;
      phase_feedback_used |= r > 0.0f;
    }
    const float* x = in + start;
    // (Both paths run in a block whose phase feedback is still ramping down as the frequency
    // feedback sets in.)
    if (frequency_feedback != 0.0f && phase_feedback_used) {
      Run<true, true>(settings, ramps, x, out + start, aux + start, block);
    } else if (frequency_feedback != 0.0f) {
      Run<true, false>(settings, ramps, x, out + start, aux + start, block);
    } else if (phase_feedback_used) {
      Run<false, true>(settings, ramps, x, out + start, aux + start, block);
    } else {
      Run<false, false>(settings, ramps, x, out + start, aux + start, block);
    }
  }
}

template <bool kFrequencyFeedback, bool kPhaseFeedback>
void FMVoice::Run(const ChunkSettings& settings, const Ramps& ramps, const float* in, float* out, float* aux,
                  size_t n) {
  // The state in locals for the loop: stores to out and aux cannot touch them.
  ChamberlinFilter high_split = high_split_;
  ChamberlinFilter low_split = low_split_;
  float level_low = band_levels_[0], level_mid = band_levels_[1], level_high = band_levels_[2];
  float centroid = centroid_;
  float amplitude_envelope = amplitude_envelope_;
  float brightness_envelope = brightness_envelope_;
  float fm_amount = fm_amount_;
  float gain = gain_;
  uint32_t carrier_phase = carrier_phase_;
  uint32_t modulator_phase = modulator_phase_;
  float previous_sample = previous_sample_;
  const float envelope_amount = settings.envelope_amount;

  for (size_t i = 0; i < n; ++i) {
    // Follower: the high split runs on x, the low split on the high split's low-pass; low, mid and
    // high bands are the low split's low- and high-pass and the high split's high-pass.
    const float high = high_split.Process(in[i]);
    const float mid = low_split.Process(high_split.lp());
    const float low = low_split.lp();
    level_low += SelectGreater(std::fabs(low), level_low, attack_[0], decay_[0]) * (std::fabs(low) - level_low);
    level_mid += SelectGreater(std::fabs(mid), level_mid, attack_[1], decay_[1]) * (std::fabs(mid) - level_mid);
    level_high += SelectGreater(std::fabs(high), level_high, attack_[2], decay_[2]) * (std::fabs(high) - level_high);
    const float level = level_low + level_mid + level_high;
    // Spectral balance: 0 for energy in the low band only, towards 1 for energy in the high band.
    const float balance = (0.5f * level_mid + level_high) / (level + 0.001f);
    centroid += SelectGreater(balance, centroid, 0.05f, 0.001f) * (balance - centroid);

    // Loudness follows the input level; brightness follows the spectral balance, weighted by a
    // parabola of the level that peaks at a level of 1.
    const float amplitude_target = level;
    const float brightness_target = centroid * 2.0f * level * (2.0f - level);
    amplitude_envelope += SelectGreater(amplitude_target, amplitude_envelope, 0.05f, settings.amplitude_decay) *
                          (amplitude_target - amplitude_envelope);
    brightness_envelope += SelectGreater(brightness_target, brightness_envelope, 0.01f, settings.brightness_decay) *
                           (brightness_target - brightness_envelope);

    // Modulation index: the brightness setting spans a window of depths, the brightness envelope
    // moves within it. The target is held at 0 or above: a negative index would make the gain's
    // smoothing coefficient negative below and let the voice run away under loud input.
    const float b = ramps.brightness[i];
    const float w = b * b;
    const float fm_min = w < 0.5f ? 0.0f : 2.0f * w - 1.0f;
    const float fm_max = w < 0.5f ? 2.0f * w : 1.0f;
    float fm_target = 2.0f * (fm_min + fm_max * (0.5f + envelope_amount * (brightness_envelope - 0.5f)));
    fm_target = std::max(fm_target, 0.0f);
    const float slew = 0.005f + 0.015f * fm_max;
    fm_amount += std::clamp(fm_target - fm_amount, -slew, slew);

    // Modulator, with frequency feedback (through its phase increment) or phase feedback.
    if constexpr (kFrequencyFeedback) {
      modulator_phase += ScaledToPhase(ramps.modulator[i] * (1.0f + previous_sample * settings.frequency_feedback));
    } else {
      modulator_phase += ScaledToPhase(ramps.modulator[i]);
    }
    uint32_t modulator_read = modulator_phase;
    if constexpr (kPhaseFeedback) modulator_read += ScaledOffsetToPhase(ramps.phase_feedback[i] * previous_sample);
    const float modulator = Sine(modulator_read);

    carrier_phase += ScaledToPhase(ramps.carrier[i]);
    const float carrier = Sine(carrier_phase + ScaledOffsetToPhase(fm_amount * kOffsetScale * modulator));

    // Deeper modulation also speeds up the gain's response.
    gain += (0.005f + 0.045f * fm_amount) * (1.0f + envelope_amount * (amplitude_envelope - 1.0f) - gain);

    out[i] = (carrier + 0.5f * modulator) * gain;
    aux[i] = 0.5f * modulator * gain;
    previous_sample += 0.1f * (carrier - previous_sample);
  }

  high_split_ = high_split;
  low_split_ = low_split;
  band_levels_[0] = level_low;
  band_levels_[1] = level_mid;
  band_levels_[2] = level_high;
  centroid_ = centroid;
  amplitude_envelope_ = amplitude_envelope;
  brightness_envelope_ = brightness_envelope;
  fm_amount_ = fm_amount;
  gain_ = gain;
  carrier_phase_ = carrier_phase;
  modulator_phase_ = modulator_phase;
  previous_sample_ = previous_sample;
}

}  // namespace reso

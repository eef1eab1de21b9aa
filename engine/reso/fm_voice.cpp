#include "engine/reso/fm_voice.h"

#include <algorithm>
#include <cmath>

#include "engine/reso/parameter_ramp.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

constexpr float kSampleRate = 48000.0f;  // the engine's fixed internal rate

// Phase-accumulator word for a real number of cycles, of any sign and size: the scaled value goes
// through a signed 64-bit integer and wraps modulo 2^32, so an increment of 1.25 cycles per sample
// acts as 0.25. Values beyond the 64-bit range (and NaN) give 0.
inline uint32_t CyclesToPhase(float cycles) {
  const float scaled = cycles * 4294967296.0f;  // 2^32
  if (!(std::fabs(scaled) < 9.0e18f)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(scaled));
}

// Phase offset of v cycles, built as ((v + 4) x 2^29) x 8 so that offsets down to -4 cycles stay
// positive before the conversion; larger offsets of either sign wrap through the 64-bit path.
inline uint32_t OffsetToPhase(float v) {
  const float scaled = (v + 4.0f) * 536870912.0f;  // 2^29
  if (!(std::fabs(scaled) < 9.0e18f)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(scaled)) * 8u;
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

float FMVoice::Follow(float x) {
  const float high = high_split_.Process(x);
  const float mid = low_split_.Process(high_split_.lp());
  const float bands[3] = {low_split_.lp(), mid, high};
  for (int b = 0; b < 3; ++b) {
    const float level = std::fabs(bands[b]);
    const float coefficient = level > band_levels_[b] ? attack_[b] : decay_[b];
    band_levels_[b] += coefficient * (level - band_levels_[b]);
  }
  const float sum = band_levels_[0] + band_levels_[1] + band_levels_[2];
  // Spectral balance: 0 for energy in the low band only, towards 1 for energy in the high band.
  const float balance = (0.5f * band_levels_[1] + band_levels_[2]) / (sum + 0.001f);
  centroid_ += (balance > centroid_ ? 0.05f : 0.001f) * (balance - centroid_);
  return sum;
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

  for (size_t i = 0; i < n; ++i) {
    const float level = Follow(in[i]);

    // Loudness follows the input level; brightness follows the spectral balance, weighted by a
    // parabola of the level that peaks at a level of 1.
    const float amplitude_target = level;
    const float brightness_target = centroid_ * 2.0f * level * (2.0f - level);
    amplitude_envelope_ +=
        (amplitude_target > amplitude_envelope_ ? 0.05f : amplitude_decay) * (amplitude_target - amplitude_envelope_);
    brightness_envelope_ += (brightness_target > brightness_envelope_ ? 0.01f : brightness_decay) *
                            (brightness_target - brightness_envelope_);

    // Modulation index: the brightness setting spans a window of depths, the brightness envelope
    // moves within it. The target is held at 0 or above: a negative index would make the gain's
    // smoothing coefficient negative below and let the voice run away under loud input.
    const float b = brightness.Next();
    const float w = b * b;
    const float fm_min = w < 0.5f ? 0.0f : 2.0f * w - 1.0f;
    const float fm_max = w < 0.5f ? 2.0f * w : 1.0f;
    float fm_target = 2.0f * (fm_min + fm_max * (0.5f + envelope_amount * (brightness_envelope_ - 0.5f)));
    fm_target = std::max(fm_target, 0.0f);
    const float slew = 0.005f + 0.015f * fm_max;
    fm_amount_ += std::clamp(fm_target - fm_amount_, -slew, slew);

    // Modulator, with frequency feedback (through its phase increment) or phase feedback.
    modulator_phase_ += CyclesToPhase(modulator_frequency_ramp.Next() * (1.0f + previous_sample_ * frequency_feedback));
    const float r = phase_feedback.Next();
    const float modulator_feedback = r > 0.0f ? 0.25f * r * r : 0.0f;
    const float modulator = Sine(modulator_phase_ + OffsetToPhase(modulator_feedback * previous_sample_));

    carrier_phase_ += CyclesToPhase(carrier_frequency.Next());
    const float carrier = Sine(carrier_phase_ + OffsetToPhase(fm_amount_ * modulator));

    // Deeper modulation also speeds up the gain's response.
    gain_ += (0.005f + 0.045f * fm_amount_) * (1.0f + envelope_amount * (amplitude_envelope_ - 1.0f) - gain_);

    out[i] = (carrier + 0.5f * modulator) * gain_;
    aux[i] = 0.5f * modulator * gain_;
    previous_sample_ += 0.1f * (carrier - previous_sample_);
  }
}

}  // namespace reso

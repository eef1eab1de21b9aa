#include "engine/reso/string_model.h"

#include <algorithm>
#include <cmath>

#include "engine/reso/parameter_ramp.h"
#include "engine/reso/random.h"
#include "engine/reso/tables.h"

namespace reso {

namespace {

// Engine sample rate: all frequencies inside the resonator part are normalised to it.
constexpr float kSampleRate = 48000.0f;

// Pole of the bridge's DC blocker: a corner of about 3 Hz (1 - 20 / 48000).
constexpr float kBridgeBlockerPole = 1.0f - 20.0f / kSampleRate;

// Loop low-pass: critically damped (resonance 0.5), so it never rings inside the loop.
constexpr float kLowPassResonance = 0.5f;

// Delay-line positions beyond this many samples (or NaN) can only come from a loop that has
// already left any sensible range; they are read at 0 so that the float-to-integer conversion of
// the read stays defined. Every position inside the range wraps into its line.
constexpr float kMaxReadPosition = 1048576.0f;

float SafeReadPosition(float d) { return std::fabs(d) < kMaxReadPosition ? d : 0.0f; }

float Clamp01(float x) {
  if (!(x > 0.0f)) return 0.0f;  // also NaN
  return x > 1.0f ? 1.0f : x;
}

}  // namespace

void String::LossFilter::Configure(float new_gain, float new_brightness, size_t n) {
  if (n == 0) {
    gain = new_gain;
    brightness = new_brightness;
    gain_step = brightness_step = 0.0f;
    return;
  }
  const float scale = 1.0f / static_cast<float>(n);
  gain_step = (new_gain - gain) * scale;
  brightness_step = (new_brightness - brightness) * scale;
}

void String::Init(bool enable_dispersion) {
  dispersion_enabled_ = enable_dispersion ? 1 : 0;
  string_.Init();
  stretch_.Init();
  fir_damping_filter_ = {};
  iir_damping_filter_.Reset();

  frequency_ = 220.0f / kSampleRate;
  dispersion_ = 0.25f;
  brightness_ = 0.5f;
  damping_ = 0.3f;
  position_ = 0.8f;
  delay_ = 1.0f / frequency_;
  clamped_position_ = 0.0f;
  previous_dispersion_ = 0.0f;
  previous_damping_compensation_ = 0.0f;
  dispersion_noise_ = 0.0f;
  // A string that starts below about 23.5 Hz computes its first loop sample on the first output
  // sample, as a string at a normal pitch does.
  resampling_phase_ = 1.0f;
  out_samples_[0] = out_samples_[1] = 0.0f;
  aux_samples_[0] = aux_samples_[1] = 0.0f;
  curved_bridge_ = 0.0f;
  dc_blocker_.Init(kBridgeBlockerPole);
}

void String::Process(const float* in, float* out, float* aux, size_t n) {
  if (dispersion_enabled_) {
    ProcessInternal<true>(in, out, aux, n);
  } else {
    ProcessInternal<false>(in, out, aux, n);
  }
}

template <bool kDispersion>
void String::ProcessInternal(const float* __restrict in, float* __restrict out, float* __restrict aux,
                             size_t n) {
  const float frequency = frequency_ > 0.0f ? frequency_ : 0.0f;  // NaN too: a frozen string
  const float damping = Clamp01(damping_);
  const float brightness = Clamp01(brightness_);
  const int steps = static_cast<int>(n);

  // Loop length in loop samples. Below about 23.5 Hz the line is too short for a whole period:
  // the loop then runs at src loop samples per output sample instead.
  float delay = 1.0f / frequency;
  if (!(delay > kMinDelay)) delay = kMinDelay;
  if (delay > kMaxDelay) delay = kMaxDelay;
  float src = delay * frequency;
  if (src >= 0.9999f) {
    resampling_phase_ = 1.0f;
    src = 1.0f;
  }

  // Pick-up point as a fraction of the loop, kept 1 % away from either end.
  const float clamped_position = 0.5f - 0.98f * std::fabs(position_ - 0.5f);
  ParameterRamp delay_ramp(delay_, delay, steps);
  ParameterRamp position_ramp(clamped_position_, clamped_position, steps);
  ParameterRamp dispersion_ramp(previous_dispersion_, dispersion_, steps);

  // Decay time: 70 ms at damping 0 up to 0.07 x 2^8 = 17.9 s at damping 1, on a curved scale.
  // The loss gain per loop then brings the loop down by 120 semitones (60 dB) over rt60.
  const float lf = damping * (2.0f - damping);
  const float rt60 = 0.07f * dsp::SemitonesToRatio(lf * 96.0f) * kSampleRate;
  const float loss_semitones = std::max(-120.0f * delay / src / rt60, -127.0f);
  float loss_gain = dsp::SemitonesToRatio(loss_semitones);
  float fir_brightness = brightness * brightness;
  // Loop low-pass corner, 24 to 84 semitones above the fundamental.
  float cutoff_semitones = std::min(24.0f + 48.0f * damping * damping + 24.0f * brightness * brightness, 84.0f);
  float lowpass_frequency = std::min(frequency * dsp::SemitonesToRatio(cutoff_semitones), 0.499f);

  // The last 5 % of damping crossfade to a lossless, unfiltered loop: infinite sustain.
  if (damping >= 0.95f) {
    const float t = 20.0f * (damping - 0.95f);
    loss_gain += t * (1.0f - loss_gain);
    fir_brightness += t * (1.0f - fir_brightness);
    lowpass_frequency += t * (0.4999f - lowpass_frequency);
    cutoff_semitones += t * (128.0f - cutoff_semitones);
  }

  fir_damping_filter_.Configure(loss_gain, fir_brightness, n);
  iir_damping_filter_.SetFrequencyAndResonance<FrequencyApproximation::kSixTerm>(lowpass_frequency,
                                                                                 kLowPassResonance);
  // The low-pass delays the fundamental by lut_svf_shift periods (c semitones below the corner);
  // the loop is shortened by as much so that the pitch stays put.
  const float compensation = 1.0f - dsp::Interpolate(lut_svf_shift, cutoff_semitones, 1.0f);
  ParameterRamp compensation_ramp(previous_damping_compensation_, compensation, steps);

  // Low-pass coefficient of the dispersion noise: brighter strings get faster noise.
  const float noise_filter = kDispersion ? dsp::SemitonesToRatio((brightness - 1.0f) * 48.0f) : 0.0f;

  for (size_t i = 0; i < n; ++i) {
    resampling_phase_ += src;
    if (resampling_phase_ > 1.0f) {
      resampling_phase_ -= 1.0f;
      float d = delay_ramp.Next();
      const float comb_delay = d * position_ramp.Next();
      // One sample of the loop is in the loss filter; the low-pass takes its share through the
      // compensation.
      d = d * compensation_ramp.Next() - 1.0f;

      float s;
      if constexpr (kDispersion) {
        const float u = dsp::Random::GetFloat();
        dispersion_noise_ += noise_filter * ((2.0f * u - 1.0f) / (0.2f + noise_filter) - dispersion_noise_);
        const float x = dispersion_ramp.Next();
        // Share of the loop delay spent in the stretching allpass.
        const float stretch_point = x <= 0.0f ? 0.0f : 0.475f * x * (2.0f - x);
        const float noise_amount = x > 0.75f ? 4.0f * (x - 0.75f) : 0.0f;
        const float bridge = x < 0.0f ? -x : 0.0f;
        // Noise shakes the loop length by up to 2.5 % per unit of noise; the curved bridge
        // shortens it as the string swings into it. Without a bridge its term is 0 and is left
        // out, so that the loop length does not wait for the previous sample's bridge state.
        float scale = 1.0f + 0.025f * noise_amount * noise_amount * dispersion_noise_;
        if (bridge != 0.0f) scale -= 0.01f * bridge * bridge * curved_bridge_;
        d *= scale;
        d = SafeReadPosition(d);
        // Allpass gain: -0.618 at full stretch, falling to 0 as x goes to 0.
        const float allpass_gain = -0.618f * x / (0.15f + std::fabs(x));
        const float allpass_delay = d * stretch_point;
        const float main_delay = d - allpass_delay;
        if (allpass_delay >= 4.0f && main_delay >= 4.0f) {
          s = string_.ReadHermite(main_delay);
          s = stretch_.Allpass(s, static_cast<size_t>(allpass_delay), allpass_gain);
        } else {
          s = string_.ReadHermite(d);
        }
        const float blocked = dc_blocker_.Process(s);  // runs always: its state stays current
        if (bridge != 0.0f) s += bridge * (blocked - s);
        // The bridge touches the string once it swings more than 0.025 away, harder on the
        // negative side.
        const float v = std::fabs(s) - 0.025f;
        curved_bridge_ = (std::fabs(v) + v) * (s > 0.0f ? 1.0f : -1.5f);
      } else {
        s = string_.ReadHermite(d);
      }

      s += in[i];
      s = fir_damping_filter_.Process(s);
      s = iir_damping_filter_.ProcessLowPass(s);
      string_.Write(s);

      out_samples_[1] = out_samples_[0];
      out_samples_[0] = s;
      aux_samples_[1] = aux_samples_[0];
      aux_samples_[0] = string_.ReadLinear(comb_delay);
    }
    out[i] += out_samples_[1] + (out_samples_[0] - out_samples_[1]) * resampling_phase_;
    aux[i] += aux_samples_[1] + (aux_samples_[0] - aux_samples_[1]) * resampling_phase_;
  }
}

}  // namespace reso

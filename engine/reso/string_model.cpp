#include "engine/reso/string_model.h"

#include <algorithm>
#include <cmath>

#include "engine/reso/parameter_ramp.h"
#include "engine/reso/random.h"
#include "engine/reso/tables.h"
#include "engine/base/clamp.h"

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

// What the dispersion stage takes from a dispersion value x (-1..1).
struct DispersionShape {
  float stretch_point;  // share of the loop delay spent in the stretching allpass
  float noise_depth;    // loop-length shake per unit of dispersion noise, 0.025 x noise amount^2
  float bridge;         // depth of the curved bridge, 0 for x >= 0
  float bridge_depth;   // loop-length shortening per unit of bridge state, 0.01 x bridge^2
  float allpass_gain;   // -0.618 at full stretch, falling to 0 as x goes to 0

  static DispersionShape Of(float x) {
    DispersionShape shape;
    shape.stretch_point = x <= 0.0f ? 0.0f : 0.475f * x * (2.0f - x);
    // Above 0.75 the loop length is shaken by noise.
    const float noise_amount = x > 0.75f ? 4.0f * (x - 0.75f) : 0.0f;
    shape.noise_depth = 0.025f * noise_amount * noise_amount;
    shape.bridge = x < 0.0f ? -x : 0.0f;
    shape.bridge_depth = 0.01f * shape.bridge * shape.bridge;
    shape.allpass_gain = -0.618f * x / (0.15f + std::fabs(x));
    return shape;
  }
};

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
void String::ProcessInternal(const float* __restrict in, float* __restrict out, float* __restrict aux, size_t n) {
  const float frequency = frequency_ > 0.0f ? frequency_ : 0.0f;  // NaN too: a frozen string
  const float damping = BK::Clamp01(damping_);
  const float brightness = BK::Clamp01(brightness_);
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
  iir_damping_filter_.SetFrequencyAndResonance<FrequencyApproximation::kSixTerm>(lowpass_frequency, kLowPassResonance);
  // The low-pass delays the fundamental by lut_svf_shift periods (c semitones below the corner);
  // the loop is shortened by as much so that the pitch stays put.
  const float compensation = 1.0f - dsp::Interpolate(lut_svf_shift, cutoff_semitones, 1.0f);
  ParameterRamp compensation_ramp(previous_damping_compensation_, compensation, steps);

  // Low-pass coefficient of the dispersion noise: brighter strings get faster noise.
  const float noise_filter = kDispersion ? dsp::SemitonesToRatio((brightness - 1.0f) * 48.0f) : 0.0f;
  const float noise_scale = 0.2f + noise_filter;

  // A dispersion that holds still through the chunk (the usual case) has its shape worked out once.
  const bool dispersion_steady = dispersion_ramp.increment() == 0.0f;
  DispersionShape shape = DispersionShape::Of(dispersion_ramp.value() + dispersion_ramp.increment());

  // The sample loops work on local copies of the loop's state: stores into the delay lines and the
  // output buffers then cannot force the filter states through memory on every sample.
  using Tap = StringLine::Tap;
  StringLine::Cursor line = string_.cursor();
  StretchLine::Cursor stretch = stretch_.cursor();
  LossFilter fir = fir_damping_filter_;
  StateVariableFilter lowpass = iir_damping_filter_;
  DcBlockFilter blocker = dc_blocker_;
  float dispersion_noise = dispersion_noise_;
  float curved_bridge = curved_bridge_;
  uint32_t random = dsp::Random::state();
  float out_newest = out_samples_[0];
  float out_previous = out_samples_[1];
  float aux_newest = aux_samples_[0];
  float aux_previous = aux_samples_[1];

  // Next value of the low-passed dispersion noise.
  auto next_dispersion_noise = [&]() __attribute__((always_inline)) {
    random = dsp::Random::Next(random);
    const float u = dsp::Random::ToFloat(random);
    dispersion_noise += noise_filter * ((2.0f * u - 1.0f) / noise_scale - dispersion_noise);
    return dispersion_noise;
  };

  // Loop delay d (loss filter and low-pass compensated) scaled by the dispersion noise and the
  // curved bridge. Noise shakes the loop length by up to 2.5 % per unit of noise; the curved bridge
  // shortens it as the string swings into it. Without a bridge its term is 0 and is left out, so
  // that the loop length does not wait for the previous sample's bridge state.
  auto dispersed_delay = [&](float d, float noise, const DispersionShape& sh) __attribute__((always_inline)) {
    float scale = 1.0f + sh.noise_depth * noise;
    if (sh.bridge != 0.0f) scale -= sh.bridge_depth * curved_bridge;
    return d * scale;
  };

  // Read of the loop at the dispersed delay d (in range): through the stretching allpass when both
  // of its parts are long enough, else straight.
  auto dispersed_read_at = [&](float d, const DispersionShape& sh) __attribute__((always_inline)) {
    const float allpass_delay = d * sh.stretch_point;
    const float main_delay = d - allpass_delay;
    if (allpass_delay >= 4.0f && main_delay >= 4.0f) {
      const float s = line.ReadHermite(main_delay);
      return stretch.Allpass(s, static_cast<size_t>(allpass_delay), sh.allpass_gain);
    }
    return line.ReadHermite(d);
  };
  // The same for any delay, out of range read at 0 (see SafeReadPosition). The check is a branch
  // rather than a select: with a curved bridge the delay ends a long chain from the previous
  // sample, which the read then does not have to wait for.
  auto dispersed_read = [&](float d, const DispersionShape& sh) __attribute__((always_inline)) {
    if (!(std::fabs(d) < kMaxReadPosition)) [[unlikely]]
      return dispersed_read_at(0.0f, sh);
    return dispersed_read_at(d, sh);
  };

  // The straight read of a curved-bridge loop, whose delay ends a long chain from the previous
  // sample. The delay moves little from sample to sample, so the caller has fetched and shaped the
  // cells around a guessed whole delay (the last read's) ahead, off the chain; the chain itself
  // then only splits the delay and evaluates the cubic at its fraction. A delay whose whole part
  // has moved on reads afresh and becomes the next guess.
  auto guessed_read = [&](float d, const StringLine::Hermite& guessed, int64_t& guess) __attribute__((always_inline)) {
    if (!(std::fabs(d) < kMaxReadPosition)) [[unlikely]]
      d = 0.0f;  // see SafeReadPosition
    const Tap tap(d);
    if (tap.i == guess) [[likely]]
      return guessed.At(tap.t);
    guess = tap.i;
    return line.ReadHermite(tap);
  };

  // The bridge: its blocker always runs (its state stays current), the blocked signal is mixed in
  // by the bridge depth, and the bridge touches the string once it swings more than 0.025 away,
  // harder on the negative side.
  auto curved_bridge_of = [](float s) __attribute__((always_inline)) {
    const float v = std::fabs(s) - 0.025f;
    return (std::fabs(v) + v) * (s > 0.0f ? 1.0f : -1.5f);
  };
  auto bridge_stage = [&](float s, const DispersionShape& sh) __attribute__((always_inline)) {
    const float blocked = blocker.Process(s);
    if (sh.bridge != 0.0f) s += sh.bridge * (blocked - s);
    curved_bridge = curved_bridge_of(s);
    return s;
  };

  // The rest of one loop sample: input, loss filter, low-pass, write, pick-up read.
  auto close_loop = [&](float s, float input, Tap comb) __attribute__((always_inline)) {
    s += input;
    s = fir.Process(s);
    s = lowpass.ProcessLowPass(s);
    line.Write(s);
    out_previous = out_newest;
    out_newest = s;
    aux_previous = aux_newest;
    aux_newest = line.ReadLinear(comb);
  };

  // One loop sample, fed with `input`, everything worked out in step.
  auto compute_loop_sample = [&](float input) __attribute__((always_inline)) {
    float d = delay_ramp.Next();
    const Tap comb(d * position_ramp.Next());
    // One sample of the loop is in the loss filter; the low-pass takes its share through the
    // compensation.
    d = d * compensation_ramp.Next() - 1.0f;
    float s;
    if constexpr (kDispersion) {
      const float noise = next_dispersion_noise();
      const float x = dispersion_ramp.Next();
      if (!dispersion_steady) shape = DispersionShape::Of(x);
      s = bridge_stage(dispersed_read(dispersed_delay(d, noise, shape), shape), shape);
    } else {
      s = line.ReadHermite(d);
    }
    close_loop(s, input, comb);
  };

  // With src = 1 (the normal case) there is one loop sample per output sample; the resampling
  // phase stays at 1 and the crossfade lands on the newest samples (times 1, exactly).
  const bool steady_bridge = kDispersion && dispersion_steady && shape.bridge != 0.0f;
  if (src == 1.0f && !steady_bridge) {
    // Each block first works out what does not depend on the signal (ramps, dispersion noise and,
    // without a curved bridge, every read position), so that the loop itself only reads, filters
    // and writes.
    //
    // With steady ramps, and a dispersion without noise or bridge, the read positions are the same
    // for every sample (each ramp's value after its first step) and are worked out once, here.
    bool fixed_reads =
        delay_ramp.increment() == 0.0f && position_ramp.increment() == 0.0f && compensation_ramp.increment() == 0.0f;
    if constexpr (kDispersion) {
      fixed_reads = fixed_reads && dispersion_steady && shape.noise_depth == 0.0f && shape.bridge == 0.0f;
    }
    Tap fixed_read, fixed_comb;
    size_t fixed_allpass_delay = 0;
    bool fixed_allpass_on = false;
    if (fixed_reads) {
      const float delay_value = delay_ramp.value() + delay_ramp.increment();
      fixed_comb = Tap(delay_value * (position_ramp.value() + position_ramp.increment()));
      float d = delay_value * (compensation_ramp.value() + compensation_ramp.increment()) - 1.0f;
      if constexpr (kDispersion) {
        // No noise: the dispersed delay is d itself (scaled by exactly 1).
        d = SafeReadPosition(dispersed_delay(d, 0.0f, shape));
        const float allpass_delay = d * shape.stretch_point;
        const float main_delay = d - allpass_delay;
        fixed_allpass_on = allpass_delay >= 4.0f && main_delay >= 4.0f;
        if (fixed_allpass_on) {
          fixed_allpass_delay = static_cast<size_t>(allpass_delay);
          d = main_delay;
        }
      }
      fixed_read = Tap(d);
    }
    float delays[kBlockSize];
    Tap read_taps[kBlockSize];
    Tap comb_taps[kBlockSize];
    float noises[kBlockSize];
    DispersionShape shapes[kBlockSize];
    size_t allpass_delays[kBlockSize];
    bool allpass_on[kBlockSize];
    for (size_t start = 0; start < n; start += kBlockSize) {
      const size_t count = std::min(kBlockSize, n - start);
      const float* block_in = in + start;
      float* block_out = out + start;
      float* block_aux = aux + start;
      if (fixed_reads) {
        // Every read position holds still: the loop only draws the dispersion noise (its state
        // runs on) and reads at the same taps.
        if constexpr (kDispersion) {
          for (size_t k = 0; k < count; ++k) next_dispersion_noise();
        }
        float s = 0.0f;
        for (size_t k = 0; k < count; ++k) {
          s = line.ReadHermite(fixed_read);
          if constexpr (kDispersion) {
            if (fixed_allpass_on) s = stretch.Allpass(s, fixed_allpass_delay, shape.allpass_gain);
            blocker.Process(s);  // no bridge to mix into: only its state matters
          }
          close_loop(s, block_in[k], fixed_comb);
          block_out[k] += out_previous + (out_newest - out_previous);
          block_aux[k] += aux_previous + (aux_newest - aux_previous);
        }
        if constexpr (kDispersion) curved_bridge = curved_bridge_of(s);  // for a bridge to come
        continue;
      }
      bool bridge = false;
      for (size_t k = 0; k < count; ++k) {
        const float d = delay_ramp.Next();
        comb_taps[k] = Tap(d * position_ramp.Next());
        delays[k] = d * compensation_ramp.Next() - 1.0f;  // see compute_loop_sample
        if constexpr (!kDispersion) read_taps[k] = Tap(delays[k]);
        if constexpr (kDispersion) {
          noises[k] = next_dispersion_noise();
          if (!dispersion_steady) {
            shapes[k] = DispersionShape::Of(dispersion_ramp.Next());
            bridge = bridge || shapes[k].bridge != 0.0f;
          }
        }
      }
      if constexpr (kDispersion) {
        if (dispersion_steady) bridge = shape.bridge != 0.0f;
      }

      if (!bridge) {
        if constexpr (kDispersion) {
          for (size_t k = 0; k < count; ++k) {
            const DispersionShape& sh = dispersion_steady ? shape : shapes[k];
            float d = SafeReadPosition(dispersed_delay(delays[k], noises[k], sh));
            const float allpass_delay = d * sh.stretch_point;
            const float main_delay = d - allpass_delay;
            allpass_on[k] = allpass_delay >= 4.0f && main_delay >= 4.0f;
            allpass_delays[k] = allpass_on[k] ? static_cast<size_t>(allpass_delay) : 0;
            if (allpass_on[k]) d = main_delay;
            read_taps[k] = Tap(d);
          }
        }
        float s = 0.0f;
        for (size_t k = 0; k < count; ++k) {
          s = line.ReadHermite(read_taps[k]);
          if constexpr (kDispersion) {
            const float gain = dispersion_steady ? shape.allpass_gain : shapes[k].allpass_gain;
            if (allpass_on[k]) s = stretch.Allpass(s, allpass_delays[k], gain);
            blocker.Process(s);  // no bridge to mix into: only its state matters
          }
          close_loop(s, block_in[k], comb_taps[k]);
          block_out[k] += out_previous + (out_newest - out_previous);
          block_aux[k] += aux_previous + (aux_newest - aux_previous);
        }
        // The bridge state only feeds a bridge; the next block may have one.
        if constexpr (kDispersion) curved_bridge = curved_bridge_of(s);
      } else {
        // A curved bridge somewhere in a ramp of the dispersion.
        int64_t guess = 0;  // the first read of a chunk is made afresh
        for (size_t k = 0; k < count; ++k) {
          const DispersionShape& sh = dispersion_steady ? shape : shapes[k];
          const StringLine::Hermite guessed = line.HermiteAround(guess);
          const float d = dispersed_delay(delays[k], noises[k], sh);
          // (Without stretch, the read is the straight one that guessed_read makes.)
          const float s =
              bridge_stage(sh.stretch_point == 0.0f ? guessed_read(d, guessed, guess) : dispersed_read(d, sh), sh);
          close_loop(s, block_in[k], comb_taps[k]);
          block_out[k] += out_previous + (out_newest - out_previous);
          block_aux[k] += aux_previous + (aux_newest - aux_previous);
        }
      }
    }
  } else if (src == 1.0f) {
    // A curved bridge throughout: each loop delay waits for the previous sample's bridge state, a
    // long chain that the rest of the work overlaps best in a single loop.
    int64_t guess = 0;  // the first read of a chunk is made afresh
    for (size_t i = 0; i < n; ++i) {
      float d = delay_ramp.Next();
      const Tap comb(d * position_ramp.Next());
      d = d * compensation_ramp.Next() - 1.0f;  // see compute_loop_sample
      const float noise = next_dispersion_noise();
      const StringLine::Hermite guessed = line.HermiteAround(guess);
      const float s = bridge_stage(guessed_read(dispersed_delay(d, noise, shape), guessed, guess), shape);
      close_loop(s, in[i], comb);
      out[i] += out_previous + (out_newest - out_previous);
      aux[i] += aux_previous + (aux_newest - aux_previous);
    }
  } else {
    // Below about 23.5 Hz: src loop samples per output sample, crossfaded by the phase between
    // the two newest (their differences only change with a new loop sample).
    float phase = resampling_phase_;
    float out_step = out_newest - out_previous;
    float aux_step = aux_newest - aux_previous;
    for (size_t i = 0; i < n; ++i) {
      phase += src;
      if (phase > 1.0f) {
        phase -= 1.0f;
        compute_loop_sample(in[i]);
        out_step = out_newest - out_previous;
        aux_step = aux_newest - aux_previous;
      }
      out[i] += out_previous + out_step * phase;
      aux[i] += aux_previous + aux_step * phase;
    }
    resampling_phase_ = phase;
  }

  string_.Commit(line);
  stretch_.Commit(stretch);
  fir_damping_filter_ = fir;
  iir_damping_filter_ = lowpass;
  dc_blocker_ = blocker;
  if constexpr (kDispersion) {
    dispersion_noise_ = dispersion_noise;
    curved_bridge_ = curved_bridge;
    dsp::Random::Seed(random);
  }
  out_samples_[0] = out_newest;
  out_samples_[1] = out_previous;
  aux_samples_[0] = aux_newest;
  aux_samples_[1] = aux_previous;
}

}  // namespace reso

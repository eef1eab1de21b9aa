#include "engine/reso/string_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <optional>
#include <utility>

#include "engine/base/vector_width.h"
#include "engine/reso/float_lanes.h"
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

// Pick-up point as a fraction of the loop, kept 1 % away from either end.
float PickupPoint(float position) { return 0.5f - 0.98f * std::fabs(position - 0.5f); }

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
  loop_settings_ = LoopSettings{};
}

void String::Process(const float* in, float* out, float* aux, size_t n) {
  if (dispersion_enabled_) {
    ProcessInternal<true>(in, out, aux, n);
  } else {
    ProcessInternal<false>(in, out, aux, n);
  }
}

// The loop's working state for one chunk. It lives in locals of ProcessInternal: stores into the
// delay lines and the output buffers then cannot force the filter states through memory on every
// sample. Its steps are the pieces that every loop variant shares.
template <bool kDispersion>
class String::ChunkLoop {
 public:
  using Tap = StringLine::Tap;

  ChunkLoop(String& string, ParameterRamp& delay, ParameterRamp& position, ParameterRamp& dispersion,
            ParameterRamp& compensation, float noise_filter)
      : line(string.string_.cursor()),
        stretch(string.stretch_.cursor()),
        fir(string.fir_damping_filter_),
        lowpass(string.iir_damping_filter_),
        blocker(string.dc_blocker_),
        dispersion_noise(string.dispersion_noise_),
        curved_bridge(string.curved_bridge_),
        random(dsp::Random::state()),
        out_newest(string.out_samples_[0]),
        out_previous(string.out_samples_[1]),
        aux_newest(string.aux_samples_[0]),
        aux_previous(string.aux_samples_[1]),
        delay_ramp(delay),
        position_ramp(position),
        dispersion_ramp(dispersion),
        compensation_ramp(compensation),
        noise_filter(noise_filter),
        noise_scale(0.2f + noise_filter),
        // A dispersion that holds still through the chunk (the usual case) has its shape worked
        // out once.
        dispersion_steady(dispersion.increment() == 0.0f),
        shape(DispersionShape::Of(dispersion.value() + dispersion.increment())) {}

  // Hands the state back to the string.
  void Commit(String& string) const {
    string.string_.Commit(line);
    string.stretch_.Commit(stretch);
    string.fir_damping_filter_ = fir;
    string.iir_damping_filter_ = lowpass;
    string.dc_blocker_ = blocker;
    if constexpr (kDispersion) {
      string.dispersion_noise_ = dispersion_noise;
      string.curved_bridge_ = curved_bridge;
      dsp::Random::Seed(random);
    }
    string.out_samples_[0] = out_newest;
    string.out_samples_[1] = out_previous;
    string.aux_samples_[0] = aux_newest;
    string.aux_samples_[1] = aux_previous;
  }

  // Next value of the low-passed dispersion noise.
  [[gnu::always_inline]] float NextDispersionNoise() {
    random = dsp::Random::Next(random);
    const float u = dsp::Random::ToFloat(random);
    dispersion_noise += noise_filter * ((2.0f * u - 1.0f) / noise_scale - dispersion_noise);
    return dispersion_noise;
  }

  // Loop delay d (loss filter and low-pass compensated) scaled by the dispersion noise and the
  // curved bridge. Noise shakes the loop length by up to 2.5 % per unit of noise; the curved bridge
  // shortens it as the string swings into it. Without a bridge its term is 0 and is left out, so
  // that the loop length does not wait for the previous sample's bridge state.
  [[gnu::always_inline]] float DispersedDelay(float d, float noise, const DispersionShape& sh) const {
    float scale = 1.0f + sh.noise_depth * noise;
    if (sh.bridge != 0.0f) scale -= sh.bridge_depth * curved_bridge;
    return d * scale;
  }

  // Read of the loop at the dispersed delay d (in range): through the stretching allpass when both
  // of its parts are long enough, else straight.
  [[gnu::always_inline]] float DispersedReadAt(float d, const DispersionShape& sh) {
    const float allpass_delay = d * sh.stretch_point;
    const float main_delay = d - allpass_delay;
    if (allpass_delay >= 4.0f && main_delay >= 4.0f) {
      const float s = line.ReadHermite(main_delay);
      return stretch.Allpass(s, static_cast<size_t>(allpass_delay), sh.allpass_gain);
    }
    return line.ReadHermite(d);
  }
  // The same for any delay, out of range read at 0 (see SafeReadPosition). The check is a branch
  // rather than a select: with a curved bridge the delay ends a long chain from the previous
  // sample, which the read then does not have to wait for.
  [[gnu::always_inline]] float DispersedRead(float d, const DispersionShape& sh) {
    if (!(std::fabs(d) < kMaxReadPosition)) [[unlikely]]
      return DispersedReadAt(0.0f, sh);
    return DispersedReadAt(d, sh);
  }

  // The straight read of a curved-bridge loop, whose delay ends a long chain from the previous
  // sample. The delay moves little from sample to sample, so the caller has fetched and shaped the
  // cells around a guessed whole delay (the last read's) ahead, off the chain; the chain itself
  // then only splits the delay and evaluates the cubic at its fraction. A delay whose whole part
  // has moved on reads afresh and becomes the next guess.
  [[gnu::always_inline]] float GuessedRead(float d, const StringLine::Hermite& guessed, int64_t& guess) const {
    if (!(std::fabs(d) < kMaxReadPosition)) [[unlikely]]
      d = 0.0f;  // see SafeReadPosition
    const Tap tap(d);
    if (tap.i == guess) [[likely]]
      return guessed.At(tap.t);
    guess = tap.i;
    return line.ReadHermite(tap);
  }

  // The bridge: its blocker always runs (its state stays current), the blocked signal is mixed in
  // by the bridge depth, and the bridge touches the string once it swings more than 0.025 away,
  // harder on the negative side.
  [[gnu::always_inline]] static float CurvedBridgeOf(float s) {
    const float v = std::fabs(s) - 0.025f;
    return (std::fabs(v) + v) * (s > 0.0f ? 1.0f : -1.5f);
  }
  [[gnu::always_inline]] float BridgeStage(float s, const DispersionShape& sh) {
    const float blocked = blocker.Process(s);
    if (sh.bridge != 0.0f) s += sh.bridge * (blocked - s);
    curved_bridge = CurvedBridgeOf(s);
    return s;
  }

  // The rest of one loop sample: input, loss filter, low-pass, write, pick-up read.
  [[gnu::always_inline]] void CloseLoop(float s, float input, Tap comb) {
    s += input;
    s = fir.Process(s);
    s = lowpass.ProcessLowPass(s);
    line.Write(s);
    out_previous = out_newest;
    out_newest = s;
    aux_previous = aux_newest;
    aux_newest = line.ReadLinear(comb);
  }

  // One loop sample, fed with `input`, everything worked out in step.
  [[gnu::always_inline]] void ComputeLoopSample(float input) {
    float d = delay_ramp.Next();
    const Tap comb(d * position_ramp.Next());
    // One sample of the loop is in the loss filter; the low-pass takes its share through the
    // compensation.
    d = d * compensation_ramp.Next() - 1.0f;
    float s;
    if constexpr (kDispersion) {
      const float noise = NextDispersionNoise();
      const float x = dispersion_ramp.Next();
      if (!dispersion_steady) shape = DispersionShape::Of(x);
      s = BridgeStage(DispersedRead(DispersedDelay(d, noise, shape), shape), shape);
    } else {
      s = line.ReadHermite(d);
    }
    CloseLoop(s, input, comb);
  }

  // One output sample at the normal rate: the newest loop samples, crossfaded at phase 1.
  [[gnu::always_inline]] void AddOutput(float* out, float* aux, size_t i) const {
    out[i] += out_previous + (out_newest - out_previous);
    aux[i] += aux_previous + (aux_newest - aux_previous);
  }

  StringLine::Cursor line;
  StretchLine::Cursor stretch;
  LossFilter fir;
  StateVariableFilter lowpass;
  DcBlockFilter blocker;
  float dispersion_noise;
  float curved_bridge;
  uint32_t random;
  float out_newest;
  float out_previous;
  float aux_newest;
  float aux_previous;
  ParameterRamp& delay_ramp;
  ParameterRamp& position_ramp;
  ParameterRamp& dispersion_ramp;
  ParameterRamp& compensation_ramp;
  const float noise_filter;  // low-pass coefficient of the dispersion noise
  const float noise_scale;
  const bool dispersion_steady;
  DispersionShape shape;  // of the steady dispersion; of the latest sample while it ramps
};

String::ChunkTargets String::ConfigureChunk(size_t n) {
  const float frequency = frequency_ > 0.0f ? frequency_ : 0.0f;  // NaN too: a frozen string
  const float damping = BK::Clamp01(damping_);
  const float brightness = BK::Clamp01(brightness_);
  ChunkTargets targets;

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
  targets.delay = delay;
  targets.src = src;

  targets.clamped_position = PickupPoint(position_);

  // The loss filter's and the low-pass's settings and the loop-length compensation follow from
  // frequency, damping and brightness alone; while those hold still they are kept from the last
  // chunk (the loss filter's ramps still restart from where the filter stands).
  LoopSettings& loop = loop_settings_;
  if (!(frequency == loop.frequency && damping == loop.damping && brightness == loop.brightness)) {
    loop.frequency = frequency;
    loop.damping = damping;
    loop.brightness = brightness;
    ComputeLoopSettings(delay, src);
  }
  fir_damping_filter_.Configure(loop.loss_gain, loop.fir_brightness, n);
  iir_damping_filter_.SetCoefficients(loop.lowpass_g, loop.lowpass_r, loop.lowpass_h);
  targets.compensation = loop.compensation;

  targets.noise_filter = loop.noise_filter;
  return targets;
}

void String::ComputeLoopSettings(float delay, float src) {
  LoopSettings& loop = loop_settings_;
  const float frequency = loop.frequency;
  const float damping = loop.damping;
  const float brightness = loop.brightness;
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

  // The low-pass delays the fundamental by lut_svf_shift periods (c semitones below the corner);
  // the loop is shortened by as much so that the pitch stays put.
  loop.compensation = 1.0f - dsp::Interpolate(lut_svf_shift, cutoff_semitones, 1.0f);
  loop.loss_gain = loss_gain;
  loop.fir_brightness = fir_brightness;
  StateVariableFilter lowpass;
  lowpass.SetFrequencyAndResonance<FrequencyApproximation::kSixTerm>(lowpass_frequency, kLowPassResonance);
  loop.lowpass_g = lowpass.g();
  loop.lowpass_r = lowpass.r();
  loop.lowpass_h = lowpass.h();

  // Low-pass coefficient of the dispersion noise: brighter strings get faster noise.
  loop.noise_filter = dispersion_enabled_ ? dsp::SemitonesToRatio((brightness - 1.0f) * 48.0f) : 0.0f;
}

template <bool kDispersion>
void String::ProcessInternal(const float* __restrict in, float* __restrict out, float* __restrict aux, size_t n) {
  const ChunkTargets targets = ConfigureChunk(n);
  const float src = targets.src;
  const float noise_filter = targets.noise_filter;
  const int steps = static_cast<int>(n);
  ParameterRamp delay_ramp(delay_, targets.delay, steps);
  ParameterRamp position_ramp(clamped_position_, targets.clamped_position, steps);
  ParameterRamp dispersion_ramp(previous_dispersion_, dispersion_, steps);
  ParameterRamp compensation_ramp(previous_damping_compensation_, targets.compensation, steps);

  ChunkLoop<kDispersion> loop(*this, delay_ramp, position_ramp, dispersion_ramp, compensation_ramp, noise_filter);
  if (src != 1.0f) {
    ProcessResampled(loop, in, out, aux, n, src);
  } else if (kDispersion && loop.dispersion_steady && loop.shape.bridge != 0.0f) {
    ProcessCurvedBridge(loop, in, out, aux, n);
  } else {
    ProcessBlocks(loop, in, out, aux, n);
  }
  loop.Commit(*this);
}

// With src = 1 (the normal case) there is one loop sample per output sample; the resampling
// phase stays at 1 and the crossfade lands on the newest samples (times 1, exactly).
//
// Each block first works out what does not depend on the signal (ramps, dispersion noise and,
// without a curved bridge, every read position), so that the loop itself only reads, filters and
// writes.
template <bool kDispersion>
[[gnu::always_inline]] inline void String::ProcessBlocks(ChunkLoop<kDispersion>& loop, const float* __restrict in,
                                                         float* __restrict out, float* __restrict aux, size_t n) {
  using Tap = StringLine::Tap;
  const DispersionShape& shape = loop.shape;
  const bool dispersion_steady = loop.dispersion_steady;
  ParameterRamp& delay_ramp = loop.delay_ramp;
  ParameterRamp& position_ramp = loop.position_ramp;
  ParameterRamp& compensation_ramp = loop.compensation_ramp;

  // With steady ramps, and a dispersion without noise or bridge, the read positions are the same
  // for every sample (each ramp's value after its first step) and are worked out once, here.
  bool fixed_reads =
      delay_ramp.increment() == 0.0f && position_ramp.increment() == 0.0f && compensation_ramp.increment() == 0.0f;
  if constexpr (kDispersion) {
    fixed_reads = fixed_reads && dispersion_steady && shape.noise_depth == 0.0f && shape.bridge == 0.0f;
  }
  if (fixed_reads) {
    ProcessFixedReads(loop, in, out, aux, n);
    return;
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
    bool bridge = false;
    for (size_t k = 0; k < count; ++k) {
      const float d = delay_ramp.Next();
      comb_taps[k] = Tap(d * position_ramp.Next());
      delays[k] = d * compensation_ramp.Next() - 1.0f;  // see ComputeLoopSample
      if constexpr (!kDispersion) read_taps[k] = Tap(delays[k]);
      if constexpr (kDispersion) {
        noises[k] = loop.NextDispersionNoise();
        if (!dispersion_steady) {
          shapes[k] = DispersionShape::Of(loop.dispersion_ramp.Next());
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
          float d = SafeReadPosition(loop.DispersedDelay(delays[k], noises[k], sh));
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
        s = loop.line.ReadHermite(read_taps[k]);
        if constexpr (kDispersion) {
          const float gain = dispersion_steady ? shape.allpass_gain : shapes[k].allpass_gain;
          if (allpass_on[k]) s = loop.stretch.Allpass(s, allpass_delays[k], gain);
          loop.blocker.Process(s);  // no bridge to mix into: only its state matters
        }
        loop.CloseLoop(s, block_in[k], comb_taps[k]);
        loop.AddOutput(block_out, block_aux, k);
      }
      // The bridge state only feeds a bridge; the next block may have one.
      if constexpr (kDispersion) loop.curved_bridge = loop.CurvedBridgeOf(s);
    } else {
      // A curved bridge somewhere in a ramp of the dispersion.
      int64_t guess = 0;  // the first read of a chunk is made afresh
      for (size_t k = 0; k < count; ++k) {
        const DispersionShape& sh = dispersion_steady ? shape : shapes[k];
        const StringLine::Hermite guessed = loop.line.HermiteAround(guess);
        const float d = loop.DispersedDelay(delays[k], noises[k], sh);
        // (Without stretch, the read is the straight one that GuessedRead makes.)
        const float s = loop.BridgeStage(
            sh.stretch_point == 0.0f ? loop.GuessedRead(d, guessed, guess) : loop.DispersedRead(d, sh), sh);
        loop.CloseLoop(s, block_in[k], comb_taps[k]);
        loop.AddOutput(block_out, block_aux, k);
      }
    }
  }
}

// Every read position holds still through the chunk: the loop only draws the dispersion noise
// (its state runs on) and reads at the same taps.
template <bool kDispersion>
[[gnu::always_inline]] inline void String::ProcessFixedReads(ChunkLoop<kDispersion>& loop, const float* __restrict in,
                                                             float* __restrict out, float* __restrict aux, size_t n) {
  using Tap = StringLine::Tap;
  const DispersionShape& shape = loop.shape;
  const ParameterRamp& delay_ramp = loop.delay_ramp;
  const ParameterRamp& position_ramp = loop.position_ramp;
  const ParameterRamp& compensation_ramp = loop.compensation_ramp;
  const float delay_value = delay_ramp.value() + delay_ramp.increment();
  const Tap comb(delay_value * (position_ramp.value() + position_ramp.increment()));
  float d = delay_value * (compensation_ramp.value() + compensation_ramp.increment()) - 1.0f;
  size_t allpass_delay = 0;
  bool allpass_on = false;
  if constexpr (kDispersion) {
    // No noise: the dispersed delay is d itself (scaled by exactly 1).
    d = SafeReadPosition(loop.DispersedDelay(d, 0.0f, shape));
    const float allpass_part = d * shape.stretch_point;
    const float main_part = d - allpass_part;
    allpass_on = allpass_part >= 4.0f && main_part >= 4.0f;
    if (allpass_on) {
      allpass_delay = static_cast<size_t>(allpass_part);
      d = main_part;
    }
  }
  const Tap read(d);
  for (size_t start = 0; start < n; start += kBlockSize) {
    const size_t count = std::min(kBlockSize, n - start);
    if constexpr (kDispersion) {
      for (size_t k = 0; k < count; ++k) loop.NextDispersionNoise();
    }
    float s = 0.0f;
    for (size_t k = start; k < start + count; ++k) {
      s = loop.line.ReadHermite(read);
      if constexpr (kDispersion) {
        if (allpass_on) s = loop.stretch.Allpass(s, allpass_delay, shape.allpass_gain);
        loop.blocker.Process(s);  // no bridge to mix into: only its state matters
      }
      loop.CloseLoop(s, in[k], comb);
      loop.AddOutput(out, aux, k);
    }
    if constexpr (kDispersion) loop.curved_bridge = loop.CurvedBridgeOf(s);  // for a bridge to come
  }
}

// A curved bridge throughout: each loop delay waits for the previous sample's bridge state, a long
// chain that the rest of the work overlaps best in a single loop.
template <bool kDispersion>
[[gnu::always_inline]] inline void String::ProcessCurvedBridge(ChunkLoop<kDispersion>& loop, const float* __restrict in,
                                                               float* __restrict out, float* __restrict aux, size_t n) {
  using Tap = StringLine::Tap;
  int64_t guess = 0;  // the first read of a chunk is made afresh
  for (size_t i = 0; i < n; ++i) {
    float d = loop.delay_ramp.Next();
    const Tap comb(d * loop.position_ramp.Next());
    d = d * loop.compensation_ramp.Next() - 1.0f;  // see ComputeLoopSample
    const float noise = loop.NextDispersionNoise();
    const StringLine::Hermite guessed = loop.line.HermiteAround(guess);
    const float s =
        loop.BridgeStage(loop.GuessedRead(loop.DispersedDelay(d, noise, loop.shape), guessed, guess), loop.shape);
    loop.CloseLoop(s, in[i], comb);
    loop.AddOutput(out, aux, i);
  }
}

// Below about 23.5 Hz: src loop samples per output sample, crossfaded by the phase between the
// two newest (their differences only change with a new loop sample).
template <bool kDispersion>
[[gnu::always_inline]] inline void String::ProcessResampled(ChunkLoop<kDispersion>& loop, const float* __restrict in,
                                                            float* __restrict out, float* __restrict aux, size_t n,
                                                            float src) {
  float phase = resampling_phase_;
  float out_step = loop.out_newest - loop.out_previous;
  float aux_step = loop.aux_newest - loop.aux_previous;
  for (size_t i = 0; i < n; ++i) {
    phase += src;
    if (phase > 1.0f) {
      phase -= 1.0f;
      loop.ComputeLoopSample(in[i]);
      out_step = loop.out_newest - loop.out_previous;
      aux_step = loop.aux_newest - loop.aux_previous;
    }
    out[i] += loop.out_previous + out_step * phase;
    aux[i] += loop.aux_previous + aux_step * phase;
  }
  resampling_phase_ = phase;
}

// Curved-bridge strings side by side. One string's loop is a long serial chain from each
// sample's bridge state to the next sample's read; the strings of several voices are
// independent, and running their samples in turn lets the chains overlap.

bool String::PrepareCurvedBridge(size_t n, CurvedBridgePlan& plan) {
  if (!dispersion_enabled_ || n == 0 || n > kMaxSideBySideChunk) return false;
  // A curved bridge somewhere in the chunk's dispersion ramp, as ProcessInternal finds it (it
  // then takes ProcessCurvedBridge or the bridge loop of ProcessBlocks).
  float previous = previous_dispersion_;
  ParameterRamp dispersion(previous, dispersion_, static_cast<int>(n));
  plan.steady_dispersion = dispersion.increment() == 0.0f;
  bool bridge = false;
  if (plan.steady_dispersion) {
    bridge = DispersionShape::Of(dispersion.value() + dispersion.increment()).bridge != 0.0f;
  } else {
    for (size_t i = 0; i < n && !bridge; ++i) bridge = DispersionShape::Of(dispersion.Next()).bridge != 0.0f;
  }
  if (!bridge) return false;
  plan.targets = ConfigureChunk(n);
  if (plan.targets.src != 1.0f) return false;
  // The chunk's dispersion noise, drawn now from the shared source, as the loop would draw it.
  // (A curved bridge does not shake the loop with it, but the draws move the shared source on.)
  // Its low-pass runs later, for several strings at once (FilterNoises, or in the loop of four).
  const float noise_scale = 0.2f + plan.targets.noise_filter;
  dsp::Random::FillBipolar(plan.noises, n);
  for (size_t i = 0; i < n; ++i) plan.noises[i] /= noise_scale;
  plan.string = this;
  return true;
}

// One string's chunk state while it runs beside others: its ramps and its loop.
struct String::CurvedBridgeLane : ChunkRamps {
  ChunkLoop<true> loop;
  int64_t guess = 0;  // the first read of a chunk is made afresh

  CurvedBridgeLane(String& string, const ChunkTargets& targets, int steps)
      : ChunkRamps(string, targets, steps),
        loop(string, delay, position, dispersion, compensation, targets.noise_filter) {}

  // The step of ProcessCurvedBridge (steady dispersion) or of the bridge loop of ProcessBlocks
  // (ramping dispersion), with the noise drawn ahead.
  template <bool kSteady>
  [[gnu::always_inline]] void Step(const CurvedBridgePlan& plan, size_t i) {
    float d = loop.delay_ramp.Next();
    const StringLine::Tap comb(d * loop.position_ramp.Next());
    d = d * loop.compensation_ramp.Next() - 1.0f;  // see ComputeLoopSample
    const StringLine::Hermite guessed = loop.line.HermiteAround(guess);
    float s;
    if constexpr (kSteady) {
      // A steady curved bridge: no stretching allpass.
      d = loop.DispersedDelay(d, plan.noises[i], loop.shape);
      s = loop.BridgeStage(loop.GuessedRead(d, guessed, guess), loop.shape);
    } else {
      const DispersionShape shape = DispersionShape::Of(dispersion.Next());
      d = loop.DispersedDelay(d, plan.noises[i], shape);
      s = loop.BridgeStage(
          shape.stretch_point == 0.0f ? loop.GuessedRead(d, guessed, guess) : loop.DispersedRead(d, shape), shape);
    }
    loop.CloseLoop(s, plan.in[i], comb);
    loop.AddOutput(plan.out, plan.aux, i);
  }
};

namespace {

Float4 Abs(Float4 v) {
  return std::bit_cast<Float4>(std::bit_cast<Int4>(v) & Int4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
}
Float4 Select(Int4 mask, Float4 yes, Float4 no) {
  return std::bit_cast<Float4>((std::bit_cast<Int4>(yes) & mask) | (std::bit_cast<Int4>(no) & ~mask));
}

}  // namespace

// Four curved-bridge strings with their loop arithmetic on lanes: every lane computes exactly what
// Step computes for its string; only the delay-line reads and writes (and the rare read through
// the stretching allpass) go one string at a time. Built for AVX2 as well as for any x86-64 (see
// engine/base/vector_width.h): the AVX encoding's three-operand forms save the loop many register
// copies and spills.
[[gnu::always_inline]] inline void String::RunFourCurvedBridgesLoop(std::optional<CurvedBridgeLane>* lanes,
                                                                    const CurvedBridgePlan* plans, size_t n) {
  using Tap = StringLine::Tap;
  ChunkLoop<true>* loops[4];
  for (size_t l = 0; l < 4; ++l) loops[l] = &lanes[l]->loop;
  auto gather = [&](auto field) { return Float4{field(0), field(1), field(2), field(3)}; };
  Float4 delay = gather([&](size_t l) { return lanes[l]->delay.value(); });
  const Float4 delay_step = gather([&](size_t l) { return lanes[l]->delay.increment(); });
  Float4 position = gather([&](size_t l) { return lanes[l]->position.value(); });
  const Float4 position_step = gather([&](size_t l) { return lanes[l]->position.increment(); });
  Float4 compensation = gather([&](size_t l) { return lanes[l]->compensation.value(); });
  const Float4 compensation_step = gather([&](size_t l) { return lanes[l]->compensation.increment(); });
  // A steady dispersion's ramp returns its value on every step, as the shape worked out once.
  Float4 dispersion = gather([&](size_t l) { return lanes[l]->dispersion.value(); });
  const Float4 dispersion_step = gather([&](size_t l) { return lanes[l]->dispersion.increment(); });
  Float4 fir_x1 = gather([&](size_t l) { return loops[l]->fir.x1; });
  Float4 fir_x2 = gather([&](size_t l) { return loops[l]->fir.x2; });
  Float4 brightness = gather([&](size_t l) { return loops[l]->fir.brightness; });
  const Float4 brightness_step = gather([&](size_t l) { return loops[l]->fir.brightness_step; });
  Float4 gain = gather([&](size_t l) { return loops[l]->fir.gain; });
  const Float4 gain_step = gather([&](size_t l) { return loops[l]->fir.gain_step; });
  const Float4 g = gather([&](size_t l) { return loops[l]->lowpass.g(); });
  const Float4 r = gather([&](size_t l) { return loops[l]->lowpass.r(); });
  const Float4 h = gather([&](size_t l) { return loops[l]->lowpass.h(); });
  Float4 s1 = gather([&](size_t l) { return loops[l]->lowpass.s1(); });
  Float4 s2 = gather([&](size_t l) { return loops[l]->lowpass.s2(); });
  const Float4 pole = gather([&](size_t l) { return loops[l]->blocker.pole(); });
  Float4 blocker_x1 = gather([&](size_t l) { return loops[l]->blocker.x1(); });
  Float4 blocker_y1 = gather([&](size_t l) { return loops[l]->blocker.y1(); });
  Float4 curved_bridge = gather([&](size_t l) { return loops[l]->curved_bridge; });
  Float4 out_newest = gather([&](size_t l) { return loops[l]->out_newest; });
  Float4 out_previous = gather([&](size_t l) { return loops[l]->out_previous; });
  Float4 aux_newest = gather([&](size_t l) { return loops[l]->aux_newest; });
  Float4 aux_previous = gather([&](size_t l) { return loops[l]->aux_previous; });
  int64_t guess[4] = {lanes[0]->guess, lanes[1]->guess, lanes[2]->guess, lanes[3]->guess};
  // The dispersion noise is low-passed here, from the plans' draws (FilterNoises on lanes).
  Float4 noise = gather([&](size_t l) { return loops[l]->dispersion_noise; });
  const Float4 noise_filter = gather([&](size_t l) { return plans[l].targets.noise_filter; });

  for (size_t i = 0; i < n; ++i) {
    delay += delay_step;
    position += position_step;
    const Float4 comb = delay * position;
    compensation += compensation_step;
    Float4 d = delay * compensation - 1.0f;
    // The cubics around the guessed whole delays, fetched off the chain.
    // (The arithmetic of StringLine::Hermite, on lanes.)
    Float4 xm1, x0, x1, x2;
    {
      float cells[4][4];
      for (size_t l = 0; l < 4; ++l) loops[l]->line.CellsAround(guess[l], cells[l]);
      std::memcpy(&xm1, cells[0], sizeof(Float4));
      std::memcpy(&x0, cells[1], sizeof(Float4));
      std::memcpy(&x1, cells[2], sizeof(Float4));
      std::memcpy(&x2, cells[3], sizeof(Float4));
      Transpose(xm1, x0, x1, x2);
    }
    const Float4 c = (x1 - xm1) * 0.5f;
    const Float4 v0 = x0 - x1;
    const Float4 w2 = c + v0;
    const Float4 a = w2 + v0 + (x2 - x0) * 0.5f;
    const Float4 b = w2 + a;
    // The dispersion shape (DispersionShape::Of), but for the allpass gain.
    dispersion += dispersion_step;
    const Float4 x = dispersion;
    const Float4 zero = Broadcast(0.0f);
    const Int4 stretching = x > 0.0f;
    const Float4 noise_amount = Select(x > 0.75f, 4.0f * (x - 0.75f), zero);
    const Float4 noise_depth = 0.025f * noise_amount * noise_amount;
    const Float4 bridge = Select(x < 0.0f, -x, zero);
    const Float4 bridge_depth = 0.01f * bridge * bridge;
    const Int4 bridged = bridge != 0.0f;

    const Float4 draw = {plans[0].noises[i], plans[1].noises[i], plans[2].noises[i], plans[3].noises[i]};
    noise += noise_filter * (draw - noise);
    Float4 scale = 1.0f + noise_depth * noise;
    scale = Select(bridged, scale - bridge_depth * curved_bridge, scale);
    const Float4 dispersed = d * scale;
    d = Select(Abs(dispersed) < kMaxReadPosition, dispersed, zero);  // see SafeReadPosition
    const Int4 whole = __builtin_convertvector(d, Int4);
    const Float4 t = d - __builtin_convertvector(whole, Float4);
    Float4 s = ((a * t - b) * t + c) * t + x0;
    for (size_t l = 0; l < 4; ++l) {
      if (stretching[l]) [[unlikely]] {
        // A stretch point above 0: the string reads through its allpass.
        const DispersionShape shape = DispersionShape::Of(x[l]);
        if (shape.stretch_point != 0.0f) {
          s[l] = loops[l]->DispersedRead(dispersed[l], shape);
          continue;
        }
      }
      if (whole[l] != guess[l]) [[unlikely]] {
        guess[l] = whole[l];
        Tap tap;
        tap.i = whole[l];
        tap.t = t[l];
        s[l] = loops[l]->line.ReadHermite(tap);
      }
    }
    // The bridge.
    const Float4 blocked = s - blocker_x1 + pole * blocker_y1;
    blocker_x1 = s;
    blocker_y1 = blocked;
    s = Select(bridged, s + bridge * (blocked - s), s);
    const Float4 v = Abs(s) - 0.025f;
    curved_bridge = (Abs(v) + v) * Select(s > 0.0f, Broadcast(1.0f), Broadcast(-1.5f));
    // The rest of the loop.
    s += Float4{plans[0].in[i], plans[1].in[i], plans[2].in[i], plans[3].in[i]};
    Float4 filtered;
    LossFilter::Step(s, fir_x1, fir_x2, brightness, brightness_step, gain, gain_step, filtered);
    Float4 bp, lp;
    StateVariableFilter::Step(filtered, g, r, h, s1, s2, bp, lp);
    out_previous = out_newest;
    out_newest = lp;
    aux_previous = aux_newest;
    Float4 comb_a, comb_b;
    const Int4 comb_whole = __builtin_convertvector(comb, Int4);
    const Float4 comb_t = comb - __builtin_convertvector(comb_whole, Float4);
    for (size_t l = 0; l < 4; ++l) {
      loops[l]->line.Write(lp[l]);
      comb_a[l] = loops[l]->line.Read(static_cast<size_t>(static_cast<int64_t>(comb_whole[l])));
      comb_b[l] = loops[l]->line.Read(static_cast<size_t>(static_cast<int64_t>(comb_whole[l]) + 1));
    }
    aux_newest = comb_a + (comb_b - comb_a) * comb_t;
    const Float4 out = out_previous + (out_newest - out_previous);
    const Float4 aux = aux_previous + (aux_newest - aux_previous);
    for (size_t l = 0; l < 4; ++l) {
      plans[l].out[i] += out[l];
      plans[l].aux[i] += aux[l];
    }
  }

  for (size_t l = 0; l < 4; ++l) {
    ChunkLoop<true>& loop = *loops[l];
    loop.fir.x1 = fir_x1[l];
    loop.fir.x2 = fir_x2[l];
    loop.fir.brightness = brightness[l];
    loop.fir.gain = gain[l];
    loop.lowpass.set_state(s1[l], s2[l]);
    loop.blocker.set_state(blocker_x1[l], blocker_y1[l]);
    loop.curved_bridge = curved_bridge[l];
    loop.dispersion_noise = noise[l];
    loop.out_newest = out_newest[l];
    loop.out_previous = out_previous[l];
    loop.aux_newest = aux_newest[l];
    loop.aux_previous = aux_previous[l];
    lanes[l]->guess = guess[l];
  }
}

void String::RunFourCurvedBridgesPlain(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans,
                                       size_t n) {
  RunFourCurvedBridgesLoop(lanes, plans, n);
}

[[gnu::target("avx2")]] void String::RunFourCurvedBridgesAvx2(std::optional<CurvedBridgeLane>* lanes,
                                                              const CurvedBridgePlan* plans, size_t n) {
  RunFourCurvedBridgesLoop(lanes, plans, n);
}

void String::RunFourCurvedBridges(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans, size_t n) {
  if (BK::ActiveVectorWidth() == BK::VectorWidth::kAvx2) {
    RunFourCurvedBridgesAvx2(lanes, plans, n);
  } else {
    RunFourCurvedBridgesPlain(lanes, plans, n);
  }
}

template <size_t kCount>
void String::RunCurvedBridgeLanes(const CurvedBridgePlan* plans, size_t n) {
  // The lanes' loops hand the shared random state back as they found it: they draw nothing.
  std::optional<CurvedBridgeLane> lanes[kCount];
  for (size_t l = 0; l < kCount; ++l) lanes[l].emplace(*plans[l].string, plans[l].targets, static_cast<int>(n));
  bool steady = true;
  for (size_t l = 0; l < kCount; ++l) steady = steady && plans[l].steady_dispersion;
  if (kCount == 4) {
    RunFourCurvedBridges(lanes, plans, n);
  } else if (steady) {
    for (size_t i = 0; i < n; ++i) {
#pragma GCC unroll 4
      for (size_t l = 0; l < kCount; ++l) lanes[l]->template Step<true>(plans[l], i);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
#pragma GCC unroll 4
      for (size_t l = 0; l < kCount; ++l) lanes[l]->template Step<false>(plans[l], i);
    }
  }
  for (size_t l = 0; l < kCount; ++l) lanes[l]->loop.Commit(*plans[l].string);
}

void String::FilterNoises(CurvedBridgePlan* plans, size_t count, size_t n) {
  for (size_t first = 0; first < count; first += 4) {
    const size_t group = std::min<size_t>(4, count - first);
    CurvedBridgePlan* const p = plans + first;
    Float4 noise = Broadcast(0.0f);
    Float4 filter = Broadcast(0.0f);
    for (size_t l = 0; l < group; ++l) {
      noise[l] = p[l].string->dispersion_noise_;
      filter[l] = p[l].targets.noise_filter;
    }
    for (size_t i = 0; i < n; ++i) {
      Float4 draw = Broadcast(0.0f);
      for (size_t l = 0; l < group; ++l) draw[l] = p[l].noises[i];
      noise += filter * (draw - noise);
      for (size_t l = 0; l < group; ++l) p[l].noises[i] = noise[l];
    }
    for (size_t l = 0; l < group; ++l) p[l].string->dispersion_noise_ = noise[l];
  }
}

void String::RunCurvedBridges(CurvedBridgePlan* plans, size_t count, size_t n) {
  // Groups of four low-pass their noise as they run (RunFourCurvedBridges).
  for (; count >= 4; plans += 4, count -= 4) RunCurvedBridgeLanes<4>(plans, n);
  if (count == 0) return;
  FilterNoises(plans, count, n);
  switch (count) {
    case 1:
      RunCurvedBridgeLanes<1>(plans, n);
      break;
    case 2:
      RunCurvedBridgeLanes<2>(plans, n);
      break;
    default:
      RunCurvedBridgeLanes<3>(plans, n);
      break;
  }
}

}  // namespace reso

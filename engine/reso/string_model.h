#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/reso/dc_block_filter.h"
#include "engine/reso/fixed_delay_line.h"
#include "engine/reso/parameter_ramp.h"
#include "engine/reso/state_variable_filter.h"

namespace reso {

// Waveguide string: a delay line of up to 2044 samples closed through a loss filter (a three-tap
// FIR whose gain sets the decay time and whose shape sets the brightness) and a low-pass whose
// phase delay is subtracted from the loop, so the pitch stays true. With dispersion enabled, a
// positive dispersion stretches the partials through an allpass inside the loop and, above 0.75,
// shakes the loop length with low-passed noise; a negative dispersion models a curved bridge, a
// non-linearity that shortens the loop as the string swings towards it.
//
// Strings below about 23.5 Hz would need more than 2044 samples of loop: those compute their loop
// at a lower rate and interpolate linearly between its samples.
//
// Frequencies are in cycles per sample of a fixed 48000 Hz rate. The input is added into the loop;
// `out` receives the loop signal and `aux` the signal at the pick-up position.
class String {
 public:
  static constexpr float kMinDelay = 4.0f;
  static constexpr float kMaxDelay = 2044.0f;

  // What a chunk moves towards, worked out from the settings.
  struct ChunkTargets {
    float delay;             // loop length in loop samples
    float src;               // loop samples per output sample, exactly 1 at normal pitches
    float clamped_position;  // pick-up point as a fraction of the loop
    float compensation;      // loop-length factor that makes up for the low-pass's phase delay
    float noise_filter;      // low-pass coefficient of the dispersion noise
  };

  void Init(bool enable_dispersion);

  // Adds n samples into out (loop) and aux (pick-up); neither is cleared first.
  void Process(const float* in, float* out, float* aux, size_t n);

  // Curved-bridge strings of several voices, side by side. Each loop is a long serial chain from
  // one sample's bridge state to the next sample's read; run in turn, the chains of independent
  // strings overlap. A string whose next chunk has a curved bridge (a dispersion below zero
  // somewhere in the chunk, at a normal pitch) is prepared in its turn among the other users of
  // the shared random source, drawing its noise then; the prepared strings then run together,
  // each with the result Process would give it.
  static constexpr size_t kMaxSideBySideChunk = 24;
  struct CurvedBridgePlan {
    String* string;
    const float* in;
    float* out;  // added into, as by Process
    float* aux;
    ChunkTargets targets;
    bool steady_dispersion;
    float noises[kMaxSideBySideChunk];  // the draws (low-passed in place, except by a group of four)
  };
  // False (and nothing changed but the chunk's settings) when the string must run through
  // Process instead.
  bool PrepareCurvedBridge(size_t n, CurvedBridgePlan& plan);
  static void RunCurvedBridges(CurvedBridgePlan* plans, size_t count, size_t n);

  // Plain strings (no dispersion) of several voices, side by side: their loops are long serial
  // chains through the loss filter and the low-pass, and independent strings overlap them. A
  // string at a normal pitch is prepared (its chunk's settings worked out); the prepared strings
  // then run four at a time on lanes, each with the result Process would give it. Plans that add
  // into the same buffers add in plan order; no plan's input may be another plan's output.
  struct PlainPlan {
    String* string;
    const float* in;
    float* out;  // added into, as by Process
    float* aux;
    ChunkTargets targets;
  };
  // False (and nothing changed but the chunk's settings) when the string must run through
  // Process instead.
  bool PreparePlain(size_t n, PlainPlan& plan);
  static void RunPlain(const PlainPlan* plans, size_t count, size_t n);

  void set_frequency(float frequency) { frequency_ = frequency; }
  void set_dispersion(float dispersion) { dispersion_ = dispersion; }
  void set_brightness(float brightness) { brightness_ = brightness; }
  void set_damping(float damping) { damping_ = damping; }
  void set_position(float position) { position_ = position; }

  float frequency() const { return frequency_; }

 private:
  // Three-tap symmetric FIR around x1: gain ((1 + b)/2 x1 + (1 - b)/4 (x + x2)). Brightness b = 1
  // passes x1 unchanged, b = 0 is a gentle low-pass; its delay is one sample. Gain and brightness
  // ramp per computed sample towards the values set at the start of each chunk.
  struct LossFilter {
    float x1;
    float x2;
    float brightness;
    float brightness_step;
    float gain;
    float gain_step;

    void Configure(float new_gain, float new_brightness, size_t n);
    float Process(float x) {
      float y;
      Step(x, x1, x2, brightness, brightness_step, gain, gain_step, y);
      return y;
    }
    // One step on any type with float arithmetic: a float, or lanes of floats holding several
    // filters side by side, each lane getting exactly the float result. Always inlined and taking
    // its operands by reference, as StateVariableFilter::Step.
    template <typename T>
    [[gnu::always_inline]] static void Step(const T& x, T& x1, T& x2, T& brightness, const T& brightness_step, T& gain,
                                            const T& gain_step, T& y) {
      const T filtered = gain * ((1.0f + brightness) * 0.5f * x1 + (1.0f - brightness) * 0.25f * (x + x2));
      x2 = x1;
      x1 = x;
      brightness += brightness_step;
      gain += gain_step;
      y = filtered;
    }
  };

  using StringLine = FixedDelayLine<float, 2048>;
  using StretchLine = FixedDelayLine<float, 1024>;

  // Samples whose ramps, noise and read positions the loop works out ahead, at a time (one chunk
  // of the resonator part).
  static constexpr size_t kBlockSize = 24;

  // The loop's state for one chunk, kept in locals, and the steps every loop variant shares.
  template <bool kDispersion>
  class ChunkLoop;

  // A chunk's ramps towards the targets, as ProcessInternal sets them up; each hands its target
  // back to the string at the end.
  struct ChunkRamps {
    ParameterRamp delay;
    ParameterRamp position;
    ParameterRamp dispersion;
    ParameterRamp compensation;

    ChunkRamps(String& string, const ChunkTargets& targets, int steps)
        : delay(string.delay_, targets.delay, steps),
          position(string.clamped_position_, targets.clamped_position, steps),
          dispersion(string.previous_dispersion_, string.dispersion_, steps),
          compensation(string.previous_damping_compensation_, targets.compensation, steps) {}
  };

  // Sets the loss filter's ramps and the low-pass for a chunk of n samples and returns the targets
  // of the other ramps. Calling it again before the chunk runs changes nothing.
  ChunkTargets ConfigureChunk(size_t n);

  // The loop's settings for the frequency, damping and brightness they were worked out for (all
  // NaN at first: nothing matches).
  struct LoopSettings {
    float frequency = __builtin_nanf("");
    float damping = __builtin_nanf("");
    float brightness = __builtin_nanf("");
    float loss_gain;
    float fir_brightness;
    float lowpass_g, lowpass_r, lowpass_h;
    float compensation;
    float noise_filter;
  };
  // Works them out for loop_settings_'s frequency, damping and brightness.
  void ComputeLoopSettings(float delay, float src);

  // Low-passes the prepared strings' noise draws, several strings at once.
  static void FilterNoises(CurvedBridgePlan* plans, size_t count, size_t n);
  struct CurvedBridgeLane;
  template <size_t kCount>
  static void RunCurvedBridgeLanes(const CurvedBridgePlan* plans, size_t n);
  static void RunFourCurvedBridges(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans, size_t n);
  // RunFourCurvedBridges' loop, built for any x86-64 and for AVX2.
  static void RunFourCurvedBridgesLoop(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans, size_t n);
  static void RunFourCurvedBridgesPlain(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans,
                                        size_t n);
  static void RunFourCurvedBridgesAvx2(std::optional<CurvedBridgeLane>* lanes, const CurvedBridgePlan* plans, size_t n);

  // kCount strings on the lanes of a vector of four (Float4) or eight floats.
  template <typename Lanes, size_t kCount>
  struct PlainLanes;
  // kCount strings on the lanes of one vector, kMore on those of another.
  template <size_t kCount, size_t kMore>
  static void RunPlainLanes(const PlainPlan* plans, size_t n);
  // Five to eight strings on the lanes of one vector of eight, built for AVX2.
  template <size_t kCount>
  static void RunPlainLanesWide(const PlainPlan* plans, size_t n);

  // Works out the chunk's coefficients and ramps, then runs one of the loop variants below.
  template <bool kDispersion>
  void ProcessInternal(const float* __restrict in, float* __restrict out, float* __restrict aux, size_t n);
  // The normal rate (one loop sample per output sample), in blocks whose read positions are worked
  // out ahead.
  template <bool kDispersion>
  void ProcessBlocks(ChunkLoop<kDispersion>& loop, const float* __restrict in, float* __restrict out,
                     float* __restrict aux, size_t n);
  // The normal rate with every read position steady through the chunk.
  template <bool kDispersion>
  void ProcessFixedReads(ChunkLoop<kDispersion>& loop, const float* __restrict in, float* __restrict out,
                         float* __restrict aux, size_t n);
  // The normal rate with a steady curved bridge: one sample after the other.
  template <bool kDispersion>
  void ProcessCurvedBridge(ChunkLoop<kDispersion>& loop, const float* __restrict in, float* __restrict out,
                           float* __restrict aux, size_t n);
  // Strings below about 23.5 Hz: src loop samples per output sample, crossfaded.
  template <bool kDispersion>
  void ProcessResampled(ChunkLoop<kDispersion>& loop, const float* __restrict in, float* __restrict out,
                        float* __restrict aux, size_t n, float src);

  float frequency_ = 220.0f / 48000.0f;
  float dispersion_ = 0.25f;
  float brightness_ = 0.5f;
  float damping_ = 0.3f;
  float position_ = 0.8f;
  float delay_ = 48000.0f / 220.0f;
  float clamped_position_ = 0.0f;
  float previous_dispersion_ = 0.0f;
  float previous_damping_compensation_ = 0.0f;
  uint8_t dispersion_enabled_ = 0;
  float dispersion_noise_ = 0.0f;
  float resampling_phase_ = 1.0f;
  float out_samples_[2] = {};  // [0] newest, [1] previous loop output
  float aux_samples_[2] = {};  // [0] newest, [1] previous pick-up output
  float curved_bridge_ = 0.0f;
  StringLine string_;
  StretchLine stretch_;
  LossFilter fir_damping_filter_ = {};
  StateVariableFilter iir_damping_filter_;
  DcBlockFilter dc_blocker_;
  LoopSettings loop_settings_;
};

}  // namespace reso

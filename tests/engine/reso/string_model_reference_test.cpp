// The string model's block loop against a plain per-sample reference of the same waveguide.
//
// The engine's loop works samples out ahead in blocks, splits off steady and curved-bridge cases
// and keeps its state in locals; the reference below does none of that. Each sample follows the
// model step by step, with the same float operations in the same order, so the two must agree bit
// for bit over every branch of the loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/clamp.h"
#include "engine/reso/dc_block_filter.h"
#include "engine/reso/fixed_delay_line.h"
#include "engine/reso/random.h"
#include "engine/reso/state_variable_filter.h"
#include "engine/reso/string_model.h"
#include "engine/reso/tables.h"
#include "tests/support/bit_compare.h"

namespace reso {
namespace {

// One output sample at a time.
class ReferenceString {
 public:
  void Init(bool dispersion) {
    dispersion_enabled_ = dispersion;
    frequency = 220.0f / 48000.0f;
    delay_ = 1.0f / frequency;
    position_ = dispersion_ = compensation_ = noise_ = curved_bridge_ = 0.0f;
    phase_ = 1.0f;
    out_newest_ = out_previous_ = aux_newest_ = aux_previous_ = 0.0f;
    x1_ = x2_ = fir_brightness_ = brightness_step_ = gain_ = gain_step_ = 0.0f;
    line_.Init();
    stretch_.Init();
    lowpass_.Reset();
    blocker_.Init(1.0f - 20.0f / 48000.0f);
  }

  float frequency = 220.0f / 48000.0f;
  float dispersion = 0.25f;
  float brightness = 0.5f;
  float damping = 0.3f;
  float position = 0.8f;

  void Process(const float* in, float* out, float* aux, size_t n) {
    const float damp = BK::Clamp01(damping);
    const float bright = BK::Clamp01(brightness);
    const float d = BK::Clamp(1.0f / frequency, 4.0f, 2044.0f);
    float src = d * frequency;
    if (src >= 0.9999f) {
      phase_ = 1.0f;
      src = 1.0f;
    }
    const float position_target = 0.5f - 0.98f * std::fabs(position - 0.5f);

    const float lf = damp * (2.0f - damp);
    const float rt60 = 0.07f * dsp::SemitonesToRatio(lf * 96.0f) * 48000.0f;
    float loss_gain = dsp::SemitonesToRatio(std::max(-120.0f * d / src / rt60, -127.0f));
    float fir_brightness = bright * bright;
    float c = std::min(24.0f + 48.0f * damp * damp + 24.0f * bright * bright, 84.0f);
    float f = std::min(frequency * dsp::SemitonesToRatio(c), 0.499f);
    if (damp >= 0.95f) {
      const float t = 20.0f * (damp - 0.95f);
      loss_gain += t * (1.0f - loss_gain);
      fir_brightness += t * (1.0f - fir_brightness);
      f += t * (0.4999f - f);
      c += t * (128.0f - c);
    }
    // The loss filter ramps by steps of (new - old) * (1 / n) and keeps where its steps end.
    if (n == 0) {
      gain_ = loss_gain;
      fir_brightness_ = fir_brightness;
      gain_step_ = brightness_step_ = 0.0f;
    } else {
      const float scale = 1.0f / static_cast<float>(n);
      gain_step_ = (loss_gain - gain_) * scale;
      brightness_step_ = (fir_brightness - fir_brightness_) * scale;
    }
    lowpass_.SetFrequencyAndResonance<FrequencyApproximation::kSixTerm>(f, 0.5f);
    const float compensation = 1.0f - dsp::Interpolate(lut_svf_shift, c, 1.0f);
    const float k = dsp::SemitonesToRatio((bright - 1.0f) * 48.0f);

    Ramp delay(delay_, d, n), pick_up(position_, position_target, n), disp(dispersion_, dispersion, n),
        comp(compensation_, compensation, n);
    for (size_t i = 0; i < n; ++i) {
      phase_ += src;
      if (phase_ > 1.0f) {
        phase_ -= 1.0f;
        float D = delay.Next();
        const float comb = D * pick_up.Next();
        D = D * comp.Next() - 1.0f;
        float s;
        if (dispersion_enabled_) {
          const float u = dsp::Random::GetFloat();
          noise_ += k * ((2.0f * u - 1.0f) / (0.2f + k) - noise_);
          const float x = disp.Next();
          const float stretch_point = x <= 0.0f ? 0.0f : 0.475f * x * (2.0f - x);
          const float noise_amount = x > 0.75f ? 4.0f * (x - 0.75f) : 0.0f;
          const float bridge = x < 0.0f ? -x : 0.0f;
          // A bridge of 0 leaves the loop length and the signal untouched.
          float scale = 1.0f + 0.025f * noise_amount * noise_amount * noise_;
          if (bridge != 0.0f) scale -= 0.01f * bridge * bridge * curved_bridge_;
          D = D * scale;
          const float a = -0.618f * x / (0.15f + std::fabs(x));
          const float ad = D * stretch_point, md = D - ad;
          if (ad >= 4.0f && md >= 4.0f) {
            s = stretch_.Allpass(line_.ReadHermite(md), static_cast<size_t>(ad), a);
          } else {
            s = line_.ReadHermite(D);
          }
          const float blocked = blocker_.Process(s);
          if (bridge != 0.0f) s += bridge * (blocked - s);
          const float v = std::fabs(s) - 0.025f;
          curved_bridge_ = (std::fabs(v) + v) * (s > 0.0f ? 1.0f : -1.5f);
        } else {
          s = line_.ReadHermite(D);
        }
        s += in[i];
        const float y = gain_ * ((1.0f + fir_brightness_) * 0.5f * x1_ + (1.0f - fir_brightness_) * 0.25f * (s + x2_));
        x2_ = x1_;
        x1_ = s;
        fir_brightness_ += brightness_step_;
        gain_ += gain_step_;
        s = lowpass_.ProcessLowPass(y);
        line_.Write(s);
        out_previous_ = out_newest_;
        out_newest_ = s;
        aux_previous_ = aux_newest_;
        aux_newest_ = line_.ReadLinear(comb);
      }
      out[i] += out_previous_ + (out_newest_ - out_previous_) * phase_;
      aux[i] += aux_previous_ + (aux_newest_ - aux_previous_) * phase_;
    }
  }

 private:
  // A value moving from its stored start to a target in n equal steps, each Next() one step on;
  // the target is stored for the next chunk.
  struct Ramp {
    Ramp(float& stored, float target, size_t n)
        : stored(stored),
          value(n > 0 ? stored : target),
          target(target),
          step(n > 0 ? (target - stored) / static_cast<float>(n) : 0.0f) {}
    ~Ramp() { stored = target; }
    float Next() { return value += step; }
    float& stored;
    float value, target, step;
  };

  bool dispersion_enabled_ = false;
  float delay_, position_, dispersion_, compensation_, noise_, phase_;
  float out_newest_, out_previous_, aux_newest_, aux_previous_;
  float curved_bridge_;
  float x1_, x2_, fir_brightness_, brightness_step_, gain_, gain_step_;  // loss filter
  FixedDelayLine<float, 2048> line_;
  FixedDelayLine<float, 1024> stretch_;
  StateVariableFilter lowpass_;
  DcBlockFilter blocker_;
};

// Settings of one chunk; a chunk that changes a setting makes the model ramp to it.
struct Chunk {
  size_t n;
  float hz, dispersion, brightness, damping, position;
};

struct Case {
  std::string name;
  bool dispersive;
  std::vector<Chunk> chunks;  // played in turn, the list repeated until kChunks have run
};

constexpr int kChunks = 300;

// Input: a struck burst of noise at the start and a faint noise floor after it, so the loop both
// rings and keeps being fed.
float Input(size_t sample, uint32_t& noise) { return (sample < 64 ? 1.0f : 0.001f) * tolvane::test::NextNoise(noise); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain steady", false, {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f}}},
      {"plain frequency and position ramps",
       false,
       {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f},
        {24, 330.0f, 0.0f, 0.5f, 0.7f, 0.6f},
        {24, 330.0f, 0.0f, 0.9f, 0.2f, 0.6f}}},
      {"plain full damping", false, {{24, 110.0f, 0.0f, 1.0f, 1.0f, 0.5f}, {24, 110.0f, 0.0f, 0.3f, 0.97f, 0.5f}}},
      {"plain odd chunks",
       false,
       {{13, 440.0f, 0.0f, 0.4f, 0.6f, 0.1f},
        {1, 440.0f, 0.0f, 0.4f, 0.6f, 0.9f},
        {0, 300.0f, 0.0f, 0.4f, 0.6f, 0.9f},
        {24, 300.0f, 0.0f, 0.4f, 0.6f, 0.9f}}},
      // One setting at a time, the others held: nothing of the loop may stay behind.
      {"plain brightness alone", false, {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f}, {24, 220.0f, 0.0f, 0.9f, 0.7f, 0.3f}}},
      {"plain damping alone", false, {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f}, {24, 220.0f, 0.0f, 0.5f, 0.4f, 0.3f}}},
      {"plain frequency alone", false, {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f}, {24, 221.0f, 0.0f, 0.5f, 0.7f, 0.3f}}},
      {"plain below 23 Hz", false, {{24, 15.0f, 0.0f, 0.6f, 0.8f, 0.3f}, {24, 10.0f, 0.0f, 0.6f, 0.8f, 0.7f}}},
      {"plain crossing 23 Hz", false, {{24, 20.0f, 0.0f, 0.6f, 0.8f, 0.3f}, {24, 40.0f, 0.0f, 0.6f, 0.8f, 0.3f}}},
      {"dispersion zero", true, {{24, 220.0f, 0.0f, 0.5f, 0.7f, 0.3f}}},
      {"dispersion positive steady", true, {{24, 110.0f, 0.5f, 0.6f, 0.7f, 0.3f}}},
      {"dispersion positive with noise", true, {{24, 110.0f, 0.9f, 0.6f, 0.7f, 0.3f}}},
      {"dispersion noise, frequency ramps",
       true,
       {{24, 110.0f, 0.9f, 0.6f, 0.7f, 0.3f}, {24, 165.0f, 0.9f, 0.6f, 0.7f, 0.4f}}},
      {"dispersion negative (curved bridge)", true, {{24, 110.0f, -0.6f, 0.7f, 0.8f, 0.3f}}},
      {"curved bridge with position ramps",
       true,
       {{24, 110.0f, -0.6f, 0.7f, 0.8f, 0.3f}, {24, 110.0f, -0.6f, 0.7f, 0.8f, 0.7f}}},
      {"dispersion ramping through zero",
       true,
       {{24, 110.0f, -0.5f, 0.6f, 0.7f, 0.3f},
        {24, 110.0f, 0.6f, 0.6f, 0.7f, 0.3f},
        {24, 110.0f, 0.95f, 0.6f, 0.7f, 0.3f},
        {24, 110.0f, 0.0f, 0.6f, 0.7f, 0.3f}}},
      {"dispersion ramping, odd chunks",
       true,
       {{7, 220.0f, -0.9f, 0.5f, 0.6f, 0.2f},
        {17, 220.0f, 0.3f, 0.5f, 0.6f, 0.8f},
        {24, 180.0f, 0.8f, 0.5f, 0.96f, 0.8f}}},
      {"dispersion noise, brightness alone",
       true,
       {{24, 110.0f, 0.9f, 0.6f, 0.7f, 0.3f}, {24, 110.0f, 0.9f, 0.2f, 0.7f, 0.3f}}},
      {"dispersion below 23 Hz", true, {{24, 12.0f, 0.9f, 0.5f, 0.8f, 0.3f}, {24, 12.0f, -0.7f, 0.5f, 0.8f, 0.3f}}},
      {"dispersion short allpass at high notes", true, {{24, 3000.0f, 0.3f, 0.5f, 0.5f, 0.3f}}},
  };
  return cases;
}

class StringReference : public ::testing::TestWithParam<Case> {};

TEST_P(StringReference, BlockLoopMatchesThePerSampleModelBitForBit) {
  const Case& c = GetParam();
  static String string;  // static: the lines are 12 KiB
  static ReferenceString reference;
  string.Init(c.dispersive);
  reference.Init(c.dispersive);

  std::vector<float> out(24), aux(24), ref_out(24), ref_aux(24), input(24);
  uint32_t noise = 1;
  uint32_t random_state = 12345u;
  size_t sample = 0;
  for (int k = 0; k < kChunks; ++k) {
    const Chunk& chunk = c.chunks[static_cast<size_t>(k) % c.chunks.size()];
    const float frequency = chunk.hz / 48000.0f;
    string.set_frequency(frequency);
    string.set_dispersion(chunk.dispersion);
    string.set_brightness(chunk.brightness);
    string.set_damping(chunk.damping);
    string.set_position(chunk.position);
    reference.frequency = frequency;
    reference.dispersion = chunk.dispersion;
    reference.brightness = chunk.brightness;
    reference.damping = chunk.damping;
    reference.position = chunk.position;

    for (size_t i = 0; i < chunk.n; ++i) input[i] = Input(sample + i, noise);
    // Both add into their outputs: start them from the same non-zero values.
    for (size_t i = 0; i < 24; ++i) out[i] = aux[i] = ref_out[i] = ref_aux[i] = 0.25f;

    dsp::Random::Seed(random_state);
    string.Process(input.data(), out.data(), aux.data(), chunk.n);
    const uint32_t engine_state = dsp::Random::state();
    dsp::Random::Seed(random_state);
    reference.Process(input.data(), ref_out.data(), ref_aux.data(), chunk.n);
    ASSERT_EQ(engine_state, dsp::Random::state()) << "chunk " << k << ": noise draws differ";
    random_state = engine_state;

    ASSERT_TRUE(tolvane::test::SameSamples(out.data(), ref_out.data(), chunk.n)) << "out, chunk " << k;
    ASSERT_TRUE(tolvane::test::SameSamples(aux.data(), ref_aux.data(), chunk.n)) << "aux, chunk " << k;
    sample += chunk.n;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, StringReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return tolvane::test::TestName(info.param.name);
                         });

}  // namespace
}  // namespace reso

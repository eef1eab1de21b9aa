#include "engine/reso/resonator.h"

#include <numbers>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::PartialDecayTime;
using tolvane::test::PeakAbs;
using tolvane::test::PeakFrequency;
using tolvane::test::ToneMagnitude;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;
// The impulse arrives in the second chunk, once the pick-up position has ramped from its start.
constexpr size_t kImpulseAt = kChunk;

struct Settings {
  float hz = 440.0f;
  float structure = 0.25f;
  float brightness = 1.0f;
  float damping = 0.5f;
  float position = 0.0f;
  int resolution = 60;
};

struct Output {
  std::vector<float> out, aux;
};

// Renders `input` (padded with silence to `length`) in chunks of 24, as the resonator part does.
Output Render(const Settings& s, std::vector<float> input, size_t length) {
  static Resonator resonator;  // static: keeps the test stack small
  resonator.Init();
  resonator.set_resolution(s.resolution);
  resonator.set_frequency(s.hz / static_cast<float>(kRate));
  resonator.set_structure(s.structure);
  resonator.set_brightness(s.brightness);
  resonator.set_damping(s.damping);
  resonator.set_position(s.position);
  input.resize(length);
  Output o{std::vector<float>(length), std::vector<float>(length)};
  for (size_t i = 0; i < length; i += kChunk) {
    const size_t n = std::min(kChunk, length - i);
    resonator.Process(input.data() + i, o.out.data() + i, o.aux.data() + i, n);
  }
  return o;
}

std::vector<float> Impulse() {
  std::vector<float> x(kImpulseAt + 1);
  x[kImpulseAt] = 1.0f;
  return x;
}

// Mode i (0-based) is the (i + 1)th harmonic at structure 0.25; even modes sound in out, odd ones
// in aux.
const std::vector<float>& Channel(const Output& o, int harmonic) { return harmonic % 2 ? o.out : o.aux; }

TEST(Resonator, RingsAtItsFundamental) {
  const Output o = Render({}, Impulse(), 24000);
  EXPECT_NEAR(PeakFrequency(o.out, kRate, 400.0, 480.0, kImpulseAt), 440.0, 0.5);
  EXPECT_NEAR(PeakFrequency(o.aux, kRate, 840.0, 920.0, kImpulseAt), 880.0, 1.0);
}

TEST(Resonator, CountsOnlyTheModesBelowTheTopFrequencyAndTheResolution) {
  struct Case {
    float hz;
    int resolution;
    int modes;
  };
  const Case cases[] = {
      {440.0f, 60, 53},   // 53 x 440 Hz is the last partial below 0.49 x 48000 Hz
      {110.0f, 12, 12},   // four voices: never more than 12 modes, even at low notes
      {220.0f, 28, 28},   // two voices
      {23520.0f, 60, 0},  // fundamental at 0.49: nothing sounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Settings s;
    s.hz = c.hz;
    s.resolution = c.resolution;
    s.damping = 0.1f;  // short rings, so a window of 4096 samples sees every mode whole
    const Output o = Render(s, Impulse(), 4096 + kImpulseAt);

    Resonator resonator;
    resonator.Init();
    resonator.set_resolution(c.resolution);
    resonator.set_frequency(c.hz / static_cast<float>(kRate));
    EXPECT_EQ(resonator.ComputeFilters(), c.modes);

    if (c.modes == 0) {
      EXPECT_TRUE(AllZero(o.out));
      EXPECT_TRUE(AllZero(o.aux));
      continue;
    }
    // Low notes: every counted partial is heard, the next one is not.
    if (c.hz < 440.0f) {
      const double fundamental = ToneMagnitude(o.out, c.hz, kRate, kImpulseAt);
      for (int h = 1; h <= c.modes; ++h)
        EXPECT_GT(ToneMagnitude(Channel(o, h), h * c.hz, kRate, kImpulseAt), 0.5 * fundamental) << h;
      const int next = c.modes + 1;
      EXPECT_LT(ToneMagnitude(Channel(o, next), next * c.hz, kRate, kImpulseAt), 0.01 * fundamental);
    }
  }
}

TEST(Resonator, PickUpPositionWeightsTheModesByACosine) {
  // Level of each of the first eight harmonics relative to position 0, where every mode has
  // amplitude 1.
  struct Case {
    float position;
    float amplitudes[8];
  };
  const Case cases[] = {
      {0.25f, {1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
      {0.5f, {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
  };
  const Output reference = Render({}, Impulse(), 9600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Settings s;
    s.position = c.position;
    const Output o = Render(s, Impulse(), 9600);
    for (int h = 1; h <= 8; ++h) {
      const double level = ToneMagnitude(Channel(o, h), h * 440.0, kRate, kImpulseAt) /
                           ToneMagnitude(Channel(reference, h), h * 440.0, kRate, kImpulseAt);
      EXPECT_NEAR(level, c.amplitudes[h - 1], 1e-3) << "harmonic " << h;
    }
  }
  // At the middle every odd mode has amplitude exactly 0: aux is silent.
  Settings middle;
  middle.position = 0.5f;
  EXPECT_TRUE(AllZero(Render(middle, Impulse(), 9600).aux));
}

TEST(Resonator, DampingSetsTheDecayOverFourDecades) {
  // The fundamental's band-pass has a Q of 1 + p q with q = 500 x 10^(4 damping): it rings for
  // T60 = ln(1000) Q / (pi p) samples, tenfold longer for each quarter of damping.
  const float dampings[] = {0.0f, 0.25f, 0.5f};
  const double p = 440.0 / kRate;
  for (float damping : dampings) {
    SCOPED_TRACE(damping);
    const double q = 500.0 * std::pow(10.0, 4.0 * damping);
    const double expected = std::log(1000.0) * (1.0 + p * q) / (std::numbers::pi * p) / kRate;
    // Compare two windows about 20 dB apart.
    const size_t gap = static_cast<size_t>(expected * kRate / 3.0);
    const size_t window = 960;
    Settings s;
    s.damping = damping;
    const Output o = Render(s, Impulse(), kImpulseAt + gap + window);
    EXPECT_NEAR(PartialDecayTime(o.out, 440.0, kRate, kImpulseAt, gap, window) / expected, 1.0, 0.05);
  }
}

TEST(Resonator, SilentWithoutInput) {
  const Output o = Render({}, {}, 4800);
  EXPECT_TRUE(AllZero(o.out));
  EXPECT_TRUE(AllZero(o.aux));
}

TEST(Resonator, FiniteAndBoundedUnderLoudNoise) {
  struct Case {
    float hz, structure, damping;
  };
  const Case cases[] = {
      {20.0f, 0.0f, 1.0f}, {440.0f, 0.25f, 1.0f}, {440.0f, 1.0f, 0.5f}, {5000.0f, 0.5f, 0.0f}, {5000.0f, 1.0f, 1.0f},
  };
  constexpr float kAmplitude = 100.0f;
  std::vector<float> noise(48000);
  dsp::Random::Seed(dsp::Random::kInitialState);
  for (float& x : noise) x = kAmplitude * (2.0f * dsp::Random::GetFloat() - 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hz << " Hz, structure " << c.structure << ", damping " << c.damping);
    Settings s;
    s.hz = c.hz;
    s.structure = c.structure;
    s.damping = c.damping;
    s.position = 0.3f;
    const Output o = Render(s, noise, noise.size());
    EXPECT_TRUE(AllFinite(o.out));
    EXPECT_TRUE(AllFinite(o.aux));
    EXPECT_LT(PeakAbs(o.out), 1000.0 * kAmplitude);
    EXPECT_LT(PeakAbs(o.aux), 1000.0 * kAmplitude);
  }
}

}  // namespace
}  // namespace reso

#include "engine/reso/string_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/reso/plucker.h"
#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::PartialDecayTime;
using tolvane::test::PeakAbs;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;
// The first chunk after Init ramps the loop delay in from its start values; excite after it.
constexpr size_t kImpulseAt = kChunk + 6;

struct Settings {
  bool dispersive = false;
  float hz = 110.0f;
  float dispersion = 0.0f;
  float brightness = 0.5f;
  float damping = 0.7f;
  float position = 0.3f;
};

struct Output {
  std::vector<float> out, aux;
};

// Renders `input` (padded with silence to `length`) in chunks of 24, as the resonator part does.
Output Render(const Settings& s, std::vector<float> input, size_t length) {
  static String string;  // static: the lines are 12 KiB
  string.Init(s.dispersive);
  string.set_frequency(s.hz / static_cast<float>(kRate));
  string.set_dispersion(s.dispersion);
  string.set_brightness(s.brightness);
  string.set_damping(s.damping);
  string.set_position(s.position);
  input.resize(length);
  Output o{std::vector<float>(length), std::vector<float>(length)};
  for (size_t i = 0; i < length; i += kChunk) {
    const size_t n = std::min(kChunk, length - i);
    string.Process(input.data() + i, o.out.data() + i, o.aux.data() + i, n);
  }
  return o;
}

std::vector<float> Impulse() {
  std::vector<float> x(kImpulseAt + 1);
  x[kImpulseAt] = 1.0f;
  return x;
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

TEST(String, PitchIsTrueAtLowAndMiddleNotes) {
  struct Case {
    float hz;
    double cents;  // tolerance
  };
  const Case cases[] = {
      {20.0f, 6.0},  // below 23.5 Hz: the loop runs slower than the output and is interpolated
      {27.5f, 1.0}, {55.0f, 1.0}, {110.0f, 1.0}, {220.0f, 2.0}, {440.0f, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Settings s;
    s.hz = c.hz;
    // At least 40 periods, half a second at the least.
    const Output o = Render(s, Impulse(), std::max<size_t>(24000, static_cast<size_t>(40.0 * kRate / c.hz)));
    const double f = PeakFrequency(o.out, kRate, 0.95 * c.hz, 1.05 * c.hz, 4800);
    EXPECT_NEAR(Cents(f, c.hz), 0.0, c.cents) << f << " Hz";
  }
}

TEST(String, DampingSetsTheDecayTime) {
  // The fundamental falls 60 dB in 0.07 x 2^(8 d (2 - d)) seconds, and never from damping 0.95 on.
  struct Case {
    float damping;
    double t60;  // seconds; infinity for endless sustain
  };
  const double kEndless = INFINITY;
  const Case cases[] = {
      {0.2f, 0.07 * std::pow(2.0, 8 * 0.36)},
      {0.5f, 0.07 * std::pow(2.0, 8 * 0.75)},
      {0.8f, 0.07 * std::pow(2.0, 8 * 0.96)},
      {1.0f, kEndless},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damping);
    Settings s;
    s.brightness = 1.0f;  // keeps the loop filters away from the fundamental
    s.damping = c.damping;
    const size_t window = 4800;
    // Two windows about 20 dB apart, at most two seconds.
    const size_t gap = std::isinf(c.t60) ? 96000 : std::min<size_t>(96000, static_cast<size_t>(c.t60 * kRate / 3.0));
    const Output o = Render(s, Impulse(), kImpulseAt + gap + window);
    const double t60 = PartialDecayTime(o.out, s.hz, kRate, kImpulseAt, gap, window);
    if (std::isinf(c.t60)) {
      EXPECT_GT(t60, 300.0);
    } else {
      EXPECT_NEAR(t60 / c.t60, 1.0, 0.1) << t60 << " s";
    }
  }
}

TEST(String, PickUpInTheMiddleCancelsTheEvenHarmonicsOfTheComb) {
  // The part feeds out - aux on: with the pick-up at half the loop, that comb removes every even
  // harmonic and keeps the odd ones.
  Settings s;
  s.position = 0.5f;
  s.brightness = 1.0f;
  const Output o = Render(s, Impulse(), 24000);
  std::vector<float> comb(o.out.size());
  for (size_t i = 0; i < comb.size(); ++i) comb[i] = o.out[i] - o.aux[i];
  for (int h = 1; h <= 4; ++h) {
    const double level = ToneMagnitude(comb, h * 110.0, kRate, 4800) / ToneMagnitude(o.out, h * 110.0, kRate, 4800);
    if (h % 2) {
      EXPECT_NEAR(level, 2.0, 0.1) << h;
    } else {
      EXPECT_LT(level, 0.1) << h;
    }
  }
}

TEST(String, NoDispersionSoundsExactlyLikeThePlainString) {
  std::vector<float> input(4800);
  dsp::Random::Seed(dsp::Random::kInitialState);
  for (size_t i = 0; i < 480; ++i) input[i] = 2.0f * dsp::Random::GetFloat() - 1.0f;
  Settings plain;
  Settings dispersive;
  dispersive.dispersive = true;
  const Output a = Render(plain, input, 24000);
  const Output b = Render(dispersive, input, 24000);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.aux, b.aux);
  EXPECT_GT(Rms(a.out), 0.01);
}

TEST(String, PositiveDispersionDetunesThePartials) {
  // Largest distance (in multiples of the fundamental) of partials 2 to 4 from the harmonic series.
  auto inharmonicity = [](float dispersion) {
    Settings s;
    s.dispersive = true;
    s.dispersion = dispersion;
    s.brightness = 1.0f;
    const Output o = Render(s, Impulse(), 24000);
    const double f1 = PeakFrequency(o.out, kRate, 60.0, 160.0, 4800);
    double worst = 0.0;
    for (int h = 2; h <= 4; ++h) {
      const double fh = PeakFrequency(o.out, kRate, (h - 0.4) * f1, (h + 0.4) * f1, 4800);
      worst = std::max(worst, std::fabs(fh / f1 - h));
    }
    return worst;
  };
  EXPECT_LT(inharmonicity(0.0f), 0.002);
  EXPECT_LT(inharmonicity(-1.0f), 0.05);  // the curved bridge keeps the series nearly harmonic
  EXPECT_GT(inharmonicity(0.5f), 0.2);
}

TEST(String, SilentWithoutInput) {
  for (bool dispersive : {false, true}) {
    for (float dispersion : {-1.0f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "dispersive " << dispersive << ", dispersion " << dispersion);
      Settings s;
      s.dispersive = dispersive;
      s.dispersion = dispersion;
      s.hz = 15.0f;  // the slow loop too
      const Output o = Render(s, {}, 9600);
      EXPECT_TRUE(AllZero(o.out));
      EXPECT_TRUE(AllZero(o.aux));
    }
  }
}

TEST(String, FiniteAndBoundedUnderLoudNoise) {
  // A second of full-band noise 30 times full scale, at every kind of dispersion (curved bridge,
  // none, stretch, stretch with noise) and at the loop length's ends, then a second of silence.
  struct Case {
    bool dispersive;
    float dispersion, damping, hz;
  };
  const Case cases[] = {
      {false, 0.0f, 1.0f, 10.0f}, {false, 0.0f, 0.5f, 2000.0f}, {true, -1.0f, 1.0f, 30.0f}, {true, -1.0f, 0.5f, 440.0f},
      {true, 0.5f, 1.0f, 440.0f}, {true, 1.0f, 1.0f, 10.0f},    {true, 1.0f, 0.97f, 25.0f},
  };
  constexpr float kAmplitude = 30.0f;
  std::vector<float> noise(48000);
  dsp::Random::Seed(dsp::Random::kInitialState);
  for (float& x : noise) x = kAmplitude * (2.0f * dsp::Random::GetFloat() - 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dispersive " << c.dispersive << ", dispersion " << c.dispersion
                                      << ", damping " << c.damping << ", " << c.hz << " Hz");
    Settings s;
    s.dispersive = c.dispersive;
    s.dispersion = c.dispersion;
    s.damping = c.damping;
    s.hz = c.hz;
    s.brightness = 1.0f;
    const Output o = Render(s, noise, 2 * noise.size());
    EXPECT_TRUE(AllFinite(o.out));
    EXPECT_TRUE(AllFinite(o.aux));
    EXPECT_LT(PeakAbs(o.out), 100.0 * kAmplitude);
    EXPECT_LT(PeakAbs(o.aux), 100.0 * kAmplitude);
  }
}

// Plucker: a noise burst as long as the pluck point's distance from the nut, recirculated by a comb
// at that distance (halved until it fits 255 samples) with gain 0.8 (1 - position).
TEST(Plucker, BurstLengthAndCombFollowThePluckPoint) {
  struct Case {
    float frequency, position;
    size_t burst, period;
    float gain;
  };
  const Case cases[] = {
      {0.001f, 0.5f, 500, 250, 0.4f},    // 500 samples, halved once
      {0.0005f, 0.5f, 1000, 250, 0.4f},  // halved twice
      {0.01f, 0.0f, 5, 5, 0.8f},
  };
  dsp::Random::Seed(dsp::Random::kInitialState);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frequency << ", position " << c.position);
    Plucker plucker;
    plucker.Init();
    plucker.Trigger(c.frequency, 0.499f, c.position);
    std::vector<float> y(4800);
    for (size_t i = 0; i < y.size(); i += kChunk) plucker.Process(y.data() + i, kChunk);
    // What the comb does not explain is the (low-passed) burst.
    std::vector<float> burst(y.size());
    for (size_t i = 0; i < y.size(); ++i) burst[i] = y[i] - (i >= c.period ? c.gain * y[i - c.period] : 0.0f);
    // Uniform noise in [-1, 1) has an RMS of 0.577; the burst lasts to its end, and after it (and
    // the low-pass's short tail) the comb alone explains the output.
    const double level = Rms(burst.data(), c.burst);
    EXPECT_GT(level, 0.3);
    const size_t last_quarter = c.burst - std::max<size_t>(c.burst / 4, 2);
    EXPECT_GT(Rms(burst.data() + last_quarter, c.burst - last_quarter), 0.1);
    double residual = 0.0;
    for (size_t i = c.burst + 32; i < y.size(); ++i)
      residual = std::max(residual, static_cast<double>(std::fabs(burst[i])));
    EXPECT_LT(residual, 1e-3 * level);
    EXPECT_GT(Rms(y.data() + c.burst + 32, 2 * c.period), 1e-3);  // and the comb still rings
  }
}

TEST(Plucker, SilentUntilTriggered) {
  Plucker plucker;
  plucker.Init();
  std::vector<float> y(480, 1.0f);
  plucker.Process(y.data(), y.size());
  EXPECT_TRUE(AllZero(y));
}

}  // namespace
}  // namespace reso

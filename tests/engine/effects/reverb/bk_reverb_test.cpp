#include "engine/effects/reverb/bk_reverb.h"

#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/reso/random.h"
#include "tests/support/audio_analysis.h"

namespace BK {
namespace {

using tolvane::test::DecayTime;
using tolvane::test::FirstAbove;
using tolvane::test::PeakAbs;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;

constexpr float kRate = 48000.0f;
constexpr size_t kSecond = 48000;

const char* ModeName(int32_t mode) {
  return mode == BKReverb::kMisty ? "Misty" : mode == BKReverb::kCloudy ? "Cloudy" : "Stormy";
}

// The user's settings, as parameter values.
struct Settings {
  int32_t mode = BKReverb::kMisty;
  double size = 0.5, damping = 0.5, width = 1.0, modulation = 0.35;
  double shimmer = 0.5;  // the middle: no shift
  bool freeze = false;
  double preDelayMs = 0.0;
  double tone = 0.0;   // percent
  double mix = 100.0;  // percent
};

void Write(BKReverb& reverb, const Settings& s) {
  reverb.SetMode(s.mode);
  reverb.SetSize(s.size);
  reverb.SetDamping(s.damping);
  reverb.SetWidth(s.width);
  reverb.SetModulation(s.modulation);
  reverb.SetShimmer(s.shimmer);
  reverb.SetFreeze(s.freeze);
  reverb.SetPreDelayMs(s.preDelayMs);
  reverb.SetTone(s.tone);
  reverb.SetMixPercent(s.mix);
}

// A prepared reverb on the heap (it is far too large for a stack), its settings in force from the
// first frame.
std::unique_ptr<BKReverb> MakeReverb(const Settings& s, float rate = kRate) {
  auto reverb = std::make_unique<BKReverb>();
  Write(*reverb, s);
  reverb->Prepare(rate);
  return reverb;
}

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
  size_t size() const { return left.size(); }
};

Stereo Noise(size_t n, float amplitude, uint32_t seed) {
  Stereo x(n);
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(-amplitude, amplitude);
  for (size_t i = 0; i < n; ++i) {
    x.left[i] = unit(generator);
    x.right[i] = unit(generator);
  }
  return x;
}

Stereo Sine(size_t n, double hz, float amplitude) {
  Stereo x(n);
  for (size_t i = 0; i < n; ++i) {
    x.left[i] = x.right[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
  }
  return x;
}

// Appends silence.
Stereo Then(Stereo x, size_t silence) {
  x.left.resize(x.size() + silence, 0.0f);
  x.right.resize(x.size(), 0.0f);
  return x;
}

Stereo Render(BKReverb& reverb, const Stereo& in) {
  Stereo out = in;
  for (size_t i = 0; i < out.size(); ++i) reverb.Process(out.left[i], out.right[i]);
  return out;
}

bool BitIdentical(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// With no wet share the input passes bit for bit, whatever the engine and the frame's other
// stages do with it.
TEST(BKReverbTest, MixZeroPassesInputBitIdenticallyInEveryCharacter) {
  for (int32_t mode : {BKReverb::kMisty, BKReverb::kCloudy, BKReverb::kStormy}) {
    SCOPED_TRACE(ModeName(mode));
    Settings s;
    s.mode = mode;
    s.mix = 0.0;
    s.preDelayMs = 35.0;
    s.tone = -60.0;
    s.shimmer = 1.0;
    s.modulation = 1.0;
    auto reverb = MakeReverb(s);
    const Stereo in = Noise(kSecond, 0.8f, 1);
    Stereo out = in;
    for (size_t i = 0; i < in.size(); ++i) {
      if (i == in.size() / 2) reverb->SetFreeze(true);
      reverb->Process(out.left[i], out.right[i]);
    }
    EXPECT_TRUE(BitIdentical(out.left, in.left));
    EXPECT_TRUE(BitIdentical(out.right, in.right));
  }
}

// "Misty" has no freeze, modulation or shimmer: the same input gives the same bits with them at
// their extremes, set before the start and again while it runs.
// Below 36 kHz the "Misty" high cut (up to 18 kHz) passes Nyquist and its output low-pass sits at
// its highest corner. A change of damping there moves the low-pass onto that corner; the ringing
// of its old states must stay of the order of the tail, as it is at 48 kHz.
TEST(BKReverbTest, MistyDampingChangeWhereTheHighCutPassesNyquist) {
  for (const float rate : {16000.0f, 22050.0f, 32000.0f, 48000.0f}) {
    for (const double damping : {0.3, 0.7, 1.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, damping " << damping << " to 0.05");
      Settings settings;
      settings.size = 0.19;
      settings.damping = damping;
      settings.width = 0.28;
      settings.mix = 55.0;
      auto reverb = MakeReverb(settings, rate);
      const auto second = static_cast<int>(rate);
      uint32_t state = 1;
      float before = 0.0f;
      float after = 0.0f;
      for (int i = 0; i < 4 * second; ++i) {
        if (i == 2 * second) reverb->SetDamping(0.05);
        state = state * 1664525u + 1013904223u;  // the same noise on both sides
        float left = 3.0f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        float right = left;
        reverb->Process(left, right);
        ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << i;
        float& peak = i < 2 * second ? before : after;
        peak = std::max({peak, std::fabs(left), std::fabs(right)});
      }
      EXPECT_LT(after, 3.0f * before) << "peak before the change " << before;
    }
  }
}

TEST(BKReverbTest, MistyIgnoresFreezeModulationAndShimmer) {
  Settings plain;
  plain.modulation = 0.0;
  Settings extreme = plain;
  extreme.freeze = true;
  extreme.modulation = 1.0;
  extreme.shimmer = 1.0;
  auto a = MakeReverb(plain);
  auto b = MakeReverb(extreme);
  const Stereo in = Then(Noise(kSecond / 2, 0.5f, 2), kSecond / 2);
  Stereo outA = in, outB = in;
  for (size_t i = 0; i < in.size(); ++i) {
    if (i == kSecond / 4) {
      b->SetFreeze(false);
      b->SetShimmer(0.0);
      b->SetModulation(0.5);
    }
    a->Process(outA.left[i], outA.right[i]);
    b->Process(outB.left[i], outB.right[i]);
  }
  EXPECT_GT(Rms(outA.left), 1e-3);
  EXPECT_TRUE(BitIdentical(outA.left, outB.left));
  EXPECT_TRUE(BitIdentical(outA.right, outB.right));
}

// Level in dB (relative to full scale) of a window of `length` frames starting at `begin`.
double LevelDb(const std::vector<float>& x, size_t begin, size_t length) { return Db(Rms(x.data() + begin, length)); }

// A "Stormy" tail frozen after a noise burst keeps its level for seconds, while the same tail
// unfrozen dies away; and nothing played into the frozen reverb reaches its output.
TEST(BKReverbTest, StormyFreezeHoldsTheTailAndLetsNoInputIn) {
  Settings s;
  s.mode = BKReverb::kStormy;
  const size_t burst = kSecond / 2, hold = 4 * kSecond;
  const Stereo noise = Noise(burst, 0.5f, 3);
  const Stereo loud = Noise(hold, 0.9f, 4);

  // Three runs from the same random state: frozen on silence, frozen on loud noise, unfrozen.
  auto run = [&](bool freeze, bool feedDuringHold) {
    dsp::Random::Seed(12345u);
    auto reverb = MakeReverb(s);
    Stereo out(burst + hold);
    for (size_t i = 0; i < out.size(); ++i) {
      float l = 0.0f, r = 0.0f;
      if (i < burst) {
        l = noise.left[i];
        r = noise.right[i];
      } else if (i == burst) {
        reverb->SetFreeze(freeze);
      }
      // The freeze reaches the engine within 128 frames; input from then on must not enter.
      if (feedDuringHold && i >= burst + BKReverb::kParamInterval) {
        l = loud.left[i - burst];
        r = loud.right[i - burst];
      }
      reverb->Process(l, r);
      out.left[i] = l;
      out.right[i] = r;
    }
    return out;
  };
  const Stereo frozen = run(true, false);
  const Stereo frozenFed = run(true, true);
  const Stereo unfrozen = run(false, false);

  const size_t window = kSecond / 10;
  const double early = LevelDb(frozen.left, burst + window, window);
  const double late = LevelDb(frozen.left, burst + hold - window, window);
  const double unfrozenLate = LevelDb(unfrozen.left, burst + hold - window, window);
  RecordProperty("frozen_drop_db", std::to_string(early - late));
  EXPECT_GT(early, -30.0);
  EXPECT_LT(early - late, 3.0) << "frozen tail lost too much over " << hold / kSecond << " s";
  EXPECT_GT(early - unfrozenLate, 60.0) << "the unfrozen tail should have died away";

  double largest = 0.0;
  for (size_t i = burst + BKReverb::kParamInterval; i < frozen.size(); ++i) {
    largest = std::max(largest, static_cast<double>(std::fabs(frozen.left[i] - frozenFed.left[i])));
    largest = std::max(largest, static_cast<double>(std::fabs(frozen.right[i] - frozenFed.right[i])));
  }
  EXPECT_LT(largest, 1e-6) << "input leaked into the frozen tail";
}

// After a burst, the tail falls by 60 dB no later than the settings imply. "Misty" states its
// time: 20 dB per 7.9 size + 0.1 s. "Cloudy" and "Stormy" scale their signal once per loop pass;
// their allpasses are lossless but hold the signal back by up to (1 + g) / (1 - g) times their
// length (g, the allpass coefficient, is the smallest, 0.4 and 0.3, at width 0), so the slowest
// decay is the loop gain over the longest possible round trip, or an allpass ringing on its own.
// Damping and the engines' filters only shorten the tail.
struct DecayCase {
  int32_t mode;
  double size;
  double impliedSeconds;
};

constexpr double MistyT60(double size) { return 3.0 * (7.9 * size + 0.1); }
// Seconds for 60 dB at `gain` per `samples`.
double T60(double gain, double samples) { return samples * 60.0 / (-20.0 * std::log10(gain)) / kRate; }
// Longest hold of an allpass of `length` samples and coefficient g.
double AllpassHold(double length, double g) { return length * (1.0 + g) / (1.0 - g); }
// "Cloudy" at width 0: each branch scales by 0.78 size + 0.2 and holds the signal in its delay
// read (4460, 6261 samples) and two allpasses (2182 + 2690, 2525 + 2197) of coefficient 0.4.
double CloudyT60(double size) {
  const double time = 0.78 * size + 0.2, g = 0.4;
  const double trip = 4460.0 + 6261.0 + AllpassHold(2182.0 + 2690.0 + 2525.0 + 2197.0, g);
  return std::max(T60(time * time, trip), T60(g, 2690.0));
}
// "Stormy" at width 0: each loop scales by 0.72 size + 0.25 and holds the signal in its delay
// read (4781, 3410 samples) and two allpasses (1252 + 1737, 1512 + 1362) of coefficient 0.3, all
// scaled by the room 0.94 size + 0.05.
double StormyT60(double size) {
  const double decay = 0.72 * size + 0.25, room = 0.94 * size + 0.05, g = 0.3;
  const double trip = room * (4781.0 + 3410.0 + AllpassHold(1252.0 + 1737.0 + 1512.0 + 1362.0, g));
  return std::max(T60(decay * decay, trip), T60(g, room * 1737.0));
}

class ReverbDecayTest : public ::testing::TestWithParam<DecayCase> {};

TEST_P(ReverbDecayTest, TailFalls60DbWithinTheImpliedTime) {
  const DecayCase c = GetParam();
  Settings s;
  s.mode = c.mode;
  s.size = c.size;
  s.damping = 0.0;
  s.width = 0.0;
  s.modulation = 0.0;
  auto reverb = MakeReverb(s);
  const size_t burst = kSecond / 4;
  const size_t length = burst + static_cast<size_t>((c.impliedSeconds + 1.0) * kRate);
  const Stereo out = Render(*reverb, Then(Noise(burst, 0.5f, 5), length - burst));
  // The reference window starts once the output has caught up with the end of the burst
  // ("Misty" lags by 127 frames).
  const size_t start = burst + Tolvane::MistyReverb::kBlockSize;
  const double t60 = DecayTime(out.left, kRate, 60.0, 480, start);
  RecordProperty("t60_seconds", std::to_string(t60));
  RecordProperty("implied_seconds", std::to_string(c.impliedSeconds));
  EXPECT_GT(LevelDb(out.left, start, 480), -40.0);
  ASSERT_GT(t60, 0.0) << "the tail never fell by 60 dB";
  EXPECT_LE(t60, c.impliedSeconds);
  // A real tail, not a cut-off.
  EXPECT_GT(t60, 0.1 * c.impliedSeconds);
}

INSTANTIATE_TEST_SUITE_P(Characters, ReverbDecayTest,
                         ::testing::Values(DecayCase{BKReverb::kMisty, 0.1, MistyT60(0.1)},
                                           DecayCase{BKReverb::kMisty, 0.3, MistyT60(0.3)},
                                           DecayCase{BKReverb::kCloudy, 0.2, CloudyT60(0.2)},
                                           DecayCase{BKReverb::kCloudy, 0.6, CloudyT60(0.6)},
                                           DecayCase{BKReverb::kStormy, 0.3, StormyT60(0.3)},
                                           DecayCase{BKReverb::kStormy, 0.8, StormyT60(0.8)}),
                         [](const auto& info) {
                           return std::string(ModeName(info.param.mode)) + "_size" +
                                  std::to_string(static_cast<int>(info.param.size * 10));
                         });

// Shimmer at either end shifts the "Stormy" feedback by an octave: a sine comes back with a
// strong partial an octave above (full up) or below (full down) that is missing without shimmer.
struct ShimmerCase {
  double shimmer;
  double ratio;  // partial that appears, relative to the input
};

class ReverbShimmerTest : public ::testing::TestWithParam<ShimmerCase> {};

TEST_P(ReverbShimmerTest, FullShimmerAddsTheOctave) {
  const ShimmerCase c = GetParam();
  constexpr double kInputHz = 440.0;
  const double partialHz = kInputHz * c.ratio;
  auto partialLevel = [&](double shimmer) {
    Settings s;
    s.mode = BKReverb::kStormy;
    s.size = 0.7;
    s.damping = 0.2;
    s.shimmer = shimmer;
    auto reverb = MakeReverb(s);
    const Stereo out = Render(*reverb, Sine(2 * kSecond, kInputHz, 0.3f));
    // The shifter's grains spread the partial over a few hertz: take the strongest line within
    // 5 % of it.
    double strongest = 0.0;
    for (double hz = 0.95 * partialHz; hz <= 1.05 * partialHz; hz += 0.5)
      strongest = std::max(strongest, ToneMagnitude(out.left, hz, kRate, kSecond, 2 * kSecond));
    return strongest;
  };
  const double with = partialLevel(c.shimmer);
  const double without = partialLevel(0.5);
  RecordProperty("gain_db", std::to_string(Db(with / without)));
  EXPECT_GT(with, 1e-3);
  EXPECT_GT(Db(with / without), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ReverbShimmerTest, ::testing::Values(ShimmerCase{1.0, 2.0}, ShimmerCase{0.0, 0.5}),
                         [](const auto& info) { return info.param.ratio > 1.0 ? "Up" : "Down"; });

// The pre-delay moves the whole wet signal later by the set time once its glide has settled,
// never further back than the lines reach. The glide works in single precision and stalls within
// its resolution (below 2 samples at 38400), so the onset may come up to 2 frames early.
struct PreDelayCase {
  float rate;
  double ms;
  long frames;  // expected onset of the wet signal
};

class ReverbPreDelayTest : public ::testing::TestWithParam<PreDelayCase> {};

TEST_P(ReverbPreDelayTest, WetOnsetFollowsThePreDelay) {
  const PreDelayCase c = GetParam();
  Settings s;
  s.mode = BKReverb::kCloudy;  // answers an impulse in the same frame
  s.preDelayMs = c.ms;
  auto reverb = MakeReverb(s, c.rate);
  // Silence while the glide settles: 25 time constants of 1000 frames.
  Stereo settle(25000);
  Render(*reverb, settle);
  Stereo impulse(static_cast<size_t>(c.frames) + 1000);
  impulse.left[0] = impulse.right[0] = 1.0f;
  const Stereo out = Render(*reverb, impulse);
  const float peak = static_cast<float>(PeakAbs(out.left));
  ASSERT_GT(peak, 0.0f);
  const long onset = FirstAbove(out.left, 0.1f * peak);
  EXPECT_LE(onset, c.frames);
  EXPECT_GE(onset, c.frames - 2);
}

INSTANTIATE_TEST_SUITE_P(Times, ReverbPreDelayTest,
                         ::testing::Values(PreDelayCase{48000.0f, 0.0, 0}, PreDelayCase{48000.0f, 20.0, 960},
                                           PreDelayCase{48000.0f, 500.0, 23999},  // the lines hold 0.5 s
                                           PreDelayCase{192000.0f, 200.0, 38400},
                                           PreDelayCase{384000.0f, 200.0, 47999}),  // capped at the lines
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" +
                                  std::to_string(static_cast<int>(info.param.ms)) + "ms";
                         });

// An engine that takes over starts from silence, whatever the engine before it left behind: after
// a loud passage in one character, the next sounds bit for bit as it does after "Misty" (whose
// rings it never shares).
struct TakeOverCase {
  int32_t before, after;
};

class ReverbTakeOverTest : public ::testing::TestWithParam<TakeOverCase> {};

TEST_P(ReverbTakeOverTest, NextEngineSoundsAsAfterMisty) {
  const TakeOverCase c = GetParam();
  const auto play = [&](int32_t before) {
    Settings s;
    s.mode = before;
    s.size = 0.9;
    s.modulation = 1.0;
    dsp::Random::Seed(777u);
    auto reverb = MakeReverb(s);
    Render(*reverb, Noise(kSecond / 2, 0.9f, 3));
    reverb->SetMode(c.after);
    dsp::Random::Seed(778u);
    return Render(*reverb, Then(Noise(kSecond / 4, 0.5f, 4), kSecond));
  };
  const Stereo reference = play(BKReverb::kMisty);
  const Stereo out = play(c.before);
  ASSERT_GT(PeakAbs(reference.left), 0.01);
  EXPECT_TRUE(BitIdentical(out.left, reference.left));
  EXPECT_TRUE(BitIdentical(out.right, reference.right));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReverbTakeOverTest,
                         ::testing::Values(TakeOverCase{BKReverb::kStormy, BKReverb::kCloudy},
                                           TakeOverCase{BKReverb::kCloudy, BKReverb::kStormy}),
                         [](const auto& info) {
                           return std::string(ModeName(info.param.before)) + "Then" + ModeName(info.param.after);
                         });

// Prepared again at another rate, the frame sounds as one prepared at that rate only: its
// pre-delay lines follow the rate.
struct RateChangeCase {
  float from, to;
};

class ReverbRateChangeTest : public ::testing::TestWithParam<RateChangeCase> {};

TEST_P(ReverbRateChangeTest, SoundsAsNewAtTheNewRate) {
  const RateChangeCase c = GetParam();
  Settings s;
  s.mode = BKReverb::kCloudy;
  s.preDelayMs = 400.0;
  s.tone = -40.0;
  s.mix = 70.0;
  const Stereo in = Then(Noise(kSecond / 4, 0.5f, 5), kSecond);
  auto changed = MakeReverb(s, c.from);
  Render(*changed, in);
  dsp::Random::Seed(779u);
  changed->Prepare(c.to);
  const Stereo out = Render(*changed, in);
  dsp::Random::Seed(779u);
  auto fresh = MakeReverb(s, c.to);
  const Stereo reference = Render(*fresh, in);
  EXPECT_TRUE(BitIdentical(out.left, reference.left));
  EXPECT_TRUE(BitIdentical(out.right, reference.right));
}

INSTANTIATE_TEST_SUITE_P(Rates, ReverbRateChangeTest,
                         ::testing::Values(RateChangeCase{192000.0f, 44100.0f}, RateChangeCase{44100.0f, 96000.0f},
                                           RateChangeCase{48000.0f, 22050.0f}),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param.from)) + "To" +
                                  std::to_string(static_cast<int>(info.param.to));
                         });

// The tone filter shapes only the wet signal: dark at -100 (low-pass near 815 Hz), thin at +100
// (high-pass near 2 kHz), off within 1 % of the middle. Measured as the gain at three partials
// against the same engine output without tone ("Cloudy" runs the same for the same input).
struct ToneCase {
  double tone;  // percent
  double hz;
  double minDb, maxDb;
};

class ReverbToneTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ReverbToneTest, ToneShapesTheWetSignal) {
  const ToneCase c = GetParam();
  Stereo in = Sine(kSecond, c.hz, 0.2f);
  auto level = [&](double tone) {
    Settings s;
    s.mode = BKReverb::kCloudy;
    s.tone = tone;
    auto reverb = MakeReverb(s);
    const Stereo out = Render(*reverb, in);
    return ToneMagnitude(out.left, c.hz, kRate, kSecond / 2, kSecond);
  };
  const double gainDb = Db(level(c.tone) / level(0.0));
  RecordProperty("gain_db", std::to_string(gainDb));
  EXPECT_GE(gainDb, c.minDb);
  EXPECT_LE(gainDb, c.maxDb);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReverbToneTest,
                         ::testing::Values(ToneCase{-100.0, 100.0, -0.5, 0.1}, ToneCase{-100.0, 815.0, -4.0, -2.0},
                                           ToneCase{-100.0, 8000.0, -100.0, -15.0},
                                           ToneCase{100.0, 100.0, -100.0, -20.0}, ToneCase{100.0, 2000.0, -6.0, -2.0},
                                           ToneCase{100.0, 12000.0, -2.0, 0.1}, ToneCase{0.5, 8000.0, 0.0, 0.0}));

// Blocks of any length give the bits of single frames: blocks that start, end and straddle the
// settings checks, in every character, with the pre-delay, both tone sides and the mix gliding,
// settings and mode changed between blocks.
TEST(BKReverbTest, BlocksGiveTheBitsOfSingleFrames) {
  constexpr size_t kLengths[] = {1, 5, 127, 128, 129, 300, 64, 2, 200};
  auto render = [&](bool inBlocks) {
    Settings s;
    s.preDelayMs = 12.5;
    s.tone = -40.0;
    s.mix = 30.0;
    auto reverb = MakeReverb(s);
    Stereo out = Noise(3 * kSecond, 0.5f, 5);
    size_t block = 0;
    for (size_t start = 0; start < out.size(); ++block) {
      const size_t n = std::min(kLengths[block % std::size(kLengths)], out.size() - start);
      switch (block) {
        case 40:
          reverb->SetMixPercent(80.0);
          reverb->SetPreDelayMs(40.0);
          break;
        case 90:
          reverb->SetMode(BKReverb::kStormy);
          reverb->SetTone(60.0);
          reverb->SetShimmer(1.0);
          break;
        case 170:
          reverb->SetMode(BKReverb::kCloudy);
          reverb->SetSize(0.9);
          reverb->SetPreDelayMs(0.0);
          break;
        case 250:
          reverb->SetMode(BKReverb::kMisty);
          reverb->SetMixPercent(50.0);
          reverb->SetDamping(0.1);
          break;
        default:
          break;
      }
      if (inBlocks) {
        reverb->ProcessBlock(&out.left[start], &out.right[start], static_cast<int32_t>(n));
      } else {
        for (size_t i = start; i < start + n; ++i) reverb->Process(out.left[i], out.right[i]);
      }
      start += n;
    }
    EXPECT_GT(block, 250u);
    return out;
  };
  const Stereo frames = render(false);
  const Stereo blocks = render(true);
  EXPECT_TRUE(BitIdentical(frames.left, blocks.left));
  EXPECT_TRUE(BitIdentical(frames.right, blocks.right));
}

// Settings written on another thread while the audio thread processes: whatever the timing, the
// last value written reaches the engine at the following dirty check.
TEST(BKReverbCrossThreadTest, SettingsWrittenWhileProcessingAllArrive) {
  Settings s;
  s.mode = BKReverb::kStormy;
  auto reverb = MakeReverb(s);
  std::atomic<bool> done{false};
  constexpr int kWrites = 20000;
  std::thread writer([&] {
    for (int k = 0; k < kWrites; ++k) {
      reverb->SetSize((k % 100) / 100.0);
      reverb->SetDamping(((k + 37) % 100) / 100.0);
    }
    reverb->SetSize(0.25);
    reverb->SetDamping(0.75);
    done.store(true, std::memory_order_release);
  });
  float l = 0.0f, r = 0.0f;
  while (!done.load(std::memory_order_acquire)) reverb->Process(l, r);
  writer.join();
  for (int i = 0; i < BKReverb::kParamInterval; ++i) reverb->Process(l, r);
  EXPECT_FLOAT_EQ(reverb->Stormy().mRoomSize, 0.94f * 0.25f + 0.05f);
  EXPECT_FLOAT_EQ(reverb->Stormy().mLowPass, 0.9f * 0.25f + 0.03f);
}

}  // namespace
}  // namespace BK

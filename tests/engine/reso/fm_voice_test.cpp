#include "engine/reso/fm_voice.h"

#include <numbers>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "plugin/scoped_flush_denormals.h"
#include "tests/support/audio_analysis.h"

namespace reso {
namespace {

using tolvane::test::AllFinite;
using tolvane::test::AllZero;
using tolvane::test::DecayTime;
using tolvane::test::PeakAbs;
using tolvane::test::PeakFrequency;
using tolvane::test::Rms;
using tolvane::test::ToneMagnitude;
using tolvane::test::ZeroCrossingFrequency;

constexpr double kRate = 48000.0;
constexpr size_t kChunk = 24;

// Ratio settings on plateaus of the interval quantiser.
constexpr float kRatioHalf = 0.0f;           // modulator an octave below the carrier
constexpr float kRatioUnison = 0.234375f;    // 30 / 128: 1:1
constexpr float kRatioOctave = 0.46875f;     // 60 / 128: 2:1
constexpr float kRatioDetunedOctave = 0.5f;  // 64 / 128: 2:1 raised by 16 cents
constexpr float kRatioTwoOctaves = 0.75f;    // 96 / 128: 4:1

struct Settings {
  float frequency_hz = 220.0f;
  float ratio = kRatioUnison;
  float brightness = 0.5f;
  float damping = 0.5f;
  float feedback = 0.5f;  // no feedback
};

struct Output {
  std::vector<float> out, aux;
};

FMVoice MakeVoice(const Settings& s) {
  FMVoice voice;
  voice.Init();
  voice.set_frequency(s.frequency_hz / static_cast<float>(kRate));
  voice.set_ratio(s.ratio);
  voice.set_brightness(s.brightness);
  voice.set_damping(s.damping);
  voice.set_feedback_amount(s.feedback);
  return voice;
}

// Renders `in` in chunks of 24 frames, as the resonator part does.
Output Render(FMVoice& voice, const std::vector<float>& in) {
  Output o{std::vector<float>(in.size()), std::vector<float>(in.size())};
  for (size_t start = 0; start < in.size(); start += kChunk) {
    const size_t n = std::min(kChunk, in.size() - start);
    voice.Process(in.data() + start, o.out.data() + start, o.aux.data() + start, n);
  }
  return o;
}

std::vector<float> Silence(double seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

// Uniform white noise in [-amplitude, amplitude) from a private generator.
std::vector<float> Noise(double seconds, float amplitude, uint32_t seed = 1) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
  }
  return x;
}

// Damping 1 is a drone that needs no excitation; with brightness 0 the modulator does not touch the
// carrier, so `out` sounds at the carrier and `aux` (the modulator alone) at the chosen interval.
TEST(FMVoice, PitchFollowsTheCarrierAndTheRatioSetsTheModulatorInterval) {
  struct Case {
    float carrier_hz;
    float ratio;
    double out_hz, aux_hz;
  };
  const Case cases[] = {
      {220.0f, kRatioUnison, 220.0, 220.0},
      {220.0f, kRatioHalf, 220.0, 110.0},
      {220.0f, kRatioOctave, 220.0, 440.0},
      {220.0f, kRatioTwoOctaves, 220.0, 880.0},
      {1000.0f, kRatioDetunedOctave, 1000.0, 2018.6},
      // Ratio 1 (the top interval, three octaves) above 0.0625 cycles per sample: the modulator is
      // held at half the rate instead of aliasing (1.6 cycles would fold back to 19.2 kHz).
      {9600.0f, 1.0f, 9600.0, 24000.0},
      // A carrier of 1.25 cycles per sample wraps to 0.25 (12 kHz).
      {60000.0f, kRatioUnison, 12000.0, 24000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.carrier_hz << " Hz, ratio " << c.ratio);
    FMVoice voice = MakeVoice({c.carrier_hz, c.ratio, 0.0f, 1.0f, 0.5f});
    const Output o = Render(voice, Silence(0.5));
    ASSERT_TRUE(AllFinite(o.out));
    const size_t begin = o.out.size() / 2;
    EXPECT_NEAR(PeakFrequency(o.out, kRate, 0.9 * c.out_hz, std::min(1.1 * c.out_hz, 23990.0), begin), c.out_hz,
                0.002 * c.out_hz);
    EXPECT_NEAR(ZeroCrossingFrequency(o.aux, kRate, begin), c.aux_hz, 0.002 * c.aux_hz);
  }
}

TEST(FMVoice, BrightnessAddsSidebandsAroundTheCarrier) {
  // Unison ratio, 220 Hz: sidebands at multiples of 220 Hz; the pitch stays at 220 Hz.
  double sideband[2];
  const float brightness[2] = {0.0f, 0.7f};
  for (int k = 0; k < 2; ++k) {
    FMVoice voice = MakeVoice({220.0f, kRatioUnison, brightness[k], 1.0f, 0.5f});
    const Output o = Render(voice, Silence(0.5));
    const size_t begin = o.out.size() / 2;
    EXPECT_NEAR(PeakFrequency(o.out, kRate, 150.0, 300.0, begin), 220.0, 0.5);
    sideband[k] = ToneMagnitude(o.out, 440.0, kRate, begin) + ToneMagnitude(o.out, 660.0, kRate, begin);
  }
  EXPECT_LT(sideband[0], 1e-3);
  EXPECT_GT(sideband[1], 0.1);
}

// Without excitation and without a strum the voice is silent, exactly, up to damping 0.9; above it
// a steady drone fades in, reaching full level at damping 1.
TEST(FMVoice, DronesAboveDampingPointNineAndIsExactlySilentBelow) {
  struct Case {
    float damping;
    double level;  // drone level relative to damping 1; 0 means exact silence
  };
  const Case cases[] = {{0.0f, 0.0}, {0.5f, 0.0}, {0.89f, 0.0}, {0.9f, 0.0}, {0.95f, 0.5}, {0.99f, 0.9}, {1.0f, 1.0}};
  // aux is half the modulator: a sine of amplitude 0.5 at full level.
  const double full_rms = 0.5 / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damping);
    FMVoice voice = MakeVoice({220.0f, kRatioUnison, 0.5f, c.damping, 0.5f});
    const Output o = Render(voice, Silence(1.0));
    if (c.level == 0.0) {
      EXPECT_TRUE(AllZero(o.out));
      EXPECT_TRUE(AllZero(o.aux));
      continue;
    }
    // Steady: equal levels in the last two quarter seconds.
    const size_t quarter = o.aux.size() / 4;
    const double late = Rms(o.aux.data() + 3 * quarter, quarter);
    EXPECT_NEAR(Rms(o.aux.data() + 2 * quarter, quarter), late, 0.001 * late);
    EXPECT_NEAR(late / full_rms, c.level, 0.01);
    EXPECT_NEAR(PeakFrequency(o.out, kRate, 150.0, 300.0, 2 * quarter), 220.0, 0.5);
  }
}

// A strum lifts both envelopes to full; the sound then dies away with an amplitude decay time of
// 0.1 s x 2^(8 damping) to -60 dB.
TEST(FMVoice, StrumDecaysWithTheDampingTime) {
  const float dampings[] = {0.125f, 0.25f, 0.5f};
  for (float damping : dampings) {
    SCOPED_TRACE(damping);
    FMVoice voice = MakeVoice({220.0f, kRatioUnison, 0.5f, damping, 0.5f});
    const double rt60 = 0.1 * std::exp2(8.0 * damping);
    std::vector<float> in = Silence(1.2 * rt60 + 0.1);
    voice.TriggerInternalEnvelope();
    const Output o = Render(voice, in);
    ASSERT_TRUE(AllFinite(o.out));
    EXPECT_NE(o.out[0], 0.0f);  // sounds from the first sample
    const size_t start = 2400;  // 50 ms: past the gain's rise
    EXPECT_NEAR(DecayTime(o.aux, kRate, 40.0, 480, start), rt60 * 2.0 / 3.0, 0.1 * rt60);
  }
}

// The follower turns the excitation into loudness and depth: silence is silence, a burst sounds
// and then dies away, and a bright excitation modulates more deeply than a dark one of equal level.
TEST(FMVoice, ExcitationDrivesLoudnessAndBrightness) {
  {
    FMVoice voice = MakeVoice({220.0f, kRatioUnison, 0.5f, 0.3f, 0.5f});
    std::vector<float> in = Silence(0.1);
    const std::vector<float> burst = Noise(0.1, 0.5f);
    in.insert(in.end(), burst.begin(), burst.end());
    const std::vector<float> tail = Silence(3.0);
    in.insert(in.end(), tail.begin(), tail.end());
    const Output o = Render(voice, in);
    const size_t b = static_cast<size_t>(0.1 * kRate);
    EXPECT_TRUE(AllZero(std::vector<float>(o.out.begin(), o.out.begin() + b)));
    const double burst_rms = Rms(o.out.data() + b, 2 * b);
    EXPECT_GT(burst_rms, 0.05);
    EXPECT_LT(Rms(o.out.data() + o.out.size() - b, b), 1e-3 * burst_rms);
  }
  // Brightness of the output: the energy-weighted mean harmonic number of the 220 Hz series.
  auto mean_harmonic = [](const std::vector<float>& x, size_t begin) {
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k <= 24; ++k) {
      const double m = ToneMagnitude(x, 220.0 * k, kRate, begin);
      weighted += k * m * m;
      total += m * m;
    }
    return weighted / total;
  };
  double brightness[2];
  const double excitation_hz[2] = {100.0, 5000.0};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(excitation_hz[k]);
    FMVoice voice = MakeVoice({220.0f, kRatioUnison, 0.7f, 0.5f, 0.5f});
    std::vector<float> in = Silence(1.0);
    for (size_t i = 0; i < in.size(); ++i)
      in[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * excitation_hz[k] * i / kRate));
    const Output o = Render(voice, in);
    const size_t begin = o.out.size() / 2;
    EXPECT_GT(Rms(o.out.data() + begin, o.out.size() - begin), 0.05);
    brightness[k] = mean_harmonic(o.out, begin);
  }
  EXPECT_GT(brightness[1], 2.5 * brightness[0]);
}

// Loud excitation, as from the exciter's noise and flow modes scaled by 48, for several seconds:
// the output stays finite, within a bound proportional to the input, and does not grow.
TEST(FMVoice, LoudInputStaysFiniteAndBounded) {
  constexpr float kLoud = 24.0f;
  std::vector<float> flow = Noise(3.0, 1.0f, 7);  // held +-24 with random flips
  float level = kLoud;
  for (float& v : flow) {
    if (v > 0.999f) level = -level;
    v = level;
  }
  std::vector<float> clicks = Silence(3.0);  // a 48-high impulse every 100 ms
  for (size_t i = 0; i < clicks.size(); i += 4800) clicks[i] = 2.0f * kLoud;
  const std::vector<float> inputs[] = {Noise(3.0, kLoud), flow, clicks};
  const Settings settings[] = {
      {220.0f, kRatioUnison, 1.0f, 0.2f, 0.0f},
      {220.0f, kRatioOctave, 1.0f, 0.2f, 1.0f},
      {55.0f, kRatioTwoOctaves, 0.8f, 0.95f, 0.5f},
      {4000.0f, 1.0f, 1.0f, 0.6f, 1.0f},
  };
  for (size_t i = 0; i < std::size(inputs); ++i) {
    for (const Settings& s : settings) {
      SCOPED_TRACE(testing::Message() << "input " << i << ", " << s.frequency_hz << " Hz, damping " << s.damping
                                      << ", feedback " << s.feedback);
      FMVoice voice = MakeVoice(s);
      const Output o = Render(voice, inputs[i]);
      ASSERT_TRUE(AllFinite(o.out));
      ASSERT_TRUE(AllFinite(o.aux));
      EXPECT_LT(PeakAbs(o.out), 4.0 * kLoud);
      EXPECT_LT(PeakAbs(o.aux), 4.0 * kLoud);
      const size_t second = static_cast<size_t>(kRate);
      EXPECT_LT(Rms(o.out.data() + 2 * second, second), 2.0 * Rms(o.out.data() + second, second) + 1e-6);
    }
  }
}

// Voices side by side, run in chunks as the resonator part runs them: together through Process,
// or, where every one of them may rest on silent excitation, together through Rest.
class VoiceGroup {
 public:
  VoiceGroup(const Settings& s, size_t count) : voices_(count) {
    for (size_t v = 0; v < count; ++v) {
      Settings voice = s;
      voice.frequency_hz *= 1.0f + 0.25f * static_cast<float>(v);  // a chord
      voices_[v] = MakeVoice(voice);
    }
  }

  void Set(const Settings& s) {
    for (size_t v = 0; v < voices_.size(); ++v) {
      FMVoice& voice = voices_[v];
      voice.set_frequency(s.frequency_hz * (1.0f + 0.25f * static_cast<float>(v)) / static_cast<float>(kRate));
      voice.set_ratio(s.ratio);
      voice.set_brightness(s.brightness);
      voice.set_damping(s.damping);
      voice.set_feedback_amount(s.feedback);
    }
  }

  bool MayRest() const {
    return std::all_of(voices_.begin(), voices_.end(), [](const FMVoice& v) { return v.MayRest(); });
  }

  // Renders `in` into every voice, resting where allowed (when may_rest); returns the voices'
  // outputs one after the other, and counts the chunks rested.
  Output Run(const std::vector<float>& in, bool may_rest) {
    const size_t count = voices_.size();
    Output o{std::vector<float>(count * in.size()), std::vector<float>(count * in.size())};
    FMVoice* pointers[FMVoice::kMaxVoices];
    for (size_t v = 0; v < count; ++v) pointers[v] = &voices_[v];
    // Chunks of the lengths a callback's buffers cut, and one longer than the part's.
    constexpr size_t kChunks[] = {24, 24, 16, 24, 5, 64};
    size_t n = 0;
    for (size_t start = 0; start < in.size(); start += n) {
      n = std::min(kChunks[chunk_++ % std::size(kChunks)], in.size() - start);
      const bool silent = std::all_of(in.begin() + start, in.begin() + start + n, [](float x) { return x == 0.0f; });
      if (may_rest && silent && MayRest()) {
        FMVoice::Rest(pointers, count, n);
        ++rested_chunks_;
        continue;
      }
      const float* ins[FMVoice::kMaxVoices];
      float* outs[FMVoice::kMaxVoices];
      float* auxes[FMVoice::kMaxVoices];
      for (size_t v = 0; v < count; ++v) {
        ins[v] = in.data() + start;
        outs[v] = o.out.data() + v * in.size() + start;
        auxes[v] = o.aux.data() + v * in.size() + start;
      }
      FMVoice::Process(pointers, count, ins, outs, auxes, n);
    }
    return o;
  }

  size_t rested_chunks() const { return rested_chunks_; }

 private:
  std::vector<FMVoice> voices_;
  size_t chunk_ = 0;
  size_t rested_chunks_ = 0;
};

// Voices that rested wake as voices that ran on the same silence: from a burst on, the two give
// the same bits. Once a voice's sound has died away to exact zeros it may rest, with or without
// a feedback path; the settings change half-way through the rest (a glide, the brightness, the
// feedback, the damping into the drone, where the voice must sound again without excitation).
TEST(FMVoice, ARestedVoiceWakesBitForBitAsOneThatRanOnSilence) {
  struct Case {
    const char* name;
    Settings settings;
    size_t voices;
    Settings later;  // set half-way through the rest
  };
  const Case cases[] = {
      {"no feedback, glide", {330.0f, kRatioDetunedOctave, 0.6f, 0.2f, 0.5f}, 2, {349.2f, kRatioDetunedOctave, 0.6f, 0.2f, 0.5f}},
      {"frequency feedback, brightness raised", {220.0f, kRatioUnison, 0.6f, 0.2f, 0.45f}, 1, {220.0f, kRatioUnison, 0.9f, 0.2f, 0.45f}},
      {"frequency feedback, deep", {110.0f, kRatioTwoOctaves, 0.3f, 0.1f, 0.0f}, 3, {116.5f, kRatioTwoOctaves, 0.3f, 0.1f, 0.0f}},
      {"phase feedback, index above 0", {1000.0f, 0.78f, 0.8f, 0.2f, 0.6f}, 4, {1000.0f, 0.78f, 1.0f, 0.2f, 1.0f}},
      {"feedback turned on", {550.0f, kRatioHalf, 0.5f, 0.2f, 0.5f}, 2, {550.0f, kRatioHalf, 0.5f, 0.2f, 0.9f}},
      {"damping raised into the drone", {220.0f, kRatioOctave, 0.4f, 0.2f, 0.5f}, 4, {220.0f, kRatioOctave, 0.4f, 0.95f, 0.5f}},
  };
  for (const Case& c : cases) {
    for (const bool flush : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (flush ? ", denormals flushed" : ""));
      std::optional<ScopedFlushDenormals> audio_mode;
      if (flush) audio_mode.emplace();
      VoiceGroup rested(c.settings, c.voices);
      rested.Run(Noise(0.1, 0.5f), false);
      for (int second = 0; second < 30 && !rested.MayRest(); ++second) rested.Run(Silence(1.0), false);
      ASSERT_TRUE(rested.MayRest());
      VoiceGroup ran = rested;
      const std::vector<float> rest = Silence(1.0);
      rested.Run(rest, true);
      ran.Run(rest, false);
      EXPECT_GT(rested.rested_chunks(), rest.size() / 64);
      rested.Set(c.later);
      ran.Set(c.later);
      const Output rested_later = rested.Run(rest, true);
      const Output ran_later = ran.Run(rest, false);
      EXPECT_EQ(rested_later.out, ran_later.out);
      const std::vector<float> burst = Noise(0.5, 0.5f, 7);
      const Output woken = rested.Run(burst, true);
      const Output running = ran.Run(burst, true);
      EXPECT_GT(PeakAbs(running.out), 0.01);
      EXPECT_EQ(woken.out, running.out);
      EXPECT_EQ(woken.aux, running.aux);
    }
  }
}

// A voice that can sound without excitation never rests: not in the drone (damping above 0.9),
// not while its sound still dies away.
TEST(FMVoice, MayRestOnlyWhereSilentExcitationKeepsItSilent) {
  EXPECT_TRUE(MakeVoice({220.0f, kRatioUnison, 0.5f, 0.9f, 0.5f}).MayRest());
  EXPECT_FALSE(MakeVoice({220.0f, kRatioUnison, 0.5f, 0.95f, 0.5f}).MayRest());
  EXPECT_FALSE(MakeVoice({220.0f, kRatioUnison, 0.5f, 1.0f, 0.5f}).MayRest());
  FMVoice voice = MakeVoice({220.0f, kRatioUnison, 0.5f, 0.2f, 0.5f});
  Render(voice, Noise(0.1, 0.5f));
  EXPECT_FALSE(voice.MayRest());
}

}  // namespace
}  // namespace reso

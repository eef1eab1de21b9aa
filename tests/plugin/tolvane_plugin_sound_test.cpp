// What a player hears from the whole instrument: factory presets in tune, no sound without a
// key, no click when an output gain changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/audio_analysis.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOn;
using tolvane::test::Render;
using tolvane::test::SetParam;

constexpr double kRate = 48000.0;
constexpr int kC3 = 60;  // middle C, named C3 by the instrument

struct Stereo {
  std::vector<float> left, right;
};

Stereo RenderStereo(TolvanePlugin& plugin, double seconds) {
  Stereo s;
  Render(plugin, static_cast<int>(seconds * kRate), &s.left, &s.right);
  return s;
}

// Magnitudes of the Hann-windowed spectrum of 2^bits samples from begin (radix-2 FFT), as the
// strongest partial to compare with.
std::vector<double> Spectrum(const std::vector<float>& x, size_t begin, int bits) {
  const size_t n = size_t{1} << bits;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
    a[i] = static_cast<double>(x[begin + i]) * window;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> root = std::polar(1.0, -2.0 * M_PI / static_cast<double>(length));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; ++k, w *= root) {
        const std::complex<double> u = a[start + k], v = a[start + k + length / 2] * w;
        a[start + k] = u + v;
        a[start + k + length / 2] = u - v;
      }
    }
  }
  std::vector<double> magnitude(n / 2);
  for (size_t k = 0; k < n / 2; ++k) magnitude[k] = std::abs(a[k]);
  return magnitude;
}

constexpr int kBits = 17;  // 2.7 s at 48 kHz: longer than the ensemble and chorus sweeps

// The partial that carries the pitch of a note expected near `expected` Hz, in 2^kBits samples
// from begin: the strongest peak within 0.7 semitones of it or, where a chord leaves the note
// itself out, of its lowest octave that sounds (at least 1 % of the strongest partial); measured
// in the channel that carries it. 0 when there is none.
double PitchPartial(const Stereo& s, size_t begin, double expected) {
  const size_t end = begin + (size_t{1} << kBits);
  const double bin = kRate / static_cast<double>(size_t{1} << kBits);
  const std::vector<double> left = Spectrum(s.left, begin, kBits), right = Spectrum(s.right, begin, kBits);
  const double strongest =
      std::max(*std::max_element(left.begin(), left.end()), *std::max_element(right.begin(), right.end()));
  for (double hz = expected; hz < 4.0 * expected; hz *= 2.0) {
    const size_t lo = static_cast<size_t>(hz * std::pow(2.0, -0.7 / 12.0) / bin);
    const size_t hi = static_cast<size_t>(hz * std::pow(2.0, 0.7 / 12.0) / bin);
    size_t peak = lo;
    for (size_t k = lo; k <= hi; ++k) {
      if (std::max(left[k], right[k]) > std::max(left[peak], right[peak])) peak = k;
    }
    if (std::max(left[peak], right[peak]) < 0.01 * strongest) continue;
    // Refined between the neighbouring bins.
    const std::vector<float>& channel = left[peak] >= right[peak] ? s.left : s.right;
    const double k = static_cast<double>(peak);
    return tolvane::test::PeakFrequency(channel, kRate, (k - 1.0) * bin, (k + 1.0) * bin, begin, end);
  }
  return 0.0;
}

// Cents from the nearest note of the equal-tempered scale (A 440 Hz).
double CentsFromTheScale(double hz) {
  const double cents = 1200.0 * std::log2(hz / 440.0);
  return cents - 100.0 * std::round(cents / 100.0);
}

void LoadFactoryPreset(TolvanePlugin& plugin, int preset) {
  plugin.ApplyFactoryPreset(preset);
  Render(plugin, 4800);  // the fade down, the change and the fade up
  ASSERT_EQ(plugin.mCurrentFactoryPreset.load(), preset);
}

// Each preset played at C3 sounds notes of the scale: the partial that carries its pitch, in the
// loudest part of the note, lies within 5 cents of an equal-tempered note. It is looked for near
// C3 moved by the preset's "Frequency" and "FM" transposition rounded to whole semitones, so a
// preset that sits between the keys shows by how far. The delay and the reverb are taken out of
// the mix: they never transpose, and their modulated tails would blur the measurement.
TEST(TolvanePluginSound, EveryFactoryPresetPlaysNotesOfTheScale) {
  for (int preset = 0; preset < kNumFactoryPresets; ++preset) {
    const FactoryPreset& record = kTolvaneFactoryPresets[preset];
    SCOPED_TRACE(record.name);
    auto plugin = MakeTolvane();
    LoadFactoryPreset(*plugin, preset);
    SetParam(*plugin, kParamDelayMix, 0.0);
    SetParam(*plugin, kParamReverbMix, 0.0);
    Render(*plugin, 4800);  // both mixes glide out
    dsp::Random::Seed(dsp::Random::kInitialState);
    plugin->ProcessMidiMsg(NoteOn(kC3, 100));
    const Stereo s = RenderStereo(*plugin, 4.0);

    const size_t length = size_t{1} << kBits, hop = length / 4;
    size_t loudest = 0;
    double loudestRms = 0.0;
    for (size_t begin = 0; begin + length <= s.left.size(); begin += hop) {
      const double rms =
          tolvane::test::Rms(s.left.data() + begin, length) + tolvane::test::Rms(s.right.data() + begin, length);
      if (rms > loudestRms) {
        loudestRms = rms;
        loudest = begin;
      }
    }
    const double transposition = 12.0 * record.values[kParamFrequency] + 96.0 * (record.values[kParamFM] - 0.5);
    const double expected = 440.0 * std::pow(2.0, (kC3 + std::round(transposition) - 69.0) / 12.0);
    const double hz = PitchPartial(s, loudest, expected);
    ASSERT_GT(hz, 0.0);
    EXPECT_NEAR(CentsFromTheScale(hz), 0.0, 5.0) << hz << " Hz";
  }
}

TEST(TolvanePluginSound, CathedralOrganIsSilentUntilAKeyIsPressed) {
  constexpr int kCathedralOrgan = 13;
  ASSERT_STREQ(kTolvaneFactoryPresets[kCathedralOrgan].name, "Cathedral Organ");
  auto plugin = MakeTolvane();
  LoadFactoryPreset(*plugin, kCathedralOrgan);
  const Stereo quiet = RenderStereo(*plugin, 2.0);
  EXPECT_TRUE(tolvane::test::AllZero(quiet.left));
  EXPECT_TRUE(tolvane::test::AllZero(quiet.right));

  plugin->ProcessMidiMsg(NoteOn(kC3, 100));
  const Stereo played = RenderStereo(*plugin, 1.0);
  EXPECT_GT(tolvane::test::Rms(played.left), 1e-3);
}

// Largest sample-to-sample step of both channels from begin on.
float LargestStep(const Stereo& s, size_t begin) {
  float largest = 0.0f;
  for (const std::vector<float>* channel : {&s.left, &s.right}) {
    for (size_t i = std::max<size_t>(begin, 1); i < channel->size(); ++i)
      largest = std::max(largest, std::fabs((*channel)[i] - (*channel)[i - 1]));
  }
  return largest;
}

// A gain that scales the output directly glides when its setting steps: on a sounding note the
// output never moves further from one sample to the next than the sound does at either setting.
TEST(TolvanePluginSound, OutputGainsGlideWhenTheirSettingSteps) {
  struct Case {
    int param;
    double from, to;
  };
  const Case cases[] = {
      {kParamLevel, 0.2, 1.0},       {kParamLevel, 1.0, 0.2},       {kParamStereoWidth, 0.0, 1.0},
      {kParamStereoWidth, 1.0, 0.0}, {kParamReverbMix, 0.0, 100.0}, {kParamReverbMix, 100.0, 0.0},
  };
  constexpr double kChangeAt = 0.25;  // seconds after the note
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << c.param << " from " << c.from << " to " << c.to);
    const auto play = [&](double first, double second) {
      auto plugin = MakeTolvane();
      SetParam(*plugin, kParamDamping, 0.8);
      SetParam(*plugin, kParamReverbSize, 0.3);
      SetParam(*plugin, c.param, first);
      dsp::Random::Seed(dsp::Random::kInitialState);
      plugin->ProcessMidiMsg(NoteOn(kC3, 127));
      Stereo s = RenderStereo(*plugin, kChangeAt);
      SetParam(*plugin, c.param, second);
      const Stereo rest = RenderStereo(*plugin, 0.05);
      s.left.insert(s.left.end(), rest.left.begin(), rest.left.end());
      s.right.insert(s.right.end(), rest.right.begin(), rest.right.end());
      return s;
    };
    const size_t change = static_cast<size_t>(kChangeAt * kRate);
    const Stereo stepped = play(c.from, c.to);
    const float own = std::max(LargestStep(play(c.from, c.from), change), LargestStep(play(c.to, c.to), change));
    ASSERT_GT(own, 1e-4f);
    EXPECT_LE(LargestStep(stepped, change), 1.05f * own);
  }
}

}  // namespace

// Stages that rest on silence: a voice that has rested and wakes sounds as one that never rested,
// bit for bit; the "Misty" reverb behind it within -140 dB.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/modulation/bk_mod_matrix.h"
#include "engine/reso/random.h"
#include "engine/reso/silence.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace tolvane::test {
namespace {

constexpr int kRate = 48000;
constexpr int kC3 = 48;

struct Scene {
  const char* name;
  std::vector<std::pair<int, double>> params;  // on top of the defaults and short tails
  double seconds;                              // for the first note to die away
  bool rests;
};

// A note, its tail dying away, then a second note: the output from the second note on, and whether
// the voice and the reverb rested just before it. With tailFrames < 0 the tail lasts the scene's
// seconds, unless untilReverbRests ends it on the first block in which the reverb rests;
// otherwise it lasts tailFrames.
struct Played {
  std::vector<float> left, right;
  bool rested = false;
  bool reverbRested = false;
  int tailFrames = 0;
};

Played Play(const Scene& scene, bool mayRest, int tailFrames = -1, bool untilReverbRests = false) {
  reso::gRestingAllowed.store(mayRest);
  dsp::Random::Seed(dsp::Random::kInitialState);
  auto plugin = MakeTolvane(kRate);
  for (const auto& [index, value] :
       {std::pair{kParamDelayMix, 0.0}, std::pair{kParamReverbMix, 0.0}, std::pair{kParamDamping, 0.2}})
    SetParam(*plugin, index, value);
  for (const auto& [index, value] : scene.params) SetParam(*plugin, index, value);
  Render(*plugin, kRate / 10);
  plugin->ProcessMidiMsg(NoteOn(kC3, 100));
  Render(*plugin, kRate / 4);
  plugin->ProcessMidiMsg(NoteOff(kC3));
  Played played;
  if (tailFrames >= 0) {
    Render(*plugin, tailFrames);
  } else {
    constexpr int kBlock = 64;
    const int longest = static_cast<int>(scene.seconds * kRate);
    for (tailFrames = 0; tailFrames < longest; tailFrames += kBlock) {
      if (untilReverbRests && plugin->Effects().Reverb().Misty().Resting()) break;
      Render(*plugin, kBlock);
    }
  }
  played.tailFrames = tailFrames;
  played.rested = plugin->Voice().resting();
  played.reverbRested = plugin->Effects().Reverb().Misty().Resting();
  plugin->ProcessMidiMsg(NoteOn(kC3 + 7, 90));
  Render(*plugin, kRate / 2, &played.left, &played.right);
  reso::gRestingAllowed.store(true);
  return played;
}

double LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double largest = 0.0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
  return largest;
}

void ExpectSameBits(const Played& rested, const Played& running) {
  ASSERT_EQ(rested.left.size(), running.left.size());
  EXPECT_GT(*std::max_element(running.left.begin(), running.left.end()), 1e-3);
  EXPECT_EQ(rested.left, running.left);
  EXPECT_EQ(rested.right, running.right);
}

void ExpectSameWithinSilence(const Played& rested, const Played& running) {
  ASSERT_EQ(rested.left.size(), running.left.size());
  EXPECT_GT(*std::max_element(running.left.begin(), running.left.end()), 1e-3);
  EXPECT_LT(LargestDifference(rested.left, running.left), reso::kSilenceLevel);
  EXPECT_LT(LargestDifference(rested.right, running.right), reso::kSilenceLevel);
}

TEST(TolvanePluginRest, RestedVoicesWakeAsVoicesThatNeverRested) {
  // The modal and FM voices rest once what they hold has died away to exact zeros, with or without
  // the FM voices' feedback paths; the strings and the string machine run on.
  const std::vector<std::pair<int, double>> lfo = {{ModSlotParam(0, kModSource), BK::BKModMatrix::kLFO},
                                                    {ModSlotParam(0, kModDest), kParamFrequency},
                                                    {ModSlotParam(0, kModAmount), 0.04},
                                                    {ModSlotParam(0, kModLFORate), 2.7}};
  const auto with = [](std::vector<std::pair<int, double>> params, std::initializer_list<std::pair<int, double>> more) {
    params.insert(params.end(), more);
    return params;
  };
  const Scene scenes[] = {
      {"modal resonator, four voices", {{kParamModel, 0}, {kParamPolyphony, 2}}, 3.0, true},
      {"sympathetic strings", {{kParamModel, 1}}, 1.0, false},
      {"string with shaking dispersion, two voices",
       {{kParamModel, 2}, {kParamPolyphony, 1}, {kParamStructure, 0.9}},
       1.0,
       false},
      {"string with curved bridge", {{kParamModel, 2}, {kParamStructure, 0.1}}, 1.0, false},
      {"sympathetic strings in chords, four voices", {{kParamModel, 4}, {kParamPolyphony, 2}}, 1.0, false},
      {"string and reverb, four voices", {{kParamModel, 5}, {kParamPolyphony, 2}}, 1.0, false},
      {"FM voice", {{kParamModel, 3}}, 4.0, true},
      {"FM voices with vibrato, four voices", with(lfo, {{kParamModel, 3}, {kParamPolyphony, 2}}), 4.0, true},
      {"FM voice, brightness swept by an LFO",
       {{kParamModel, 3},
        {ModSlotParam(0, kModSource), BK::BKModMatrix::kLFO},
        {ModSlotParam(0, kModDest), kParamBrightness},
        {ModSlotParam(0, kModAmount), 0.3}},
       4.0, true},
      {"FM voice with phase feedback", {{kParamModel, 3}, {kParamPosition, 0.6}}, 4.0, true},
      {"FM voice with phase feedback, bright",
       {{kParamModel, 3}, {kParamPosition, 0.6}, {kParamBrightness, 0.8}},
       4.0,
       true},
      {"FM voice with phase feedback, too bright for its loop",
       {{kParamModel, 3}, {kParamPosition, 0.6}, {kParamBrightness, 1.0}},
       4.0,
       true},
      {"FM voice with frequency feedback", {{kParamModel, 3}, {kParamPosition, 0.4}}, 4.0, true},
      {"FM voices with frequency feedback, long tails, four voices",
       {{kParamModel, 3}, {kParamPolyphony, 2}, {kParamPosition, 0.45}, {kParamBrightness, 0.6}, {kParamDamping, 0.75}},
       4.0,
       false},
      {"FM voice with frequency feedback, bright",
       {{kParamModel, 3}, {kParamPosition, 0.4}, {kParamBrightness, 0.8}},
       4.0,
       true},
      {"string machine, formant", {{kParamModel, 6}}, 1.0, false},
      {"string machine, chorus", {{kParamModel, 7}}, 1.0, false},
      {"string machine, reverb", {{kParamModel, 8}}, 1.0, false},
      {"string machine, second formant, two voices", {{kParamModel, 9}, {kParamPolyphony, 1}}, 1.0, false},
      {"string machine, ensemble, with vibrato", with(lfo, {{kParamModel, 10}}), 1.0, false},
      {"string machine, second reverb, four voices", {{kParamModel, 11}, {kParamPolyphony, 2}}, 1.0, false},
      {"string machine, chorus, with vibrato, four voices", with(lfo, {{kParamModel, 7}, {kParamPolyphony, 2}}), 1.0,
       false},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const Played rested = Play(scene, true);
    const Played running = Play(scene, false);
    EXPECT_EQ(rested.rested, scene.rests);
    EXPECT_FALSE(running.rested);
    ExpectSameBits(rested, running);
  }
}

// A voice rests from start-up on: the first note it plays sounds as in one that never rested.
TEST(TolvanePluginRest, FirstNoteAfterStartUpSoundsAsInVoicesThatNeverRested) {
  for (int model : {0, 3}) {
    SCOPED_TRACE(model);
    Played played[2];
    for (bool mayRest : {true, false}) {
      reso::gRestingAllowed.store(mayRest);
      dsp::Random::Seed(dsp::Random::kInitialState);
      auto plugin = MakeTolvane(kRate);
      for (const auto& [index, value] : {std::pair{kParamDelayMix, 0.0}, std::pair{kParamReverbMix, 0.0},
                                         std::pair{kParamDamping, 0.2}, std::pair{kParamModel, double(model)}})
        SetParam(*plugin, index, value);
      Render(*plugin, kRate / 10);
      played[mayRest].rested = plugin->Voice().resting();
      plugin->ProcessMidiMsg(NoteOn(kC3, 100));
      Render(*plugin, kRate / 2, &played[mayRest].left, &played[mayRest].right);
    }
    reso::gRestingAllowed.store(true);
    EXPECT_TRUE(played[1].rested);
    ExpectSameBits(played[1], played[0]);
  }
}

// The FM voice above damping 0.9 is a drone that needs no key: it sounds from a fresh start, and
// when the damping is raised there while the voice rests.
TEST(TolvanePluginRest, FMDroneSoundsWithoutAKey) {
  const auto rms = [](const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
  };
  auto plugin = MakeTolvane(kRate);
  for (const auto& [index, value] : {std::pair{kParamDelayMix, 0.0}, std::pair{kParamReverbMix, 0.0},
                                     std::pair{kParamModel, 3.0}, std::pair{kParamDamping, 0.95}})
    SetParam(*plugin, index, value);
  std::vector<float> left;
  Render(*plugin, kRate);
  Render(*plugin, kRate, &left);
  EXPECT_GT(rms(left), 0.05);

  SetParam(*plugin, kParamDamping, 0.5);
  plugin->ProcessMidiMsg(NoteOn(kC3, 100));
  Render(*plugin, kRate / 2);
  plugin->ProcessMidiMsg(NoteOff(kC3));
  for (int second = 0; second < 20 && !plugin->Voice().resting(); ++second) Render(*plugin, kRate);
  ASSERT_TRUE(plugin->Voice().resting());
  SetParam(*plugin, kParamDamping, 1.0);
  Render(*plugin, kRate);
  Render(*plugin, kRate, &left);
  EXPECT_FALSE(plugin->Voice().resting());
  EXPECT_GT(rms(left), 0.05);
}

// The "Misty" network carries its tail on until what it holds could no longer change a rounding
// of the next sound, then rests; woken by the second note on the first block of its rest, it
// sounds as a network that never rested and still held that remainder. Small rooms, so that their
// tails die away within the scene.
TEST(TolvanePluginRest, RestedMistyReverbWakesAsOneThatNeverRested) {
  const std::vector<std::pair<int, double>> misty = {{kParamModel, 0}, {kParamReverbMode, 0}, {kParamReverbMix, 40}};
  const struct {
    const char* name;
    std::vector<std::pair<int, double>> params;
    double seconds;
  } scenes[] = {
      {"smallest room", {{kParamReverbSize, 0.0}, {kParamReverbDamping, 0.5}}, 8.0},
      {"small room, wide, pre-delay",
       {{kParamReverbSize, 0.05}, {kParamReverbWidth, 1.0}, {kParamReverbPreDelay, 40}},
       20.0},
      {"smallest room, dark, full mix",
       {{kParamReverbSize, 0.0}, {kParamReverbDamping, 1.0}, {kParamReverbMix, 100}},
       8.0},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.name);
    Scene played{scene.name, misty, scene.seconds, true};
    played.params.insert(played.params.end(), scene.params.begin(), scene.params.end());
    const Played rested = Play(played, true, -1, true);
    const Played running = Play(played, false, rested.tailFrames);
    EXPECT_TRUE(rested.reverbRested);
    EXPECT_FALSE(running.reverbRested);
    ExpectSameWithinSilence(rested, running);
  }
}

}  // namespace
}  // namespace tolvane::test

// The whole instrument gives the same bits at every vector width its fast paths run: every
// factory preset played in chords, and scenes of random settings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/reso/random.h"
#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"
#include "tests/support/vector_widths.h"

namespace {

using tolvane::test::MakeTolvane;
using tolvane::test::NoteOff;
using tolvane::test::NoteOn;
using tolvane::test::SetParam;

constexpr int kBlock = 64;
constexpr int kQuarterBlocks = 48000 / 4 / kBlock;

// Both channels of a render, one after the other.
using Render = std::vector<double>;

// Plays `blocks` blocks; before each block, `play(block)` may send notes or change settings.
Render Play(TolvanePlugin& plugin, int blocks, const std::function<void(int)>& play) {
  tolvane::test::StereoOut out(kBlock);
  Render left, right;
  for (int b = 0; b < blocks; ++b) {
    play(b);
    plugin.ProcessBlock(nullptr, out.Pointers(), kBlock);
    left.insert(left.end(), out.left.begin(), out.left.end());
    right.insert(right.end(), out.right.begin(), out.right.end());
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// A factory preset: a new chord every half second for two seconds.
Render PlayPreset(int preset) {
  constexpr int kChords[4][3] = {{48, 55, 64}, {45, 57, 60}, {41, 53, 69}, {43, 55, 71}};
  auto plugin = MakeTolvane(48000.0, false);
  plugin->ApplyFactoryPreset(preset);
  plugin->OnReset();
  dsp::Random::Seed(dsp::Random::kInitialState);
  return Play(*plugin, 8 * kQuarterBlocks, [&](int b) {
    if (b % (2 * kQuarterBlocks) != 0) return;
    const int chord = b / (2 * kQuarterBlocks);
    if (chord > 0) {
      for (const int note : kChords[chord - 1]) plugin->ProcessMidiMsg(NoteOff(note));
    }
    for (const int note : kChords[chord]) plugin->ProcessMidiMsg(NoteOn(note, 100));
  });
}

// Every parameter at a random value (the ends of each range often) each second, a random note
// every quarter second.
Render PlayRandomScene(unsigned seed) {
  auto plugin = MakeTolvane(48000.0);
  dsp::Random::Seed(dsp::Random::kInitialState);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  return Play(*plugin, 12 * kQuarterBlocks, [&](int b) {
    if (b % (4 * kQuarterBlocks) == 0) {
      for (int p = 0; p < kNumTolvaneParams; ++p) {
        const frame::Param* param = plugin->GetParam(p);
        const double u = unit(random);
        const double x = u < 0.15 ? 0.0 : (u > 0.85 ? 1.0 : unit(random));
        SetParam(*plugin, p, param->GetMin() + x * param->GetRange());
      }
    }
    if (b % kQuarterBlocks == 0) {
      plugin->ProcessMidiMsg(
          NoteOn(24 + static_cast<int>(unit(random) * 72), 1 + static_cast<int>(unit(random) * 126)));
      if (unit(random) < 0.3) plugin->ProcessMidiMsg(NoteOff(24 + static_cast<int>(unit(random) * 72)));
    }
  });
}

// The render at every width the machine offers has the bits of the baseline's.
void ExpectSameBitsAtEveryWidth(const std::function<Render()>& render) {
  Render baseline;
  tolvane::test::ForEachVectorWidth([&](BK::VectorWidth width) {
    const Render r = render();
    if (width == BK::VectorWidth::kBaseline) {
      baseline = r;
      return;
    }
    ASSERT_EQ(r.size(), baseline.size());
    for (size_t i = 0; i < r.size(); ++i) {
      ASSERT_EQ(0, std::memcmp(&r[i], &baseline[i], sizeof(double)))
          << "sample " << i << ": " << r[i] << " vs " << baseline[i];
    }
  });
}

TEST(TolvanePluginVectorWidth, FactoryPresetsSoundTheSameAtEveryWidth) {
  for (int p = 0; p < kNumFactoryPresets; ++p) {
    SCOPED_TRACE(kTolvaneFactoryPresets[p].name);
    ExpectSameBitsAtEveryWidth([p] { return PlayPreset(p); });
  }
}

TEST(TolvanePluginVectorWidth, RandomScenesSoundTheSameAtEveryWidth) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectSameBitsAtEveryWidth([seed] { return PlayRandomScene(seed); });
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "frame/editor_delegate.h"
#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_param_table.h"
#include "plugin/tolvane_params.h"

namespace {

struct Identity {
  const char* name;
  const char* category;
  const char* tags;
  int valuesSet;  // values that differ from the parameter defaults, the three shared ones included
};

const Identity kExpectedPresets[] = {
    {"Wooden Marimba", "Mallet", "warm,woody,marimba,melodic", 20},
    {"Cathedral Bell", "Bell", "bell,inharmonic,cathedral,sustain", 24},
    {"Sitar Garden", "World", "sitar,sympathetic,raga,shimmer", 19},
    {"Electric Piano", "Keys", "rhodes,electric,piano,jazz", 15},
    {"Plucked Acoustic", "Guitar", "pluck,acoustic,guitar,folk", 20},
    {"Bowed Cello", "Orchestral", "cello,bowed,sustained,lyrical", 17},
    {"FM Bell Pad", "Synth", "fm,bell,pad,glassy,crystalline", 25},
    {"Ambient Harp", "Ambient", "harp,ambient,ethereal,reverb", 26},
    {"Vowel Choir", "Vocal", "choir,vowel,formant,haunting", 20},
    {"Solina Strings", "Vintage Synth", "solina,strings,chorus,ensemble", 17},
    {"Infinite Pad", "Ambient", "pad,ambient,drone,infinite", 25},
    {"Robotic Vowels", "Sound Design", "vocoder,robotic,formant,talking", 24},
    {"Warm Ensemble", "Orchestral", "ensemble,orchestral,cinematic,warm", 18},
    {"Cathedral Organ", "Organ", "organ,cathedral,drone,hymn", 18},
    {"Metallic Percussion", "Percussion", "metal,industrial,cymbal,aggressive", 24},
    {"Deep Bass Drone", "Ambient", "sub,drone,dark,evolving", 23},
};

// The parameters initialised as the plug-in does, to check the records against their ranges.
class FactoryPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTolvaneParams(mDelegate, mDelaySyncOn); }

  frame::Param& P(int index) { return *mDelegate.GetParam(index); }

  // Stores every value of record p as the block processing does (snap, clamp, store).
  void Apply(int p) {
    for (int i = 0; i < 104; ++i) P(i).Set(kTolvaneFactoryPresets[p].values[i]);
  }

  frame::EditorDelegate mDelegate{104};
  std::atomic<bool> mDelaySyncOn{false};
};

TEST(FactoryPresets, SixteenRecordsWithNameCategoryTagsAndAuthor) {
  static_assert(kNumFactoryPresets == 16);
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(p);
    const FactoryPreset& preset = kTolvaneFactoryPresets[p];
    EXPECT_STREQ(preset.name, kExpectedPresets[p].name);
    EXPECT_STREQ(preset.category, kExpectedPresets[p].category);
    EXPECT_STREQ(preset.tags, kExpectedPresets[p].tags);
    EXPECT_STREQ(preset.author, "BK");
    EXPECT_EQ(std::string(preset.tags).find(' '), std::string::npos);
  }
}

TEST(FactoryPresets, NeighbouringRecordsNeverShareACategory) {
  for (int p = 1; p < 16; ++p)
    EXPECT_STRNE(kTolvaneFactoryPresets[p - 1].category, kTolvaneFactoryPresets[p].category) << p;
}

TEST(FactoryPresets, EachRecordSetsItsOwnValuesAndKeepsTheRestAtTheDefaults) {
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(kExpectedPresets[p].name);
    int differing = 0;
    for (int i = 0; i < 104; ++i) differing += kTolvaneFactoryPresets[p].values[i] != TolvaneParamDefault(i);
    EXPECT_EQ(differing, kExpectedPresets[p].valuesSet);
  }
}

TEST(FactoryPresets, EveryRecordSharesTheModulationDelayAndShimmerSettings) {
  struct Shared {
    int index;
    double value;
  };
  std::vector<Shared> shared = {
      {31, 0.0},   // Reverb Shimmer
      {95, 0.0},   // Delay Mode "Dual"
      {102, 0.0},  // Delay Link L/R off
      {9, 1.0},    // Internal Exciter on
      {10, 0.5},   // Input Mix
      {11, 0.8},   // Level
      {93, 0.0},   // Delay Sync
      {94, 0.0},   // Delay Loop
      {103, 0.0},  // Delay Mod Mode
      {30, 0.0},   // Reverb Mode "Misty"
      {32, 0.0},   // Reverb Freeze
      {101, 0.0},  // Exciter Mode "Classic"
  };
  for (int slot = 0; slot < 5; ++slot) {
    const int b = 33 + 12 * slot;
    const Shared slotValues[] = {{b, 0},        {b + 1, -1},    {b + 2, 0},    {b + 3, 0},    {b + 4, 1},
                                 {b + 5, 0},    {b + 6, 1},     {b + 7, 0},    {b + 8, 0.01}, {b + 9, 0.3},
                                 {b + 10, 0.6}, {b + 11, 0.25}, {96 + slot, 0}};
    shared.insert(shared.end(), std::begin(slotValues), std::end(slotValues));
  }
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(kExpectedPresets[p].name);
    for (const Shared& s : shared)
      EXPECT_EQ(kTolvaneFactoryPresets[p].values[s.index], s.value) << "parameter " << s.index;
  }
}

TEST(FactoryPresets, RecordsHoldTheValuesTheirSoundsAreMadeOf) {
  struct Value {
    int preset;
    int index;
    double value;
  };
  const Value cases[] = {
      // "Deep Bass Drone", complete.
      {15, 0, 1},
      {15, 2, -2},
      {15, 3, 0.3},
      {15, 4, 0.25},
      {15, 5, 0.92},
      {15, 6, 0.2},
      {15, 8, 0.5 + 7 / 96.0},
      {15, 12, 0.1},
      {15, 13, 0.6},
      {15, 16, 500},
      {15, 17, 500},
      {15, 18, 50},
      {15, 19, -25},
      {15, 20, 20},
      {15, 23, 0.8},
      {15, 25, 45},
      {15, 26, -20},
      {15, 27, 0.9},
      {15, 28, 0.4},
      {15, 29, 30},
      // Values a record leaves at the defaults.
      {15, 1, 0},
      {15, 14, 0},
      {15, 22, 0},
      {15, 24, 0.5},
      {1, 16, 375},
      {3, 3, 0.5},
      // Spot checks across the table.
      {0, 12, 0},                // "Wooden Marimba": mono into the delay
      {1, 1, 2},                 // "Cathedral Bell": 4 voices
      {1, 19, 0},                // ... Delay Tone 0
      {2, 8, 0.5 + 2 / 96.0},    // "Sitar Garden": two semitones up
      {3, 7, 10},                // "Electric Piano": chord "Major"
      {5, 13, 0.72},             // "Bowed Cello": friction
      {7, 21, 70},               // "Ambient Harp"
      {10, 17, 700},             // "Infinite Pad"
      {11, 26, 5},               // "Robotic Vowels"
      {13, 5, 1},                // "Cathedral Organ"
      {14, 8, 0.5 + 41 / 96.0},  // "Metallic Percussion"
      {14, 0, 3},
  };
  for (const Value& c : cases) {
    SCOPED_TRACE(std::string(kExpectedPresets[c.preset].name) + " parameter " + std::to_string(c.index));
    EXPECT_EQ(kTolvaneFactoryPresets[c.preset].values[c.index], c.value);
  }
}

// "Frequency" moves the pitch by octaves and "FM" by (FM - 0.5) x 96 semitones: every record
// transposes by whole semitones, so each preset plays notes of the equal-tempered scale.
TEST(FactoryPresets, EveryRecordTransposesByWholeSemitones) {
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(kExpectedPresets[p].name);
    const double* values = kTolvaneFactoryPresets[p].values;
    const double semitones = 12.0 * values[kParamFrequency] + 96.0 * (values[kParamFM] - 0.5);
    EXPECT_NEAR(semitones, std::round(semitones), 1e-9);
  }
}

TEST_F(FactoryPresetsTest, EveryValueLiesInItsRangeAndChoicesAreWholeNumbers) {
  for (int p = 0; p < 16; ++p) {
    SCOPED_TRACE(kExpectedPresets[p].name);
    for (int i = 0; i < 104; ++i) {
      const double v = kTolvaneFactoryPresets[p].values[i];
      EXPECT_GE(v, P(i).GetMin()) << P(i).GetName();
      EXPECT_LE(v, P(i).GetMax()) << P(i).GetName();
      if (P(i).GetStepped()) {
        EXPECT_EQ(v, std::round(v)) << P(i).GetName();
      }
    }
    // So applying a record reproduces it exactly.
    Apply(p);
    for (int i = 0; i < 104; ++i) EXPECT_EQ(P(i).Value(), kTolvaneFactoryPresets[p].values[i]) << P(i).GetName();
  }
}

TEST_F(FactoryPresetsTest, AppliedDeepBassDroneShowsItsSettings) {
  Apply(15);
  struct Shown {
    int index;
    const char* text;
  };
  const Shown shown[] = {
      {0, "Sympathetic"}, {2, "C 0"},  {95, "Dual"}, {102, "off"},     {16, "500 ms"},
      {17, "500 ms"},     {33, "Off"}, {34, "-1"},   {101, "Classic"},
  };
  for (const Shown& s : shown) {
    std::string text;
    P(s.index).GetDisplay(text);
    EXPECT_EQ(text, s.text) << P(s.index).GetName();
  }
}

}  // namespace

/*
 * Checks the 104 parameters that InitTolvaneParams installs on an EditorDelegate: names, kinds,
 * ranges, defaults, labels, choice texts, display functions, and how Set snaps and clamps. The
 * fixed parameters are listed one by one, and the five modulation slots are generated from one
 * twelve-parameter template placed at 33 + 12 × slot, with each slot's LFO sync switch at 96 +
 * slot. Delay-time texts follow the atomic flag handed to InitTolvaneParams, while LFO-rate texts
 * follow their slot's switch. The free formatting functions, MIDI note naming and the model, chord
 * and exciter tables are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/editor_delegate.h"
#include "frame/midi_note_name.h"
#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/param_display.h"
#include "plugin/tolvane_param_table.h"
#include "plugin/tolvane_params.h"

namespace {

using Type = frame::Param::EParamType;

// The parameters as the plug-in's constructor leaves them.
class ParamTableTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for every test, so a value one test sets, such as a sync
  // switch, never reaches another.
  void SetUp() override { InitTolvaneParams(mDelegate, mDelaySyncOn); }

  // The index must lie in 0..103, since the pointer is dereferenced without a check.
  frame::Param& P(int index) { return *mDelegate.GetParam(index); }

  // Passing false means the value is given in the parameter's own range, not as 0..1; the stored
  // value is not the one formatted.
  std::string Display(int index, double value) {
    std::string text;
    P(index).GetDisplay(value, false, text);
    return text;
  }

  // The count must be exactly 104, or InitTolvaneParams throws invalid_argument (see
  // ADelegateWithTheWrongParameterCountIsRefused).
  frame::EditorDelegate mDelegate{kNumTolvaneParams};
  // Handed to InitTolvaneParams by reference; the delay-time texts read it when they format, so
  // flipping it mid-test changes the text without re-initialising.
  std::atomic<bool> mDelaySyncOn{false};
};

// One expected parameter; for slot rows, index is the offset inside the block and name lacks the
// "Mod k " prefix.
struct ExpectedParam {
  int index;
  const char* name;
  Type type;
  double defaultValue;
  double min;
  double max;
  double step;
  const char* label;
  int precision;
};

constexpr Type kBool = Type::kTypeBool;
constexpr Type kEnum = Type::kTypeEnum;
constexpr Type kInt = Type::kTypeInt;
constexpr Type kDouble = Type::kTypeDouble;

// Indices 0..32 and 93..103; the sixty indices between them belong to the slot blocks checked
// through kSlotParams.
const ExpectedParam kFixedParams[] = {
    {0, "Model", kEnum, 0, 0, 11, 1, "", 0},
    {1, "Polyphony", kEnum, 0, 0, 2, 1, "", 0},
    {2, "Frequency", kDouble, 0, -4, 4, 1.0 / 12.0, "", 6},
    {3, "Structure", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {4, "Brightness", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {5, "Damping", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {6, "Position", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {7, "Chord", kEnum, 0, 0, 10, 1, "", 0},
    {8, "FM", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {9, "Internal Exciter", kBool, 1, 0, 1, 1, "", 0},
    {10, "Input Mix", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {11, "Level", kDouble, 0.8, 0, 1, 0.001, "", 3},
    {12, "Stereo Width", kDouble, 1.0, 0, 1, 0.001, "", 3},
    {13, "Friction", kDouble, 0, 0, 1, 0.001, "", 3},
    {14, "Impact Hardness", kDouble, 0, 0, 1, 0.001, "", 3},
    {15, "Structure Envelope", kDouble, 0, 0, 1, 0.001, "", 3},
    {16, "Delay Time L", kDouble, 375, 1, 2000, 1, "ms", 0},
    {17, "Delay Time R", kDouble, 375, 1, 2000, 1, "ms", 0},
    {18, "Delay Feedback", kDouble, 35, 0, 110, 0.1, "%", 1},
    {19, "Delay Tone", kDouble, -10, -100, 100, 1, "", 0},
    {20, "Delay Saturation", kDouble, 0, 0, 100, 0.1, "%", 1},
    {21, "Delay Stereo", kDouble, 50, 0, 100, 0.1, "%", 1},
    {22, "Delay Mix", kDouble, 0, 0, 100, 0.1, "%", 1},
    {23, "Reverb Size", kDouble, 0.4, 0, 1, 0.001, "", 3},
    {24, "Reverb Damping", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {25, "Reverb Pre-Delay", kDouble, 20, 0, 200, 1, "ms", 0},
    {26, "Reverb Tone", kDouble, 0, -100, 100, 1, "", 0},
    {27, "Reverb Width", kDouble, 0.8, 0, 1, 0.001, "", 3},
    {28, "Reverb Modulation", kDouble, 0.25, 0, 1, 0.001, "", 3},
    {29, "Reverb Mix", kDouble, 0, 0, 100, 0.1, "%", 1},
    {30, "Reverb Mode", kEnum, 0, 0, 2, 1, "", 0},
    {31, "Reverb Shimmer", kDouble, 0.5, 0, 1, 0.001, "", 3},
    {32, "Reverb Freeze", kBool, 0, 0, 1, 1, "", 0},
    {93, "Delay Sync", kBool, 0, 0, 1, 1, "", 0},
    {94, "Delay Loop", kBool, 0, 0, 1, 1, "", 0},
    {95, "Delay Mode", kEnum, 1, 0, 3, 1, "", 0},
    {96, "Mod 1 LFO Sync", kBool, 0, 0, 1, 1, "", 0},
    {97, "Mod 2 LFO Sync", kBool, 0, 0, 1, 1, "", 0},
    {98, "Mod 3 LFO Sync", kBool, 0, 0, 1, 1, "", 0},
    {99, "Mod 4 LFO Sync", kBool, 0, 0, 1, 1, "", 0},
    {100, "Mod 5 LFO Sync", kBool, 0, 0, 1, 1, "", 0},
    {101, "Exciter Mode", kEnum, 0, 0, 6, 1, "", 0},
    {102, "Delay Link L/R", kBool, 1, 0, 1, 1, "", 0},
    {103, "Delay Mod Mode", kBool, 0, 0, 1, 1, "", 0},
};

// One slot's block; index is the offset inside the block and name the part after "Mod k ".
const ExpectedParam kSlotParams[] = {
    {0, "Source", kEnum, 0, 0, 5, 1, "", 0},
    {1, "Dest", kInt, -1, -1, 103, 1, "", 0},
    {2, "Amount", kDouble, 0, -1, 1, 0.01, "", 2},
    {3, "Curve", kEnum, 0, 0, 8, 1, "", 0},
    {4, "LFO Rate", kDouble, 1, 0.01, 3, 0.01, "Hz", 2},
    {5, "LFO Shape", kEnum, 0, 0, 5, 1, "", 0},
    {6, "LFO Depth", kDouble, 1, 0, 1, 0.01, "", 2},
    {7, "LFO Retrigger", kBool, 0, 0, 1, 1, "", 0},
    {8, "Env A", kDouble, 0.01, 0.001, 10, 0.001, "s", 3},
    {9, "Env D", kDouble, 0.3, 0.001, 10, 0.001, "s", 3},
    {10, "Env S", kDouble, 0.6, 0, 1, 0.01, "", 2},
    {11, "Env R", kDouble, 0.25, 0.001, 10, 0.001, "s", 3},
};

// Compares every attribute, and also that the current value equals the default and that only
// doubles are unstepped.
void ExpectParam(const frame::Param& p, const ExpectedParam& e, const std::string& name) {
  EXPECT_STREQ(p.GetName(), name.c_str());
  EXPECT_EQ(p.Type(), e.type);
  EXPECT_EQ(p.GetDefault(), e.defaultValue);
  EXPECT_EQ(p.Value(), e.defaultValue) << "every value starts at its default";
  EXPECT_EQ(p.GetMin(), e.min);
  EXPECT_EQ(p.GetMax(), e.max);
  EXPECT_EQ(p.GetStep(), e.step);
  EXPECT_STREQ(p.GetLabel(), e.label);
  EXPECT_EQ(p.GetDisplayPrecision(), e.precision);
  EXPECT_EQ(p.Unit(), frame::Param::kUnitCustom);
  EXPECT_STREQ(p.GetGroup(), "");
  EXPECT_EQ(p.GetStepped(), e.type != kDouble) << "bool, enum and int are stepped; double is not";
  EXPECT_FALSE(p.GetNegateDisplay());
  EXPECT_FALSE(p.GetSignDisplay());
  EXPECT_EQ(p.GetShape().GetDisplayType(), 0) << "linear shape";
}

// The seen vector proves the two tables together cover every index. For example, slot 2's row 4
// lands at 33 + 24 + 4 = 61 and must be named "Mod 3 LFO Rate".
TEST_F(ParamTableTest, EveryParameterHasItsNameKindRangeDefaultAndLabel) {
  ASSERT_EQ(mDelegate.NParams(), 104);
  std::vector<bool> seen(104, false);
  for (const ExpectedParam& e : kFixedParams) {
    SCOPED_TRACE(e.name);
    ExpectParam(P(e.index), e, e.name);
    seen[static_cast<size_t>(e.index)] = true;
  }
  for (int slot = 0; slot < 5; ++slot) {
    for (const ExpectedParam& e : kSlotParams) {
      const int index = 33 + 12 * slot + e.index;
      const std::string name = "Mod " + std::to_string(slot + 1) + " " + e.name;
      SCOPED_TRACE(name);
      ExpectParam(P(index), e, name);
      // The name must also be available from TolvaneParamName without a delegate.
      EXPECT_EQ(TolvaneParamName(index), name);
      seen[static_cast<size_t>(index)] = true;
    }
  }
  for (int i = 0; i < 104; ++i) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << "parameter " << i << " not covered";
}

TEST_F(ParamTableTest, TheFrequencyStepIsTheDoubleNearestToOneTwelfth) {
  // An exact comparison, so the step has to be computed as 1.0 / 12.0 and not typed as a shorter
  // decimal.
  EXPECT_EQ(P(2).GetStep(), 0.08333333333333333);
}

// TolvaneParamDefault and TolvaneParamName answer without a plug-in instance; indices outside
// 0..103 give 0.0 and an empty name.
TEST_F(ParamTableTest, DefaultsWithoutAPluginMatchTheInitialisedParameters) {
  for (int i = 0; i < 104; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TolvaneParamDefault(i), P(i).GetDefault());
    EXPECT_EQ(TolvaneParamName(i), P(i).GetName());
  }
  EXPECT_EQ(TolvaneParamDefault(-1), 0.0);
  EXPECT_EQ(TolvaneParamDefault(104), 0.0);
  EXPECT_EQ(TolvaneParamName(104), "");
  static_assert(TolvaneParamDefault(95) == 1.0, "the defaults are usable at compile time");
}

// For each choice parameter, the count of texts must match, each text at index i must report value
// i, and displaying value i must give the same text.
TEST_F(ParamTableTest, ChoiceParametersCarryTheirDisplayTextsInOrder) {
  struct Case {
    int index;
    std::vector<std::string> texts;
  };
  const std::vector<std::string> onOff = {"off", "on"};
  const std::vector<std::string> sources = {"Off", "LFO", "Envelope", "Macro", "Velocity", "Pressure"};
  const std::vector<std::string> curves = {"Linear",        "Exponential", "Logarithmic", "S-Curve", "Stepped",
                                           "Random Smooth", "Threshold",   "Inverted",    "Bipolar"};
  const std::vector<std::string> shapes = {"Sine", "Triangle", "Saw", "Square", "Random", "S&H"};
  std::vector<Case> cases = {
      {0,
       {"Modal", "Sympathetic", "String", "FM Voice", "Symp Quant", "String + Reverb", "StrSyn Formant",
        "StrSyn Chorus", "StrSyn Reverb", "StrSyn Formant 2", "StrSyn Ensemble", "StrSyn Reverb 2"}},
      {1, {"1", "2", "4"}},
      {7, {"Octave", "5th", "sus4", "Minor", "m7", "m9", "m11", "69", "M9", "M7", "Major"}},
      {9, onOff},
      {30, {"Misty", "Cloudy", "Stormy"}},
      {32, onOff},
      {93, onOff},
      {94, onOff},
      {95, {"Dual", "PingPong", "Single", "Cascade"}},
      {101, {"Classic", "Mallet", "Plectrum", "Particles", "Flow", "Noise", "External"}},
      {102, onOff},
      {103, onOff},
  };
  // Per slot, the Source, Curve, LFO Shape and LFO Retrigger offsets plus the sync switch; for
  // slot 1 these are 45, 48, 50, 52 and 97.
  for (int slot = 0; slot < 5; ++slot) {
    const int b = 33 + 12 * slot;
    cases.push_back({b, sources});
    cases.push_back({b + 3, curves});
    cases.push_back({b + 5, shapes});
    cases.push_back({b + 7, onOff});
    cases.push_back({96 + slot, onOff});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(P(c.index).GetName());
    ASSERT_EQ(P(c.index).NDisplayTexts(), static_cast<int>(c.texts.size()));
    for (size_t i = 0; i < c.texts.size(); ++i) {
      // Starts at -1 so the check below sees that GetDisplayTextAtIdx actually wrote the index.
      double value = -1;
      EXPECT_EQ(P(c.index).GetDisplayTextAtIdx(static_cast<int>(i), &value), c.texts[i]);
      EXPECT_EQ(value, static_cast<double>(i));
      EXPECT_EQ(Display(c.index, static_cast<double>(i)), c.texts[i]);
    }
  }
  // Parameters that are not choices have no display texts.
  for (int index : {2, 3, 16, 18, 34, 37, 44}) EXPECT_EQ(P(index).NDisplayTexts(), 0) << index;
}

TEST_F(ParamTableTest, DisplayFunctionsAreInstalledOnTheirParametersOnly) {
  // Frequency, Structure, both delay times and each slot's LFO Rate (37, 49, 61, 73, 85); every
  // other parameter must lack a display function.
  std::vector<int> withFunction = {2, 3, 16, 17};
  for (int slot = 0; slot < 5; ++slot) withFunction.push_back(37 + 12 * slot);
  for (int i = 0; i < 104; ++i) {
    const bool expected = std::find(withFunction.begin(), withFunction.end(), i) != withFunction.end();
    EXPECT_EQ(P(i).HasDisplayFunction(), expected) << P(i).GetName();
  }
}

struct DisplayCase {
  int index;
  double value;
  const char* text;
};

// Frequency is in octaves. 0.5 is six semitones, so F#2, while 0.04 is 0.48 of a semitone and
// rounds back to C 2. Plain numbers take the precision of the step: Delay Feedback (step 0.1)
// shows "110.0", and Mod 1 Amount at 35 (step 0.01) shows "-0.50".
TEST_F(ParamTableTest, ValuesDisplayAsTheirParameterShowsThem) {
  const DisplayCase cases[] = {
      // Frequency as the nearest note, octave 0 being C 2.
      {2, 0.0, "C 2"},
      {2, 1.0, "C 3"},
      {2, -4.0, "C -2"},
      {2, 4.0, "C 6"},
      {2, 0.5, "F#2"},
      {2, 1.0 / 12.0, "C#2"},
      {2, -2.0, "C 0"},
      {2, 0.04, "C 2"},  // between semitones: the nearest one
      {2, 0.05, "C#2"},
      {2, -1.0 / 12.0, "B 1"},
      // Structure as a percentage; the other 0..1 parameters as numbers.
      {3, 0.5, "50%"},
      {3, 0.0, "0%"},
      {3, 1.0, "100%"},
      {4, 0.5, "0.500"},
      {12, 1.0, "1.000"},
      // Numbers with the decimals of the step.
      {18, 110.0, "110.0"},
      {19, -10.0, "-10"},
      {25, 20.0, "20"},
      {34, -1.0, "-1"},
      {34, 103.0, "103"},
      {35, -0.5, "-0.50"},
      {41, 0.01, "0.010"},
      // Delay and LFO times with their sync switches off.
      {16, 375.0, "375 ms"},
      {17, 2000.0, "2000 ms"},
      {37, 1.0, "1.00 Hz"},
      {85, 0.01, "0.01 Hz"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::string(P(c.index).GetName()) + " " + std::to_string(c.value));
    EXPECT_EQ(Display(c.index, c.value), c.text);
  }
  // The label stays separate, since the display text "110.0" above carries no "%".
  EXPECT_STREQ(P(18).GetLabel(), "%");
}

// With true, the value is a 0..1 position: 0.5 of -4..4 is 0 (C 2), 1.0 of 1..2000 is 2000, and
// 1.0 of the model choice is its last entry, 11.
TEST_F(ParamTableTest, NormalisedValuesDisplayAfterConversionToTheRange) {
  std::string text;
  P(2).GetDisplay(0.5, true, text);
  EXPECT_EQ(text, "C 2");
  P(16).GetDisplay(1.0, true, text);
  EXPECT_EQ(text, "2000 ms");
  P(0).GetDisplay(1.0, true, text);
  EXPECT_EQ(text, "StrSyn Reverb 2");
}

TEST_F(ParamTableTest, DelayTimesShowTheDivisionThatSoundsWhileDelaySyncIsOn) {
  const DisplayCase cases[] = {
      {16, 1, "1/32"},   {16, 200, "1/16T"}, {16, 375, "1/16"}, {16, 500, "1/8T"}, {16, 750, "3/32"},
      {16, 1000, "1/8"}, {16, 1500, "1/4"},  {16, 2000, "1/1"}, {17, 375, "1/16"}, {17, 2000, "1/1"},
  };
  // Only the atomic flag switches delay texts to divisions; setting parameter 93 below leaves them
  // in milliseconds.
  mDelaySyncOn = true;
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Display(c.index, c.value), c.text);
  }
  mDelaySyncOn = false;
  EXPECT_EQ(Display(16, 375), "375 ms");
  // The parameter "Delay Sync" itself does not switch the text: the plug-in's copy does.
  P(93).Set(1.0);
  EXPECT_EQ(Display(17, 375), "375 ms");
}

TEST_F(ParamTableTest, LFORatesShowTheDivisionWhileTheirSlotsSyncIsOn) {
  const DisplayCase cases[] = {
      {37, 0.01, "1/32"}, {37, 0.25, "1/16T"}, {37, 0.5, "1/16"},
      {37, 1.0, "3/32"},  {37, 2.0, "3/16"},   {37, 3.0, "1/1"},
  };
  // Turns on the Mod 1 LFO Sync switch, so the Mod 1 LFO Rate at 37 shows divisions; the fresh
  // fixture resets it for later tests.
  P(96).Set(1.0);
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Display(c.index, c.value), c.text);
  }
}

TEST_F(ParamTableTest, EachLFORateFollowsOnlyItsOwnSlotsSyncSwitch) {
  for (int slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    const int rate = 37 + 12 * slot;
    // Every other slot's switch is on and this slot's is off, so a text change could only come
    // from a wrong switch.
    for (int other = 96; other <= 100; ++other) P(other).Set(other == 96 + slot ? 0.0 : 1.0);
    EXPECT_EQ(Display(rate, 1.0), "1.00 Hz") << "other slots' switches leave it in Hz";
    for (int other = 96; other <= 100; ++other) P(other).Set(other == 96 + slot ? 1.0 : 0.0);
    EXPECT_EQ(Display(rate, 1.0), "3/32");
  }
}

TEST_F(ParamTableTest, StoredValuesAreSnappedAndClamped) {
  struct Case {
    int index;
    double value;
    double stored;
    const char* text;
  };
  // Stepped values snap to the nearest whole number and clamp to the range: 5.4 becomes 5, 12
  // becomes the maximum 11, and a bool at 0.4 becomes 0. The double at 0.1234 is stored as given.
  const Case cases[] = {
      {0, 5.4, 5, "String + Reverb"},
      {0, 12, 11, "StrSyn Reverb 2"},
      {0, -3, 0, "Modal"},
      {17, 5000, 2000, "2000 ms"},
      {18, 110, 110, "110.0"},
      {34, -1, -1, "-1"},
      {34, 200, 103, "103"},
      {9, 0.4, 0, "off"},
      {9, 0.6, 1, "on"},
      {3, 0.1234, 0.1234, "12%"},  // doubles are not stepped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(P(c.index).GetName()) + " " + std::to_string(c.value));
    P(c.index).Set(c.value);
    EXPECT_EQ(P(c.index).Value(), c.stored);
    std::string text;
    P(c.index).GetDisplay(text);
    EXPECT_EQ(text, c.text);
  }
}

// Only a delegate with exactly 104 parameters is accepted.
TEST(ParamTableInit, ADelegateWithTheWrongParameterCountIsRefused) {
  std::atomic<bool> sync{false};
  frame::EditorDelegate tooFew(103);
  EXPECT_THROW(InitTolvaneParams(tooFew, sync), std::invalid_argument);
  frame::EditorDelegate tooMany(105);
  EXPECT_THROW(InitTolvaneParams(tooMany, sync), std::invalid_argument);
}

TEST(DisplayFunctions, OutOfRangeAndNonFiniteValuesFormatSafely) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PitchCase {
    double value;
    const char* text;
  };
  // The values are octaves from C 2, so -4.5 lands six semitones above C -3.
  const PitchCase pitches[] = {
      {-4.5, "F#-3"},               // note -6
      {-5.0, "C -3"},               // note -12
      {-4.0 - 1.0 / 24.0, "B -3"},  // note -0.5, rounded away from zero to -1
      {-100.0, "C -98"},
      {5.0, "C 7"},
      {1.0e300, "E 83333331"},  // limited to a billion notes either side
      {-1.0e300, "G#-83333336"},
      {inf, ""},
      {-inf, ""},
      {nan, ""},
  };
  for (const PitchCase& c : pitches) {
    SCOPED_TRACE(c.value);
    // Starts non-empty so the non-finite cases show that the text is cleared, not left as it was.
    std::string text = "x";
    FormatPitchAsNote(c.value, text);
    EXPECT_EQ(text, c.text);
  }

  struct SyncCase {
    double value;
    const char* delay;
    const char* lfo;
  };
  // Synced texts clamp to the ends of the division table: any very low value, -inf or NaN gives
  // 1/32, and any very high value or +inf gives 1/1, for delay and LFO alike.
  const SyncCase synced[] = {
      {-1.0e300, "1/32", "1/32"}, {-5.0, "1/32", "1/32"}, {1.0e6, "1/1", "1/1"}, {1.0e300, "1/1", "1/1"},
      {inf, "1/1", "1/1"},        {-inf, "1/32", "1/32"}, {nan, "1/32", "1/32"},
  };
  for (const SyncCase& c : synced) {
    SCOPED_TRACE(c.value);
    std::string text;
    FormatDelayTime(c.value, true, text);
    EXPECT_EQ(text, c.delay);
    FormatLFORate(c.value, 1.0, text);
    EXPECT_EQ(text, c.lfo);
  }

  // Unsynced and percentage texts of non-finite values are the formatter's own.
  std::string text;
  FormatDelayTime(inf, false, text);
  EXPECT_EQ(text, "inf ms");
  // The second argument is the sync value: 0.0 is off, so the rate is printed in Hz even when
  // negative.
  FormatLFORate(-2.5, 0.0, text);
  EXPECT_EQ(text, "-2.50 Hz");
  FormatLFORate(1.0, nan, text);
  EXPECT_EQ(text, "1.00 Hz") << "a NaN sync value counts as off";
  FormatPercent(-0.25, text);
  EXPECT_EQ(text, "-25%");
  FormatPercent(1.0e300, text);
  // 1e300 as a percentage would be far longer, so the length shows the cut.
  EXPECT_EQ(text.size(), 31u) << "texts stop at 31 characters";
}

TEST(MidiNoteName, NamesNotesWithMiddleCInOctaveThree) {
  struct Case {
    double pitch;
    const char* text;
  };
  // Two-character names pad with a space ("C 3" against "C#3"), and 59.5 rounds up to 60.
  // Frequency 0 showing "C 2" matches pitch 48 here.
  const Case cases[] = {
      {60, "C 3"},  {61, "C#3"},   {69, "A 3"},  {71, "B 3"},   {0, "C -2"},
      {127, "G 8"}, {59.5, "C 3"}, {-1, "B -3"}, {-13, "B -4"}, {-12, "C -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    std::string text;
    frame::MidiNoteName(c.pitch, text);
    EXPECT_EQ(text, c.text);
  }
}

// The names must match the Model choice texts above, each engineModel must equal its row, and the
// chord and exciter name arrays end with a null pointer at their count.
TEST(ModelTables, ModelsChordsAndExciterModesAreNamedInOrder) {
  struct Model {
    const char* name;
    const char* code;
  };
  const Model models[] = {
      {"Modal", "MD"},         {"Sympathetic", "SS"},      {"String", "ST"},          {"FM Voice", "FM"},
      {"Symp Quant", "SQ"},    {"String + Reverb", "SR"},  {"StrSyn Formant", "F1"},  {"StrSyn Chorus", "CH"},
      {"StrSyn Reverb", "RV"}, {"StrSyn Formant 2", "F2"}, {"StrSyn Ensemble", "EN"}, {"StrSyn Reverb 2", "R2"},
  };
  static_assert(kNumModels == 12);
  for (int i = 0; i < kNumModels; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(kModelTable[i].name, models[i].name);
    EXPECT_STREQ(kModelTable[i].code, models[i].code);
    EXPECT_EQ(kModelTable[i].engineModel, i);
  }
  static_assert(kNumChords == 11 && kNumExciterModes == 7);
  EXPECT_STREQ(kChordNames[0], "Octave");
  EXPECT_STREQ(kChordNames[10], "Major");
  EXPECT_EQ(kChordNames[11], nullptr);
  EXPECT_STREQ(kExciterModeNames[6], "External");
  EXPECT_EQ(kExciterModeNames[7], nullptr);
}

}  // namespace

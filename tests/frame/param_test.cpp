/*
 * Tests Param, which holds one value inside a range with a step, a shape and optional display
 * texts. The Init functions set the kind (double, int, enum or bool) and the range. Set and
 * SetNormalized snap and clamp incoming values, while GetDisplay, GetLabel and StringToValue
 * convert between value and text. Every case builds a fresh Param, so no state carries over
 * between cases.
 */
#include "frame/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace frame {
namespace {

// Formats a plain value, not a normalised one; the last flag chooses whether a display text may
// replace the number.
std::string Display(const Param& param, double value, bool withDisplayText = true) {
  std::string text;
  param.GetDisplay(value, false, text, withDisplayText);
  return text;
}

TEST(Param, DisplayPrecisionFollowsTheStep) {
  struct Case {
    double step;
    int precision;
  };
  // Precision is the count of decimals the step needs: 0.5 needs 1 and 0.125 needs 3. It stops at
  // 6, as both 1/12 and 1e-7 show.
  const Case cases[] = {{1.0, 0},   {10.0, 0},  {0.1, 1},     {0.5, 1},        {0.01, 2}, {0.25, 2},
                        {0.001, 3}, {0.125, 3}, {0.00001, 5}, {1.0 / 12.0, 6}, {1e-7, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Param param;
    param.InitDouble("p", 0.0, 0.0, 1.0, c.step);
    EXPECT_EQ(param.GetDisplayPrecision(), c.precision);
  }
}

TEST(Param, NumberTexts) {
  struct Case {
    double min, max, step;
    int flags;
    double value;
    const char* text;
  };
  // Texts use the step's precision: a step of 0.001 gives three decimals, so 0.1234 prints as
  // 0.123.
  const Case cases[] = {
      {0, 1, 0.001, 0, 0.5, "0.500"},
      {0, 1, 0.001, 0, 0.1234, "0.123"},
      {-1, 1, 0.01, 0, -0.0, "0.00"},  // no minus sign for zero
      {-10, 10, 0.01, Param::kFlagSignDisplay, 3.0, "+3.00"},
      {-10, 10, 0.01, Param::kFlagSignDisplay, -3.0, "-3.00"},
      {-10, 10, 0.01, Param::kFlagSignDisplay, 0.0, "0.00"},
      {-10, 10, 0.1, Param::kFlagNegateDisplay, 2.5, "-2.5"},
      {-10, 10, 0.1, Param::kFlagNegateDisplay, 0.0, "0.0"},
      {-10, 10, 1, 0, 2.5, "3"},  // whole numbers round halves away from zero
      {-10, 10, 1, 0, -2.5, "-3"},
      {-4, 4, 1.0 / 12.0, 0, 1.0 / 12.0, "0.083333"},
      {0, 1e12, 1, 0, 5e11, "500000000000"},  // beyond int: still the exact whole number
      {0, 1, 1, 0, std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Param param;
    // The minimum doubles as the default value here.
    param.InitDouble("p", c.min, c.min, c.max, c.step, "", c.flags);
    EXPECT_EQ(Display(param, c.value), c.text);
  }
}

TEST(Param, DisplayTextsOfBoolAndEnum) {
  Param onOff;
  onOff.InitBool("Switch", true, "", 0, "", "Off", "On");
  EXPECT_EQ(onOff.Value(), 1.0);
  std::string text;
  // The flag chooses between the display text "On" and the plain number.
  onOff.GetDisplay(text, true);
  EXPECT_EQ(text, "On");
  onOff.GetDisplay(text, false);
  EXPECT_EQ(text, "1");
  EXPECT_TRUE(onOff.GetStepped());

  Param mode;
  // The list gives one display text per index; the middle one is left empty.
  mode.InitEnum("Mode", 1, {"A", "", "C"});
  mode.GetDisplay(text);
  EXPECT_EQ(text, "1");  // an empty display text shows the number
  mode.Set(2.0);
  mode.GetDisplay(text);
  EXPECT_EQ(text, "C");
  // A normalised value is converted before the look-up.
  mode.GetDisplay(0.0, true, text);
  EXPECT_EQ(text, "A");

  Param poly;
  poly.InitEnum("Polyphony", 0, 3, "", 0, "", "1", "2", "4");
  ASSERT_EQ(poly.NDisplayTexts(), 3);
  double value = -1.0;
  EXPECT_STREQ(poly.GetDisplayTextAtIdx(2, &value), "4");
  EXPECT_EQ(value, 2.0);
  // An index past the last text and a value between two indices both give an empty string.
  EXPECT_STREQ(poly.GetDisplayTextAtIdx(3, &value), "");
  EXPECT_STREQ(poly.GetDisplayText(1.0), "2");
  EXPECT_STREQ(poly.GetDisplayText(1.5), "");
}

TEST(Param, DisplayFunctionAloneMakesTheText) {
  Param param;
  // A display function takes precedence over any display text set for the same value.
  param.InitDouble("Time", 375, 1, 2000, 1, "ms", 0, "", Param::ShapeLinear(), Param::kUnitCustom,
                   [](double value, std::string& text) { text = "t=" + std::to_string(static_cast<int>(value)); });
  param.SetDisplayText(375, "ignored");
  std::string text;
  param.GetDisplay(text);
  EXPECT_EQ(text, "t=375");
}

TEST(Param, LabelGivesWayToANonEmptyDisplayText) {
  Param model;
  model.InitEnum("Model", 0, {"Modal", "String"});
  model.SetDisplayText(5, "");
  EXPECT_STREQ(model.GetLabel(), "");

  Param time;
  time.InitDouble("Delay Time L", 375, 1, 2000, 1, "ms");
  EXPECT_STREQ(time.GetLabel(), "ms");
  time.SetDisplayText(375, "");
  EXPECT_STREQ(time.GetLabel(), "ms");
  // A non-empty display text for the current value hides the label, which an empty one did not do.
  time.SetDisplayText(375.0, "sync");
  time.Set(375.7);  // not stepped; the look-up uses the value truncated to a whole number
  EXPECT_STREQ(time.GetLabel(), "");
}

TEST(Param, StoredValuesAreSnappedAndClamped) {
  struct Case {
    const char* what;
    int kind;  // 0 double, 1 int, 2 enum of 12
    double input;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An enum of 12 runs from 0 to 11, so 5.5 rounds away from zero to 6. Non-finite input keeps the
  // default, which is 0.25 for the double and 2 for the int.
  const Case cases[] = {
      {"double inside", 0, 0.12345, 0.12345},
      {"double above", 0, 1.5, 1.0},
      {"double below", 0, -0.5, 0.0},
      {"int rounds down", 1, 3.4, 3.0},
      {"int half away from zero", 1, 3.5, 4.0},
      {"int negative half", 1, -3.5, -4.0},
      {"int above", 1, 11.0, 10.0},
      {"enum half", 2, 5.5, 6.0},
      {"NaN leaves the value", 0, std::nan(""), 0.25},
      {"infinity leaves the value", 1, inf, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Param param;
    if (c.kind == 0)
      param.InitDouble("d", 0.25, 0.0, 1.0, 0.001);
    else if (c.kind == 1)
      param.InitInt("i", 2, -10, 10);
    else
      param.InitEnum("e", 0, 12);
    param.Set(c.input);
    EXPECT_EQ(param.Value(), c.stored);
  }
}

TEST(Param, DegenerateRangeGetsOneStep) {
  Param param;
  // Min equals max, so the max is moved one step up, 3 + 0.5 = 3.5, giving a range that is not
  // zero.
  param.InitDouble("p", 3.0, 3.0, 3.0, 0.5);
  EXPECT_EQ(param.GetMin(), 3.0);
  EXPECT_EQ(param.GetMax(), 3.5);
}

TEST(Param, NormalisedValuesRoundTripThroughTheShape) {
  struct Case {
    const char* what;
    int kind;  // 0 double, 1 int, 2 enum, 3 bool
  };
  const Case cases[] = {{"double", 0}, {"int", 1}, {"enum", 2}, {"bool", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Param param;
    switch (c.kind) {
      case 0:
        param.InitDouble("d", 0.0, -4.0, 4.0, 1.0 / 12.0);
        break;
      case 1:
        param.InitInt("i", 0, -24, 24);
        break;
      case 2:
        param.InitEnum("e", 0, 12);
        break;
      default:
        param.InitBool("b", false);
        break;
    }
    // Ends of the range.
    EXPECT_EQ(param.FromNormalized(0.0), param.GetMin());
    EXPECT_EQ(param.FromNormalized(1.0), param.GetMax());
    EXPECT_EQ(param.ToNormalized(param.GetMin()), 0.0);
    EXPECT_EQ(param.ToNormalized(param.GetMax()), 1.0);
    // 201 evenly spaced positions, from 0 to 1 inclusive, sweep the whole range of each kind.
    for (int i = 0; i <= 200; ++i) {
      const double n = i / 200.0;
      param.SetNormalized(n);
      const double value = param.Value();
      // The stored value is a fixed point of normalise-then-convert.
      EXPECT_NEAR(param.FromNormalized(param.GetNormalized()), value, 1e-12) << n;
      // Stepped kinds land on whole steps within half a step of the position.
      if (param.GetStepped()) {
        EXPECT_EQ(value, std::round(value));
        // Every stepped kind here moves in whole steps, so 0.5 / GetRange is half a step in
        // normalised terms.
        EXPECT_LE(std::abs(param.GetNormalized() - n), 0.5 / param.GetRange() + 1e-12) << n;
      } else {
        EXPECT_NEAR(param.GetNormalized(), n, 1e-12);
      }
    }
  }

  Param twelve;
  twelve.InitEnum("Model", 0, 12);
  EXPECT_EQ(twelve.GetMax(), 11.0);
  twelve.Set(6.0);
  // A value of 6 on the range 0 to 11 sits at 6 / 11.
  EXPECT_DOUBLE_EQ(twelve.GetNormalized(), 6.0 / 11.0);
  // A NaN position is ignored and the value stays at 6.
  twelve.SetNormalized(std::nan(""));
  EXPECT_EQ(twelve.Value(), 6.0);
  twelve.SetNormalized(1.5);  // beyond the range: clamped
  EXPECT_EQ(twelve.Value(), 11.0);
}

TEST(Param, TextEntryToValue) {
  struct Case {
    const char* what;
    int kind;  // 0 bool Off/On, 1 double 0..10 step 0.1, 2 double -100..100, 3 negated, 4 int
    const char* text;
    double value;
  };
  // Text is read as a leading number that is clamped but, for doubles, not snapped. With no
  // number, or with a bool text that matches neither display text, the result is 0. The negated
  // kind flips the sign back, and the int kind rounds to a whole step.
  const Case cases[] = {
      {"display text", 0, "Off", 0.0}, {"display text on", 0, "On", 1.0},   {"bool without match", 0, "maybe", 0.0},
      {"clamped", 1, "12.34", 10.0},   {"not snapped", 1, "3.33", 3.33},    {"leading number", 1, "4.5 units", 4.5},
      {"no number", 2, "abc", 0.0},    {"negative", 2, "-55", -55.0},       {"negated back", 3, "5", -5.0},
      {"stepped", 4, "3.6", 4.0},      {"nan is no number", 2, "nan", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Param param;
    switch (c.kind) {
      case 0:
        param.InitBool("b", true, "", 0, "", "Off", "On");
        break;
      case 1:
        param.InitDouble("d", 0, 0, 10, 0.1);
        break;
      case 2:
        param.InitDouble("d", 0, -100, 100, 1);
        break;
      case 3:
        param.InitDouble("d", 0, -10, 10, 0.1, "", Param::kFlagNegateDisplay);
        break;
      default:
        param.InitInt("i", 0, 0, 10);
        break;
    }
    EXPECT_DOUBLE_EQ(param.StringToValue(c.text), c.value);
  }
}

TEST(Param, LongTextsAreCutTo31Characters) {
  Param param;
  const std::string longName(40, 'x');
  param.InitEnum(longName.c_str(), 0, {longName.c_str()}, 0, longName.c_str());
  // Name, group and display text each keep only 31 of the 40 characters given.
  EXPECT_EQ(std::string(param.GetName()), std::string(31, 'x'));
  EXPECT_EQ(std::string(param.GetGroup()), std::string(31, 'x'));
  EXPECT_EQ(std::string(param.GetDisplayText(0)), std::string(31, 'x'));
}

}  // namespace
}  // namespace frame

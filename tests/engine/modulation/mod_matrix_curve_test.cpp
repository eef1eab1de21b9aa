// The nine response curves, each at a few source values. The source is the note velocity, whose
// value is 2 * velocity - 1, so every input from -1 to 1 can be set exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modulation/bk_mod_matrix.h"
#include "tests/engine/modulation/mod_matrix_test_rig.h"

namespace {

constexpr int kDestination = 3;

struct CurveCase {
  int curve;
  int slot;
  float value;
  float expected;
};

const CurveCase kCurveCases[] = {
    // "Linear"
    {0, 0, 0.5f, 0.5f},
    {0, 0, -1.0f, -1.0f},
    // "Exponential": squared, sign kept
    {1, 0, 0.5f, 0.25f},
    {1, 0, -0.5f, -0.25f},
    {1, 0, 1.0f, 1.0f},
    // "Logarithmic": square root, sign kept
    {2, 0, 0.25f, 0.5f},
    {2, 0, -0.25f, -0.5f},
    {2, 0, 0.0f, 0.0f},
    // "S-Curve": smoothstep over -1..1, flat at the ends
    {3, 0, -1.0f, -1.0f},
    {3, 0, 0.0f, 0.0f},
    {3, 0, 0.5f, 0.6875f},
    {3, 0, 1.0f, 1.0f},
    // "Stepped": eight levels; 1 maps to 1, not 9/7
    {4, 0, -1.0f, -1.0f},
    {4, 0, 0.0f, 1.0f / 7.0f},
    {4, 0, 0.24f, 1.0f / 7.0f},
    {4, 0, 0.25f, 3.0f / 7.0f},
    {4, 0, 1.0f, 1.0f},
    // "Random Smooth": a fixed wobble that differs per slot
    {5, 0, 0.0f, 0.0f},
    {5, 1, 0.0f, 0.3f * std::sin(31.0f)},
    {5, 2, 0.0f, 0.3f * std::sin(62.0f)},
    {5, 0, 1.0f, 1.0f},
    // "Threshold": 0 maps to 0
    {6, 0, 0.0f, 0.0f},
    {6, 0, 0.01f, 1.0f},
    {6, 0, -0.5f, 0.0f},
    // "Inverted"
    {7, 0, 0.5f, -0.5f},
    {7, 0, -1.0f, 1.0f},
    // "Bipolar": doubled and clamped
    {8, 0, 0.25f, 0.5f},
    {8, 0, 0.75f, 1.0f},
    {8, 0, -0.75f, -1.0f},
    // An unknown curve passes the value unchanged.
    {9, 0, 0.3f, 0.3f},
};

TEST(ModCurveTest, MapsSourceValues) {
  for (const CurveCase& c : kCurveCases) {
    SCOPED_TRACE(testing::Message() << "curve " << c.curve << " slot " << c.slot << " value " << c.value);
    BK::BKModMatrix matrix;
    matrix.ConfigureSlot(c.slot, mod_test::MakeSlot(BK::BKModMatrix::kVelocity, kDestination, 1.0f, c.curve));
    matrix.NoteOn((c.value + 1.0f) * 0.5f);
    matrix.Tick();
    EXPECT_NEAR(matrix.GetModulation(kDestination), c.expected, 1e-6f);
  }
}

// The amount scales the curve's output, and negative amounts flip it.
TEST(ModCurveTest, AmountScalesTheCurve) {
  const struct {
    float amount;
    float expected;
  } kCases[] = {{1.0f, 0.25f}, {0.5f, 0.125f}, {-1.0f, -0.25f}, {0.0f, 0.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.amount);
    BK::BKModMatrix matrix;
    matrix.ConfigureSlot(
        0, mod_test::MakeSlot(BK::BKModMatrix::kVelocity, kDestination, c.amount, BK::BKModMatrix::kExponential));
    matrix.NoteOn(0.75f);  // value 0.5
    matrix.Tick();
    EXPECT_FLOAT_EQ(matrix.GetModulation(kDestination), c.expected);
  }
}

}  // namespace

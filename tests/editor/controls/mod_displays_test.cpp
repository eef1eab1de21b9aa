// The MOD page's passive controls: the panel's lanes and wheel, the LFO display's shapes,
// curves and live phase, and the envelope outline.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <vector>

#include "editor/controls/envelope_display.h"
#include "editor/controls/lfo_waveform_display.h"
#include "editor/controls/mod_panel.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace {

using frame::gfx::Rect;
using tolvane::editor_test::NearColor;
using tolvane::editor_test::ParamControlFixture;

// The LFO display of lane 0 at its size on the MOD page: plot box x 106..224, y 106..159.
constexpr Rect kDisplay{100, 100, 230, 165};
constexpr float kX0 = 106, kW = 118, kCy = 132.5f, kHalf = 26.5f, kYTop = 106, kYBottom = 159;
const frame::gfx::Color kPhaseDot(255, 170, 204, 255);

class ModDisplaysTest : public ParamControlFixture {
 protected:
  LFOWaveformDisplay* AttachLFO(int lane) {
    return Attach(new LFOWaveformDisplay(kDisplay, ModSlotParam(lane, kModLFOShape), ModSlotParam(lane, kModLFODepth),
                                         ModSlotParam(lane, kModAmount), ModSlotParam(lane, kModCurve), lane, &phase));
  }
  void SetLane0(int shape, double depth, double amount, int curve) {
    SetParam(ModSlotParam(0, kModLFOShape), shape);
    SetParam(ModSlotParam(0, kModLFODepth), depth);
    SetParam(ModSlotParam(0, kModAmount), amount);
    SetParam(ModSlotParam(0, kModCurve), curve);
  }
  bool IsWave(float x, float y) { return NearColor(Pixel(x, y), Theme::kLFOTint, 60); }

  std::atomic<float> phase{0.0f};
};

TEST_F(ModDisplaysTest, ShapesAtChosenPhases) {
  LFOWaveformDisplay* d = AttachLFO(0);
  const struct {
    int shape;
    float p;
    float value;
  } cases[] = {
      {0, 0.25f, 1.0f}, {0, 0.75f, -1.0f}, {1, 0.0f, -1.0f}, {1, 0.5f, 1.0f},  {1, 0.75f, 0.0f},
      {2, 0.0f, -1.0f}, {2, 0.75f, 0.5f},  {3, 0.25f, 1.0f}, {3, 0.5f, -1.0f}, {7, 0.3f, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(d->EvalShape(c.shape, c.p), c.value, 1e-5) << c.shape << " at " << c.p;
}

TEST_F(ModDisplaysTest, RandomShapesHoldOnePatternPerLane) {
  LFOWaveformDisplay* lane0 = AttachLFO(0);
  LFOWaveformDisplay* lane3 = AttachLFO(3);
  std::set<float> levels;
  bool differs = false;
  for (int n = 0; n < 8; ++n) {
    const float p = (static_cast<float>(n) + 0.5f) / 8.0f;
    const float held = lane0->EvalShape(5, p);
    EXPECT_GE(held, -1.0f);
    EXPECT_LE(held, 1.0f);
    EXPECT_EQ(held, lane0->EvalShape(5, p));         // the same on every frame
    EXPECT_EQ(held, lane0->EvalShape(4, n / 8.0f));  // "Random" joins the same levels
    levels.insert(held);
    differs = differs || held != lane3->EvalShape(5, p);
  }
  EXPECT_EQ(levels.size(), 8u);
  EXPECT_TRUE(differs);
  EXPECT_EQ(lane0->EvalShape(5, 1.0f), lane0->RandomStep(7));
  EXPECT_NEAR(lane0->EvalShape(4, 1.0f), lane0->RandomStep(8), 1e-6);
}

TEST_F(ModDisplaysTest, CurvesBendTheShapeValue) {
  LFOWaveformDisplay* d = AttachLFO(0);
  const struct {
    int curve;
    float v;
    float out;
  } cases[] = {
      {0, 0.5f, 0.5f}, {1, -0.5f, -0.25f}, {2, 0.25f, 0.5f}, {2, -0.25f, -0.5f}, {3, 0.0f, 0.0f},
      {3, 1.0f, 1.0f}, {4, -1.0f, -1.0f},  {4, 1.0f, 1.0f},  {6, 0.2f, 1.0f},    {6, -0.2f, 0.0f},
      {6, 0.0f, 0.0f}, {7, 0.3f, -0.3f},   {8, 0.7f, 1.0f},  {8, -0.2f, -0.4f},  {12, 0.4f, 0.4f},
  };
  for (const auto& c : cases) EXPECT_NEAR(d->ApplyCurve(c.curve, c.v), c.out, 1e-5) << c.curve << " of " << c.v;
}

TEST_F(ModDisplaysTest, WaveformPixelsFollowShapeAmountAndPhase) {
  AttachLFO(0);
  // Square at full amount: top in the first half, bottom in the second.
  SetLane0(3, 1.0, 1.0, 0);
  EXPECT_TRUE(IsWave(kX0 + 0.25f * kW, kCy - kHalf));
  EXPECT_TRUE(IsWave(kX0 + 0.75f * kW, kCy + kHalf));
  EXPECT_FALSE(IsWave(kX0 + 0.25f * kW, kCy + kHalf));
  // A negative amount mirrors it.
  SetLane0(3, 1.0, -1.0, 0);
  EXPECT_TRUE(IsWave(kX0 + 0.25f * kW, kCy + kHalf));
  EXPECT_FALSE(IsWave(kX0 + 0.25f * kW, kCy - kHalf));
  // Amount 0: everything on the centre line, no band.
  SetLane0(0, 1.0, 0.0, 0);
  EXPECT_TRUE(IsWave(kX0 + 0.25f * kW, kCy));
  EXPECT_TRUE(NearColor(Pixel(kX0 + 0.25f * kW, kCy - 10), Theme::kModPillBg, 3));
  // Threshold with a positive amount: only the centre line or the top of the band.
  SetLane0(0, 1.0, 1.0, 6);
  EXPECT_TRUE(IsWave(kX0 + 0.25f * kW, kCy - kHalf));
  EXPECT_TRUE(IsWave(kX0 + 0.75f * kW, kCy));
  EXPECT_FALSE(IsWave(kX0 + 0.75f * kW, kCy + kHalf));
  // The phase dot follows the live phase.
  SetLane0(2, 1.0, 1.0, 0);
  phase = 0.5f;  // saw at 0.5: on the centre line
  EXPECT_TRUE(NearColor(Pixel(kX0 + 0.5f * kW, kCy), kPhaseDot, 8));
  phase = 0.25f;
  EXPECT_FALSE(NearColor(Pixel(kX0 + 0.5f * kW, kCy), kPhaseDot, 8));
  EXPECT_TRUE(NearColor(Pixel(kX0 + 0.25f * kW, kCy + 0.5f * kHalf), kPhaseDot, 8));
}

TEST_F(ModDisplaysTest, DisplaysRedrawInEveryFrame) {
  AttachLFO(0);
  Attach(new EnvelopeDisplay({300, 100, 430, 165}, ModSlotParam(0, kModEnvA), ModSlotParam(0, kModEnvD),
                             ModSlotParam(0, kModEnvS), ModSlotParam(0, kModEnvR)));
  driver->Render();
  // The two displays and the background under them, in every frame.
  EXPECT_EQ(driver->Render(), 3);
  EXPECT_EQ(driver->Render(), 3);
}

TEST_F(ModDisplaysTest, EnvelopeOutlineFollowsTheStages) {
  // Box x 308..422, y 108..157.
  Attach(new EnvelopeDisplay({300, 100, 430, 165}, ModSlotParam(0, kModEnvA), ModSlotParam(0, kModEnvD),
                             ModSlotParam(0, kModEnvS), ModSlotParam(0, kModEnvR)));
  const auto isLine = [&](float x, float y) { return NearColor(Pixel(x, y), Theme::kEnvelopeTint, 60); };
  // Shortest stages at full sustain: a flat line along the top across nearly the whole width.
  SetParam(ModSlotParam(0, kModEnvA), 0.001);
  SetParam(ModSlotParam(0, kModEnvD), 0.001);
  SetParam(ModSlotParam(0, kModEnvS), 1.0);
  SetParam(ModSlotParam(0, kModEnvR), 0.001);
  for (const float x : {315.0f, 365.0f, 415.0f}) EXPECT_TRUE(isLine(x, 108)) << x;
  // Equal attack, decay and release of 0.3 s with the sustain's share of 0.3: four equal quarters,
  // sustain at half height.
  SetParam(ModSlotParam(0, kModEnvA), 0.3);
  SetParam(ModSlotParam(0, kModEnvD), 0.3);
  SetParam(ModSlotParam(0, kModEnvS), 0.5);
  SetParam(ModSlotParam(0, kModEnvR), 0.3);
  EXPECT_TRUE(isLine(308 + 114 * 0.125f, 132.5f));  // halfway up the attack
  EXPECT_TRUE(isLine(308 + 114 * 0.625f, 132.5f));  // the sustain
  EXPECT_FALSE(isLine(308 + 114 * 0.625f, 108.0f));
  // A long release is cut at the right edge.
  SetParam(ModSlotParam(0, kModEnvR), 10.0);
  EXPECT_TRUE(NearColor(Pixel(427, 150), Theme::kModPillBg, 3));
}

class ModPanelTest : public ParamControlFixture {
 protected:
  ModPanel* AttachPanel() {
    auto* panel = Attach(new ModPanel({14, 40, 886, 560}));
    panel->mScrollFunc = [this](float offset) { scrolled.push_back(offset); };
    return panel;
  }
  std::vector<float> scrolled;
};

TEST_F(ModPanelTest, WheelStopsAtBothEnds) {
  ModPanel* panel = AttachPanel();
  const struct {
    float content;
    float d;
    float offset;
  } cases[] = {
      {1278, -1, 30}, {1278, -100, 758}, {1278, 2, 698}, {1278, 100, 0}, {628, -100, 108}, {400, -3, 0},
  };
  for (const auto& c : cases) {
    panel->mContentHeight = c.content;
    driver->Wheel(400, 300, c.d);
    EXPECT_FLOAT_EQ(panel->mScrollOffset, c.offset) << c.content << " " << c.d;
    ASSERT_FALSE(scrolled.empty());
    EXPECT_FLOAT_EQ(scrolled.back(), c.offset);
  }
}

TEST_F(ModPanelTest, DetailAreaOnlyForTallLanesWithSettings) {
  ModPanel* panel = AttachPanel();
  // Lane 0 spans 68..318; its detail area starts at 188.
  const struct {
    int source;
    float height;
    frame::gfx::Color at400x250;  // lane 1's card when lane 0 is short
  } cases[] = {
      {1, 250, Theme::kModDetailBg}, {2, 250, Theme::kModDetailBg}, {3, 250, Theme::kModDetailBg},
      {4, 250, Theme::kPanel},       {1, 120, Theme::kPanel},       {0, 250, Theme::kPanel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    SetParam(ModSlotParam(0, kModSource), c.source);
    panel->mLaneHeights[0] = c.height;
    // With a short lane 0, lane 1 starts at 188: the pixel lies in its card unless it is short too.
    panel->mLaneHeights[1] = 120;
    EXPECT_TRUE(NearColor(Pixel(400, 250), c.at400x250, 3));
  }
}

TEST_F(ModPanelTest, LanesScrolledOutOfSightAreSkipped) {
  ModPanel* panel = AttachPanel();
  SetParam(ModSlotParam(0, kModSource), 1);
  EXPECT_TRUE(NearColor(Pixel(30, 150), Theme::kLFOTint, 3));  // lane 0's accent bar
  panel->mScrollOffset = 300;
  EXPECT_FALSE(NearColor(Pixel(30, 150), Theme::kLFOTint, 3));
}

}  // namespace

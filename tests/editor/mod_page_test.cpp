// The MOD page: lanes laid out by their sources, scrolling, view switches, and the plug-in's
// updates of the open editor (layout after a source change, preset refresh, rings, window size).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/controls/envelope_display.h"
#include "editor/controls/lfo_waveform_display.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/mod_panel.h"
#include "editor/controls/mod_source_selector.h"
#include "editor/editor_tags.h"
#include "editor/theme.h"
#include "frame/gfx/button_control.h"
#include "frame/param.h"
#include "tests/editor/editor_fixture.h"

namespace {

using frame::gfx::Control;
using frame::gfx::Rect;
using tolvane::editor_test::EditorFixture;
using tolvane::editor_test::MatchesReference;

// Row height of the tab strip; clicks at (TabX(tab), kTabY) land on a page's tab.
constexpr float kTabY = 20.0f;
// Tabs sit 80 pixels apart from x = 654 by their EViewTab value, so the tab with value 1 is at
// 734.
float TabX(EViewTab tab) { return 654.0f + 80.0f * static_cast<float>(tab); }

// Values of a lane's source parameter; a popup item's index is the value it sets, as
// ChoosingASourceInTheMenuLaysTheLaneOut shows for kLFO.
constexpr int kOff = 0, kLFO = 1, kEnvelope = 2, kMacro = 3, kVelocity = 4, kPressure = 5;

// Helpers for the MOD page tests: they set parameters as a host would, find controls by their
// bound parameter, and count visible detail controls per lane through the plugin's placement
// records and per-lane tag lists.
class ModPageTest : public EditorFixture {
 protected:
  // Renders once after the click so that every test reads the new page from a drawn frame.
  void SwitchTo(EViewTab tab) {
    driver->Click(TabX(tab), kTabY);
    driver->Render();
  }
  // Sets a parameter as a preset or a host would: the value, then the editor follows.
  void SetParam(int paramIdx, double plain) {
    frame::Param* param = plugin->GetParam(paramIdx);
    // Set alone changes only the stored value; the editor reacts only to the call below, which is
    // why later tests use Set by itself to hold the editor back.
    param->Set(plain);
    plugin->SendParameterValueFromDelegate(paramIdx, param->GetNormalized(), true);
  }
  void SetSources(const std::vector<int>& sources) {
    // sources is indexed by lane and must hold at least kNumModSlots entries; each lane goes
    // through SetParam in turn.
    for (int lane = 0; lane < kNumModSlots; ++lane) SetParam(ModSlotParam(lane, kModSource), sources[lane]);
  }
  // The page's panel, read for its lane heights, content height and scroll offset.
  ModPanel* Panel() { return Only<ModPanel>(); }
  // A wheel turn over the first visible source selector, which scrolls the lanes.
  void WheelOverASourceSelector(float d) {
    // Hidden selectors are skipped so that the wheel lands on a drawn control; a negative d
    // scrolls the lanes down and makes mModScroll grow.
    for (ModSourceSelector* s : ControlsOf<ModSourceSelector>()) {
      if (s->IsHidden()) continue;
      driver->Wheel(s->GetRECT().MW(), s->GetRECT().MH(), d);
      return;
    }
    // Reports a failure without stopping the test, which then goes on with the scroll unchanged.
    ADD_FAILURE() << "no source selector is visible";
  }
  // The control bound to a parameter, of a given type.
  template <typename T>
  T* Bound(int paramIdx) {
    // First match in ControlsOf order; nullptr when no control of type T is bound to paramIdx.
    for (T* c : ControlsOf<T>())
      if (c->GetParamIdx() == paramIdx) return c;
    return nullptr;
  }
  // The lane controls of one lane, by their placement records.
  std::vector<const TolvanePlugin::ModControlInfo*> LaneRecords(int lane, bool detail) {
    // Pointers into plugin->mModControls, valid only while that vector keeps its storage.
    std::vector<const TolvanePlugin::ModControlInfo*> found;
    for (const auto& info : plugin->mModControls)
      if (info.lane == lane && info.isDetail == detail) found.push_back(&info);
    return found;
  }
  bool Visible(const Control* control) { return !control->IsHidden(); }
  bool Visible(int tag) { return Visible(G().GetControlWithTag(tag)); }
  int VisibleDetailsOf(int lane, int list) {
    // mModLaneDetailControls[lane][list] holds control tags: list 0 has the LFO details, 1 the
    // envelope's, 2 the macro's.
    const auto& ids = plugin->mModLaneDetailControls[static_cast<size_t>(lane)][static_cast<size_t>(list)];
    return static_cast<int>(std::count_if(ids.begin(), ids.end(), [&](int i) { return Visible(i); }));
  }
};

// 85 records make 5 lanes of 17: 4 header controls and 13 detail controls, split 6 + 5 + 2 over
// the three lists.
TEST_F(ModPageTest, LayoutCreatesSeventeenControlsPerLane) {
  ASSERT_EQ(plugin->mModControls.size(), 85u);
  ASSERT_NE(Panel(), nullptr);
  // The panel is 520 pixels high (40 to 560), the height the scroll limits are measured against.
  EXPECT_EQ(Panel()->GetRECT(), Rect(14, 40, 886, 560));
  for (int lane = 0; lane < kNumModSlots; ++lane) {
    SCOPED_TRACE(lane);
    EXPECT_EQ(LaneRecords(lane, false).size(), 4u);
    EXPECT_EQ(LaneRecords(lane, true).size(), 13u);
    const auto& lists = plugin->mModLaneDetailControls[static_cast<size_t>(lane)];
    EXPECT_EQ(lists[0].size(), 6u);
    EXPECT_EQ(lists[1].size(), 5u);
    EXPECT_EQ(lists[2].size(), 2u);
    // The header row at its columns: source, destination, amount and curve.
    auto* source = Bound<ModSourceSelector>(ModSlotParam(lane, kModSource));
    ASSERT_NE(source, nullptr);
    // The source selector is 160 pixels wide and has the same columns in every lane.
    EXPECT_FLOAT_EQ(source->GetRECT().L, 96.25f);
    EXPECT_FLOAT_EQ(source->GetRECT().R, 256.25f);
    auto* amount = Bound<MiniKnob>(ModSlotParam(lane, kModAmount));
    ASSERT_NE(amount, nullptr);
    EXPECT_FLOAT_EQ(amount->GetRECT().L, 529.25f);
  }
}

// Off, Velocity and Pressure keep a lane at 120 pixels; LFO, Envelope and Macro open it to 250 and
// show only their own detail list.
TEST_F(ModPageTest, LaneHeightAndDetailControlsFollowTheSource) {
  const struct {
    int source;
    float height;
    int lfo, envelope, macro;  // visible detail controls of lane 0
  } cases[] = {
      {kOff, 120, 0, 0, 0},   {kLFO, 250, 6, 0, 0},      {kEnvelope, 250, 0, 5, 0},
      {kMacro, 250, 0, 0, 2}, {kVelocity, 120, 0, 0, 0}, {kPressure, 120, 0, 0, 0},
  };
  SwitchTo(kViewMod);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    SetSources({c.source, kOff, kOff, kOff, kOff});
    EXPECT_FLOAT_EQ(Panel()->mLaneHeights[0], c.height);
    // 28 pixels of header plus lane 0 plus four Off lanes; for LFO that is 28 + 250 + 480 = 758.
    EXPECT_FLOAT_EQ(Panel()->mContentHeight, 28 + c.height + 4 * 120);
    EXPECT_EQ(VisibleDetailsOf(0, 0), c.lfo);
    EXPECT_EQ(VisibleDetailsOf(0, 1), c.envelope);
    EXPECT_EQ(VisibleDetailsOf(0, 2), c.macro);
    // Lane 1 starts right below lane 0.
    auto* next = Bound<ModSourceSelector>(ModSlotParam(1, kModSource));
    // Lanes start 28 below the panel top (40), so at 68, and a selector sits 49 into its lane:
    // with lane 0 Off, lane 1's selector top is 68 + 120 + 49 = 237.
    EXPECT_FLOAT_EQ(next->GetRECT().T, 68 + c.height + 49);
    EXPECT_TRUE(Visible(next));
  }
}

// With five 120-pixel lanes the lane tops are 68, 188, 308, 428 and 548; controls reaching past
// the panel bottom at 560 are hidden.
TEST_F(ModPageTest, ControlsOutsideThePageBandAreHidden) {
  SwitchTo(kViewMod);
  SetSources({kOff, kOff, kOff, kOff, kOff});
  // Lane 3 starts at 428, lane 4 at 548: its selectors (597..635) lie under the keyboard strip.
  EXPECT_TRUE(Visible(Bound<ModSourceSelector>(ModSlotParam(3, kModSource))));
  EXPECT_FALSE(Visible(Bound<ModSourceSelector>(ModSlotParam(4, kModSource))));
  EXPECT_TRUE(Visible(Bound<MiniKnob>(ModSlotParam(3, kModAmount))));
  EXPECT_FALSE(Visible(Bound<MiniKnob>(ModSlotParam(4, kModAmount))));
}

TEST_F(ModPageTest, WheelLimitsWithShortAndTallLanes) {
  const struct {
    int source;
    float limit;
  } cases[] = {{kOff, 108}, {kLFO, 758}, {kVelocity, 108}, {kEnvelope, 758}};
  SwitchTo(kViewMod);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    SetSources(std::vector<int>(kNumModSlots, c.source));
    // Over a lane's source selector, then over the bare panel: one limit for both.
    WheelOverASourceSelector(-100);
    EXPECT_FLOAT_EQ(plugin->mModScroll, c.limit);
    WheelOverASourceSelector(100);
    EXPECT_FLOAT_EQ(plugin->mModScroll, 0);
    // (20, 300) lies inside the panel but left of every lane control.
    driver->Wheel(20, 300, -100);
    EXPECT_FLOAT_EQ(plugin->mModScroll, c.limit);
    EXPECT_FLOAT_EQ(Panel()->mScrollOffset, c.limit);
    // Leaving the page and coming back keeps the lanes where they were.
    SwitchTo(kViewFX);
    SwitchTo(kViewMod);
    EXPECT_FLOAT_EQ(plugin->mModScroll, c.limit);
    // Back to the top so that the next case starts at offset 0.
    driver->Wheel(20, 300, 100);
  }
}

TEST_F(ModPageTest, LastLaneDetailRowIsReachable) {
  SwitchTo(kViewMod);
  SetSources(std::vector<int>(kNumModSlots, kLFO));
  // Scrolled to the bottom, lane 4's LFO row, the lowest controls of the content, must lie wholly
  // inside the band.
  driver->Wheel(20, 300, -100);
  const auto& lfo = plugin->mModLaneDetailControls[4][0];
  for (const int i : lfo) EXPECT_TRUE(Visible(i)) << i;
  // One notch back up by 30 pixels.
  const float top = G().GetControlWithTag(lfo[0])->GetRECT().T;
  // One notch toward the top moves every lane control down by 30 pixels.
  driver->Wheel(20, 300, 1);
  EXPECT_FLOAT_EQ(G().GetControlWithTag(lfo[0])->GetRECT().T, top + 30);
}

TEST_F(ModPageTest, ShorterContentClampsTheOffset) {
  SwitchTo(kViewMod);
  SetSources(std::vector<int>(kNumModSlots, kLFO));
  driver->Wheel(20, 300, -100);
  // 28 + 5·250 − 520, with every lane open.
  ASSERT_FLOAT_EQ(plugin->mModScroll, 758);
  // Lane 4 back to Velocity: 130 pixels less content, the offset follows.
  SetParam(ModSlotParam(4, kModSource), kVelocity);
  // Content drops to 1148, so the limit becomes 1148 − 520 = 628 and the old offset of 758 is
  // pulled down to it.
  EXPECT_FLOAT_EQ(plugin->mModScroll, 628);
  EXPECT_EQ(VisibleDetailsOf(4, 0), 0);
}

TEST_F(ModPageTest, ViewSwitchesShowLaneControlsOnlyOnTheModPage) {
  SetSources({kLFO, kEnvelope, kMacro, kOff, kOff});
  std::vector<int> mod;
  // Every lane control's tag and the panel's, the set that must stay hidden off the MOD page.
  for (const auto& info : plugin->mModControls) mod.push_back(info.ctrlTag);
  mod.push_back(kTagModPanel);
  for (const int i : mod) EXPECT_FALSE(Visible(i)) << i;  // MAIN at opening

  SwitchTo(kViewMod);
  EXPECT_TRUE(Visible(kTagModPanel));
  EXPECT_EQ(VisibleDetailsOf(0, 0), 6);
  EXPECT_EQ(VisibleDetailsOf(1, 1), 5);

  SwitchTo(kViewFX);
  for (const int i : mod) EXPECT_FALSE(Visible(i)) << i;
  // A source change on another page moves the lanes but shows nothing.
  const float before = Bound<ModSourceSelector>(ModSlotParam(1, kModSource))->GetRECT().T;
  // Lane 0 goes from 250 to 120 pixels, so lane 1 moves up by 130 even while the page is hidden.
  SetParam(ModSlotParam(0, kModSource), kVelocity);
  EXPECT_FLOAT_EQ(Bound<ModSourceSelector>(ModSlotParam(1, kModSource))->GetRECT().T, before - 130);
  for (const int i : mod) EXPECT_FALSE(Visible(i)) << i;
}

TEST_F(ModPageTest, IdleModPageRedrawsOnlyTheLiveDisplays) {
  SetSources({kLFO, kEnvelope, kOff, kOff, kOff});
  SwitchTo(kViewMod);
  driver->Render();
  Rect live;
  // The union of the visible waveform and envelope displays, the only area idle frames may
  // repaint.
  for (auto* d : ControlsOf<LFOWaveformDisplay>())
    if (!d->IsHidden()) live = live.Union(d->GetRECT());
  for (auto* d : ControlsOf<EnvelopeDisplay>())
    if (!d->IsHidden()) live = live.Union(d->GetRECT());
  ASSERT_FALSE(live.Empty());
  for (int frame = 0; frame < 3; ++frame) {
    plugin->OnIdle();
    EXPECT_GT(driver->Render(), 0);
    // Every dirty rectangle of the frame must lie within that area grown by one pixel.
    for (const Rect& r : driver->LastRegion()) EXPECT_TRUE(live.GetPadded(1).Contains(r));
  }
  // A lane's new source repaints the panel: its card takes the source's colour.
  SetParam(ModSlotParam(2, kModSource), kMacro);
  driver->Render();
  bool panelRepainted = false;
  // A repaint counts only if one dirty rectangle covers the whole panel.
  for (const Rect& r : driver->LastRegion()) panelRepainted = panelRepainted || r.Contains(Panel()->GetRECT());
  EXPECT_TRUE(panelRepainted);
}

TEST_F(ModPageTest, DetailVisibilityOfOneLaneFollowsItsSourceWithoutMoving) {
  SwitchTo(kViewMod);
  SetSources({kLFO, kOff, kOff, kOff, kOff});
  const int rate = plugin->mModLaneDetailControls[0][0][1];
  const Rect before = G().GetControlWithTag(rate)->GetRECT();
  // The value alone, as a host might store it, then the lane's visibility by itself.
  plugin->GetParam(ModSlotParam(0, kModSource))->Set(kEnvelope);
  // Only switches lane 0's detail lists by its current source; nothing is laid out again, so the
  // rate control keeps its rectangle.
  plugin->UpdateModDetailVisibility(0);
  EXPECT_EQ(VisibleDetailsOf(0, 0), 0);
  EXPECT_EQ(VisibleDetailsOf(0, 1), 5);
  EXPECT_EQ(G().GetControlWithTag(rate)->GetRECT(), before);
  SwitchTo(kViewFX);
  // Off the MOD page the same call hides the details that were shown.
  plugin->UpdateModDetailVisibility(0);
  EXPECT_EQ(VisibleDetailsOf(0, 1), 0);
}

TEST_F(ModPageTest, ChoosingASourceInTheMenuLaysTheLaneOut) {
  SwitchTo(kViewMod);
  auto* source = Bound<ModSourceSelector>(ModSlotParam(0, kModSource));
  driver->Click(source->GetRECT().MW(), source->GetRECT().MH());
  // Item index kLFO picks the LFO source; the chosen value then lays the lane out like a host
  // change.
  ASSERT_TRUE(driver->ChoosePopupMenuItem({kLFO}));
  EXPECT_EQ(plugin->GetParam(ModSlotParam(0, kModSource))->Value(), kLFO);
  EXPECT_EQ(VisibleDetailsOf(0, 0), 6);
  EXPECT_FLOAT_EQ(Panel()->mLaneHeights[0], 250);
}

TEST_F(ModPageTest, PresetAppliedOnTheAudioThreadRefreshesTheLayoutAtIdle) {
  SwitchTo(kViewMod);
  // The audio thread stores values and raises the flag; nothing reaches the editor before idle.
  plugin->GetParam(ModSlotParam(2, kModSource))->Set(kEnvelope);
  // The flag alone stands for the audio thread's change; the lane keeps 120 pixels until idle.
  plugin->mParamsChangedForUI.store(true);
  EXPECT_FLOAT_EQ(Panel()->mLaneHeights[2], 120);
  // OnIdle clears the flag and brings the new source into the layout.
  plugin->OnIdle();
  EXPECT_FALSE(plugin->mParamsChangedForUI.load());
  EXPECT_FLOAT_EQ(Panel()->mLaneHeights[2], 250);
  EXPECT_EQ(VisibleDetailsOf(2, 1), 5);
}

// A knob of a modulated parameter, as the MAIN page places them.
class ModRingTest : public ModPageTest {
 protected:
  MiniKnob* AttachKnob(int paramIdx) {
    // A knob placed at (100, 300)–(170, 370) and attached to the graphics, then sent its
    // parameter's current value so it starts in step with it.
    auto* knob = new MiniKnob({100, 300, 170, 370}, paramIdx, Theme::kAccentPrimary, "K", true, true);
    G().AttachControl(knob);
    plugin->SendParameterValueFromDelegate(paramIdx, plugin->GetParam(paramIdx)->GetNormalized(), true);
    return knob;
  }
  void PublishSum(int paramIdx, float sum) {
    // Writes the sum into every target slot whose parameter is paramIdx; a parameter that is no
    // target leaves the values unchanged.
    for (int i = 0; i < TolvanePlugin::kNumModTargets; ++i)
      if (TolvanePlugin::kModTargetParams[i] == paramIdx) plugin->mModDisplayValues[static_cast<size_t>(i)] = sum;
  }
};

// The ring is the sum divided by the parameter's range: frequency spans 8, so 1.0 gives 0.125 and
// −2.0 gives −0.25; for brightness and width the cases give the sum unchanged.
TEST_F(ModRingTest, SumsBecomeRingsInTheKnobsNormalisedUnits) {
  const struct {
    int param;
    float sum;
    float ring;
  } cases[] = {
      {kParamFrequency, 1.0f, 0.125f},  // one octave of eight
      {kParamFrequency, -2.0f, -0.25f},
      {kParamBrightness, 0.3f, 0.3f},
      {kParamStereoWidth, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    MiniKnob* knob = AttachKnob(c.param);
    PublishSum(c.param, c.sum);
    plugin->OnIdle();
    EXPECT_NEAR(knob->GetModValue(), c.ring, 1e-6);
  }
}

TEST_F(ModRingTest, EveryModulatedKnobOfThePagesFollowsItsSum) {
  int knobs = 0;
  for (int i = 0; i < TolvanePlugin::kNumModTargets; ++i) {
    const int param = TolvanePlugin::kModTargetParams[i];
    const double range = plugin->GetParam(param)->GetRange();
    // A quarter of each range, so every bound ring must read 0.25 whatever the parameter's units.
    PublishSum(param, static_cast<float>(0.25 * range));
    plugin->OnIdle();
    for (DialKnob* knob : ControlsOf<DialKnob>()) {
      if (knob->GetParamIdx() != param) continue;
      ++knobs;
      EXPECT_NEAR(knob->GetModValue(), 0.25f, 1e-5) << param;
    }
  }
  // Guards against a pass with no DialKnob bound to any target.
  EXPECT_GE(knobs, 1);
}

TEST_F(ModRingTest, RingsRedrawOnlyWhenTheyMove) {
  MiniKnob* knob = AttachKnob(kParamBrightness);
  driver->Render();
  plugin->OnIdle();
  EXPECT_EQ(driver->Render(), 0);  // no modulation: nothing drawn
  // A change of 0.00005 is too small to move the ring: it stays at 0 and nothing is drawn.
  PublishSum(kParamBrightness, 0.00005f);
  plugin->OnIdle();
  EXPECT_EQ(driver->Render(), 0);
  EXPECT_EQ(knob->GetModValue(), 0.0f);
  // 0.0002 moves the ring and causes a redraw.
  PublishSum(kParamBrightness, 0.0002f);
  plugin->OnIdle();
  EXPECT_GT(driver->Render(), 0);
  EXPECT_NEAR(knob->GetModValue(), 0.0002f, 1e-7);
  // The same sum again draws nothing.
  plugin->OnIdle();
  EXPECT_EQ(driver->Render(), 0);
}

TEST_F(ModPageTest, WindowSizeSetsTheDrawingScale) {
  const struct {
    int w, h;
    float scale;
  } cases[] = {{450, 640, 0.5f}, {1800, 640, 1.0f}, {1350, 960, 1.5f}, {0, 640, 1.5f}, {900, -1, 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    plugin->OnParentWindowResize(c.w, c.h);
    EXPECT_FLOAT_EQ(G().GetDrawScale(), c.scale);
    // Only the drawing scale changes; the logical size stays 900×640.
    EXPECT_EQ(G().Width(), 900);
    EXPECT_EQ(G().Height(), 640);
  }
}

TEST_F(ModPageTest, ReferenceImagesOfTheModPage) {
  SwitchTo(kViewMod);
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_mod"));
  // Lanes of four kinds and one Off lane, with lane 0 given an amount and a destination, for the
  // second picture.
  SetSources({kLFO, kEnvelope, kMacro, kVelocity, kOff});
  SetParam(ModSlotParam(0, kModAmount), 0.8);
  SetParam(ModSlotParam(0, kModDest), kParamReverbMix);
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_mod_lanes"));
}

}  // namespace

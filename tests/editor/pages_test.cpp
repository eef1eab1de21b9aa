// The MAIN and FX pages in the opened editor: every control at its place and bound to its
// parameter, moved by its own gesture, and the texts and states that follow other parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "editor/controls/chord_dropdown.h"
#include "editor/controls/exciter_mode_dropdown.h"
#include "editor/controls/fx_panel.h"
#include "editor/controls/macro_knob.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/controls/pill_toggle.h"
#include "editor/controls/segmented_switch.h"
#include "editor/controls/voice_selector.h"
#include "editor/editor_tags.h"
#include "editor/editor_views.h"
#include "editor/mode_captions.h"
#include "editor/page_layouts.h"
#include "frame/gfx/text_control.h"
#include "plugin/factory_presets.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/editor_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Control;
using frame::gfx::Rect;

constexpr float kTabY = 20.0f;
float TabX(EViewTab tab) { return 654.0f + 80.0f * static_cast<float>(tab); }

// What a table row looks for; each kind matches one control class by dynamic_cast in IsKind.
enum class Kind { kText, kMiniKnob, kMacroKnob, kReadout, kVoices, kChord, kExciterMode, kPill, kSegments, kPanel };

// Names for SCOPED_TRACE messages only.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kText:
      return "text";
    case Kind::kMiniKnob:
      return "MiniKnob";
    case Kind::kMacroKnob:
      return "MacroKnob";
    case Kind::kReadout:
      return "OLEDDisplay";
    case Kind::kVoices:
      return "VoiceSelector";
    case Kind::kChord:
      return "ChordDropdown";
    case Kind::kExciterMode:
      return "ExciterModeDropdown";
    case Kind::kPill:
      return "PillToggle";
    case Kind::kSegments:
      return "SegmentedSwitch";
    case Kind::kPanel:
      return "FXPanel";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

bool IsKind(Control* c, Kind kind) {
  switch (kind) {
    case Kind::kText:
      // The pointer converts to bool: true when c is of that class or derives from it.
      return dynamic_cast<frame::gfx::TextControl*>(c);
    case Kind::kMiniKnob:
      return dynamic_cast<MiniKnob*>(c);
    case Kind::kMacroKnob:
      return dynamic_cast<MacroKnob*>(c);
    case Kind::kReadout:
      return dynamic_cast<OLEDDisplay*>(c);
    case Kind::kVoices:
      return dynamic_cast<VoiceSelector*>(c);
    case Kind::kChord:
      return dynamic_cast<ChordDropdown*>(c);
    case Kind::kExciterMode:
      return dynamic_cast<ExciterModeDropdown*>(c);
    case Kind::kPill:
      return dynamic_cast<PillToggle*>(c);
    case Kind::kSegments:
      return dynamic_cast<SegmentedSwitch*>(c);
    case Kind::kPanel:
      return dynamic_cast<FXPanel*>(c);
  }
  return false;
}

// One control of a page as the layout places it: found by its text, or by its parameter and kind.
struct Placed {
  Kind kind;
  int paramIdx;      // -1 for texts and the panel
  const char* text;  // texts only
  Rect rect;
  // −1 means the control must carry no tag; CheckPage compares the tag exactly.
  int tag = -1;
};

// The MAIN page, in creation order.
const Placed kMainPage[] = {
    {Kind::kText, -1, "EXCITER & INPUT", {14, 48, 286.64f, 70}},
    {Kind::kText, -1, "RESONATOR CORE", {296.64f, 48, 603.36f, 70}},
    {Kind::kText, -1, "GLOBAL & FX", {613.36f, 48, 886, 70}},
    // The fieldset labels start 4 pixels left of their text, where the gap in the border begins.
    {Kind::kText, -1, "INPUT & ENGINE", {28, 66, 194, 80}},
    {Kind::kText, -1, "PERFORMANCE & EXCITER", {28, 336.9f, 234, 350.9f}},
    {Kind::kText, -1, "SOUND CORE", {310.64f, 66, 456.64f, 80}},
    {Kind::kText, -1, "TIMBRE CONTROL", {310.64f, 336.9f, 476.64f, 350.9f}},
    {Kind::kReadout, kParamModel, nullptr, {26, 92, 274.64f, 134}, kTagModelReadout},
    {Kind::kText, -1, "VOICES", {26, 142, 155.293f, 154}},
    {Kind::kText, -1, "CHORD", {159.293f, 142, 274.64f, 154}},
    {Kind::kVoices, kParamPolyphony, nullptr, {26, 158, 155.293f, 204}},
    {Kind::kChord, kParamChord, nullptr, {159.293f, 166, 274.64f, 202}, kTagChordDropdown},
    {Kind::kExciterMode, kParamExciterMode, nullptr, {26, 356.9f, 274.64f, 384.9f}, kTagExciterModeDropdown},
    {Kind::kMiniKnob, kParamFM, nullptr, {26, 388.9f, 106.213f, 538}},
    {Kind::kMiniKnob, kParamImpactHardness, nullptr, {110.213f, 388.9f, 190.427f, 538}, kTagHardnessKnob},
    {Kind::kMiniKnob, kParamFriction, nullptr, {194.427f, 388.9f, 274.64f, 538}, kTagFrictionKnob},
    {Kind::kText, -1, "FREQUENCY", {308.64f, 88, 450, 102}},
    {Kind::kMacroKnob, kParamFrequency, nullptr, {316.64f, 106, 442, 231.36f}},
    {Kind::kReadout, kParamFrequency, nullptr, {329.844f, 235.36f, 428.796f, 255.36f}},
    {Kind::kText, -1, "STRUCTURE", {450, 88, 591.36f, 102}},
    {Kind::kMacroKnob, kParamStructure, nullptr, {458, 106, 583.36f, 231.36f}},
    {Kind::kReadout, kParamStructure, nullptr, {471.204f, 235.36f, 570.156f, 255.36f}},
    {Kind::kMacroKnob, kParamBrightness, nullptr, {308.64f, 358.9f, 400.213f, 544}},
    {Kind::kMacroKnob, kParamDamping, nullptr, {404.213f, 358.9f, 495.787f, 544}},
    {Kind::kMacroKnob, kParamPosition, nullptr, {499.787f, 358.9f, 591.36f, 544}},
    {Kind::kText, -1, "DELAY MIX", {625.36f, 88, 749.68f, 102}},
    {Kind::kMacroKnob, kParamDelayMix, nullptr, {633.36f, 106, 741.68f, 214.32f}},
    {Kind::kReadout, kParamDelayMix, nullptr, {644.008f, 218.32f, 731.032f, 238.32f}},
    {Kind::kText, -1, "REVERB MIX", {749.68f, 88, 874, 102}},
    {Kind::kMacroKnob, kParamReverbMix, nullptr, {757.68f, 106, 866, 214.32f}},
    {Kind::kReadout, kParamReverbMix, nullptr, {768.328f, 218.32f, 855.352f, 238.32f}},
    {Kind::kMiniKnob, kParamStructureEnvelope, nullptr, {625.36f, 358.9f, 705.573f, 544}},
    {Kind::kMiniKnob, kParamLevel, nullptr, {709.573f, 358.9f, 789.787f, 544}},
    {Kind::kMiniKnob, kParamStereoWidth, nullptr, {793.787f, 358.9f, 874, 544}},
};

// Left edges of the FX page's seven knob columns, 120.25 pixels apart.
constexpr float kX[7] = {44.25f, 164.5f, 284.75f, 405, 525.25f, 645.5f, 765.75f};

// Expands to two rows: the 90×100 knob and its 70×20 read-out, inset 10 pixels and 2 pixels below
// the knob.
#define FX_KNOB(i, param, top)                                                       \
  {Kind::kMiniKnob, param, nullptr, {kX[i], top, kX[i] + 90, top + 100}}, {          \
    Kind::kReadout, param, nullptr, { kX[i] + 10, top + 102, kX[i] + 80, top + 122 } \
  }

// The FX page, in creation order.
const Placed kFXPage[] = {
    {Kind::kPanel, -1, nullptr, {14, 40, 886, 560}},
    FX_KNOB(0, kParamDelayTimeL, 76.0f),
    FX_KNOB(1, kParamDelayTimeR, 76.0f),
    FX_KNOB(2, kParamDelayFeedback, 76.0f),
    FX_KNOB(3, kParamDelayTone, 76.0f),
    FX_KNOB(4, kParamDelaySaturation, 76.0f),
    FX_KNOB(5, kParamDelayMode, 76.0f),
    FX_KNOB(6, kParamDelayMix, 76.0f),
    {Kind::kPill, kParamDelayLinkLR, nullptr, {44.25f, 204, 124.25f, 232}},
    {Kind::kPill, kParamDelaySync, nullptr, {136.25f, 204, 216.25f, 232}},
    {Kind::kPill, kParamDelayLoop, nullptr, {228.25f, 204, 308.25f, 232}},
    {Kind::kPill, kParamDelayModMode, nullptr, {320.25f, 204, 400.25f, 232}},
    {Kind::kSegments, kParamReverbMode, nullptr, {340, 318, 560, 346}},
    FX_KNOB(0, kParamReverbSize, 356.0f),
    FX_KNOB(1, kParamReverbDamping, 356.0f),
    FX_KNOB(2, kParamReverbPreDelay, 356.0f),
    FX_KNOB(3, kParamReverbTone, 356.0f),
    FX_KNOB(4, kParamReverbWidth, 356.0f),
    FX_KNOB(5, kParamReverbShimmer, 356.0f),
    FX_KNOB(6, kParamReverbMix, 356.0f),
    // 120 wide, not 80: "Freeze" at the pills' text size needs more than 40 pixels.
    {Kind::kPill, kParamReverbFreeze, nullptr, {44.25f, 484, 164.25f, 512}},
};
#undef FX_KNOB

// Checks pages against the tables: controls are found by class plus text or parameter, positions
// are compared with a small tolerance, and gestures are driven through the headless driver.
class PagesTest : public EditorFixture {
 protected:
  void SwitchTo(EViewTab tab) {
    driver->Click(TabX(tab), kTabY);
    driver->Render();
  }
  // The control a table row names: the text control with its text, or the control of the kind
  // bound to the parameter; the first one in list order after the control index `after`.
  Control* Find(const Placed& p, int after = -1) {
    // Starts after index `after`, so a second control of the same kind and parameter, such as a
    // mix read-out on the other page, is found by passing the first one's index.
    for (int i = after + 1; i < G().NControls(); ++i) {
      Control* c = G().GetControl(i);
      if (!IsKind(c, p.kind)) continue;
      if (p.kind == Kind::kText) {
        if (static_cast<frame::gfx::TextControl*>(c)->GetStr() == p.text) return c;
      } else if (p.kind == Kind::kPanel || c->GetParamIdx() == p.paramIdx) {
        return c;
      }
    }
    return nullptr;
  }
  template <typename T>
  T* Of(int paramIdx) {
    for (int i = 0; i < G().NControls(); ++i) {
      auto* c = dynamic_cast<T*>(G().GetControl(i));
      if (c && c->GetParamIdx() == paramIdx) return c;
    }
    return nullptr;
  }
  double Value(int paramIdx) { return plugin->GetParam(paramIdx)->Value(); }
  // The ASSERT ends only this helper, not the calling test.
  void Choose(Control* c, int item) {
    driver->Click(c->GetRECT().MW(), c->GetRECT().MH());
    ASSERT_TRUE(driver->ChoosePopupMenuItem({item}));
  }

  // rows must be in creation order; each row is searched after the control found for the row
  // before it, which also checks that order.
  void CheckPage(const Placed* rows, size_t count, EViewTab page) {
    int previous = -1;
    for (size_t r = 0; r < count; ++r) {
      const Placed& p = rows[r];
      SCOPED_TRACE(testing::Message() << KindName(p.kind) << " " << (p.text ? p.text : "") << " " << p.paramIdx);
      Control* c = Find(p, previous);
      ASSERT_NE(c, nullptr);
      // 2e-3 absorbs rounding in fractional positions such as 155.293.
      EXPECT_NEAR(c->GetRECT().L, p.rect.L, 2e-3f);
      EXPECT_NEAR(c->GetRECT().T, p.rect.T, 2e-3f);
      EXPECT_NEAR(c->GetRECT().R, p.rect.R, 2e-3f);
      EXPECT_NEAR(c->GetRECT().B, p.rect.B, 2e-3f);
      EXPECT_EQ(c->GetTag(), p.tag);
      if (p.tag >= 0) {
        // The tag must also lead back to this very control.
        EXPECT_EQ(G().GetControlWithTag(p.tag), c);
      }
      // Found in creation order (each after the one before), shown exactly while its page is.
      previous = G().GetControlIdx(c);
      // A control is visible exactly while mViewTab is its page.
      EXPECT_EQ(c->IsHidden(), page != plugin->mViewTab);
    }
  }
};

TEST_F(PagesTest, MainPageControlsSitWhereTheLayoutPutsThem) {
  CheckPage(kMainPage, std::size(kMainPage), kViewMain);
  SwitchTo(kViewFX);
  // The same check from the FX page, where every MAIN control must now be hidden.
  CheckPage(kMainPage, std::size(kMainPage), kViewMain);
}

TEST_F(PagesTest, FXPageControlsSitWhereTheLayoutPutsThem) {
  CheckPage(kFXPage, std::size(kFXPage), kViewFX);
  SwitchTo(kViewFX);
  CheckPage(kFXPage, std::size(kFXPage), kViewFX);
}

TEST_F(PagesTest, SomeParametersHaveNoControl) {
  for (const int paramIdx : {kParamInternalExciter, kParamInputMix, kParamDelayStereo, kParamReverbModulation}) {
    int bound = 0;
    G().ForControlWithParam(paramIdx, [&](Control&) { ++bound; });
    // No control at all is bound to these parameters.
    EXPECT_EQ(bound, 0) << paramIdx;
  }
}

// Drags a knob up by 30 pixels: a sixth of its range.
void DragUp(frame::gfx::HeadlessDriver& driver, Control* knob) {
  const Rect& r = knob->GetRECT();
  // Starts at 30% of the knob's height from its top, then moves 30 pixels up in 3 drag steps.
  const float x = r.MW(), y = r.T + 0.3f * r.H();
  driver.MouseDown(x, y);
  driver.MouseDrag(x, y - 30, 3);
  driver.MouseUp(x, y - 30);
}

TEST_F(PagesTest, EveryKnobMovesItsParameter) {
  for (const EViewTab page : {kViewMain, kViewFX}) {
    SwitchTo(page);
    for (const Placed& p : page == kViewMain ? std::span<const Placed>(kMainPage) : std::span<const Placed>(kFXPage)) {
      if (p.kind != Kind::kMiniKnob && p.kind != Kind::kMacroKnob) continue;
      SCOPED_TRACE(p.paramIdx);
      Control* knob = Find(p);
      ASSERT_NE(knob, nullptr);
      // A disabled knob takes no drag and is skipped.
      if (knob->IsDisabled()) continue;  // TIME R while linked; checked below
      const frame::Param* param = plugin->GetParam(p.paramIdx);
      const double before = param->GetNormalized();
      DragUp(*driver, knob);
      // A stepped parameter jumps between values, so only the direction is checked.
      if (param->GetStepped()) {  // the delay mode: one of four values
        EXPECT_GT(param->GetNormalized(), before);
      } else {
        // Clamped at 1 for a knob already near its top.
        EXPECT_NEAR(param->GetNormalized(), std::min(1.0, before + 1.0 / 6.0), 2e-3);
      }
      // The knob shows exactly the normalized value it set.
      EXPECT_DOUBLE_EQ(knob->GetValue(), param->GetNormalized());
    }
  }
}

TEST_F(PagesTest, SwitchesDropdownsAndReadOutsMoveTheirParameters) {
  // MAIN: voices, model read-out, chord (a chord model first), exciter mode.
  Control* voices = Find(kMainPage[10]);
  // A click near the selector's right end sets the polyphony to 2.
  driver->Click(voices->GetRECT().R - 5, voices->GetRECT().T + 10);
  EXPECT_EQ(Value(kParamPolyphony), 2);
  // The model is changed before the chord so that the chord dropdown takes a choice.
  Choose(G().GetControlWithTag(kTagModelReadout), 6);
  EXPECT_EQ(Value(kParamModel), 6);
  Choose(G().GetControlWithTag(kTagChordDropdown), 9);
  EXPECT_EQ(Value(kParamChord), 9);
  Choose(G().GetControlWithTag(kTagExciterModeDropdown), 5);
  EXPECT_EQ(Value(kParamExciterMode), 5);

  // FX: the four delay switches, the reverb character, freeze (in "Stormy"), and the read-outs of
  // the enumerated delay mode by menu and by wheel.
  SwitchTo(kViewFX);
  for (const int paramIdx : {kParamDelayLinkLR, kParamDelaySync, kParamDelayLoop, kParamDelayModMode}) {
    SCOPED_TRACE(paramIdx);
    PillToggle* pill = Of<PillToggle>(paramIdx);
    const double before = Value(paramIdx);
    // Clicks the opposite half: the left half turns a pill off, the right half turns it on.
    const float x = before >= 0.5 ? pill->GetRECT().L + 5 : pill->GetRECT().R - 5;
    driver->Click(x, pill->GetRECT().MH());
    EXPECT_EQ(Value(paramIdx), 1 - before);
  }
  SegmentedSwitch* modes = Of<SegmentedSwitch>(kParamReverbMode);
  // The rightmost segment is reverb mode 2.
  driver->Click(modes->GetRECT().R - 5, modes->GetRECT().MH());
  EXPECT_EQ(Value(kParamReverbMode), 2);
  PillToggle* freeze = Of<PillToggle>(kParamReverbFreeze);
  driver->Click(freeze->GetRECT().R - 5, freeze->GetRECT().MH());
  EXPECT_EQ(Value(kParamReverbFreeze), 1);
  OLEDDisplay* mode = Of<OLEDDisplay>(kParamDelayMode);
  Choose(mode, 3);
  EXPECT_EQ(Value(kParamDelayMode), 3);
  // One wheel step up from the last delay mode, 3, wraps round to 0.
  driver->Wheel(mode->GetRECT().MW(), mode->GetRECT().MH(), 1);
  EXPECT_EQ(Value(kParamDelayMode), 0);
}

TEST_F(PagesTest, ReadOutTextsAtDefaults) {
  struct Case {
    int paramIdx;
    const char* text;
  };
  const Case cases[] = {
      {kParamModel, "Modal"},          {kParamFrequency, "C 2"},        {kParamStructure, "50%"},
      {kParamDelayMix, "0.0%"},        {kParamReverbMix, "0.0%"},       {kParamDelayTimeL, "375 ms"},
      {kParamDelayTimeR, "375 ms"},    {kParamDelayFeedback, "35.0%"},  {kParamDelayTone, "-10"},
      {kParamDelaySaturation, "0.0%"}, {kParamDelayMode, "PingPong"},   {kParamReverbSize, "0.400"},
      {kParamReverbDamping, "0.500"},  {kParamReverbPreDelay, "20 ms"}, {kParamReverbTone, "0"},
      {kParamReverbWidth, "0.800"},    {kParamReverbShimmer, "0.500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramIdx);
    int readouts = 0;
    // Only read-outs among the parameter's bound controls are checked and counted.
    G().ForControlWithParam(c.paramIdx, [&](Control& control) {
      if (auto* readout = dynamic_cast<OLEDDisplay*>(&control)) {
        ++readouts;
        EXPECT_EQ(readout->ValueText(), c.text);
      }
    });
    // Delay and reverb mix have a read-out on each page.
    EXPECT_EQ(readouts, c.paramIdx == kParamDelayMix || c.paramIdx == kParamReverbMix ? 2 : 1);
  }
}

TEST_F(PagesTest, ExciterModeRenamesTheExciterKnobs) {
  struct Case {
    int mode;
    const char* hardness;
    const char* friction;
  };
  const Case cases[] = {{1, "Damping", "Timbre"},   {2, "Release", "Timbre"},   {3, "Decay", "Timbre"},
                        {4, "Density", "Timbre"},   {5, "Resonance", "Cutoff"}, {6, "", ""},
                        {0, "Hardness", "Friction"}};
  // Looked up by tag; the dynamic_cast yields nullptr if the tagged control is not a MiniKnob.
  auto* hardness = dynamic_cast<MiniKnob*>(G().GetControlWithTag(kTagHardnessKnob));
  auto* friction = dynamic_cast<MiniKnob*>(G().GetControlWithTag(kTagFrictionKnob));
  ASSERT_NE(hardness, nullptr);
  ASSERT_NE(friction, nullptr);
  EXPECT_EQ(hardness->GetLabel(), "Hardness");
  EXPECT_EQ(friction->GetLabel(), "Friction");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The last case, mode 0, restores the default names.
    Choose(G().GetControlWithTag(kTagExciterModeDropdown), c.mode);
    EXPECT_EQ(hardness->GetLabel(), c.hardness);
    EXPECT_EQ(friction->GetLabel(), c.friction);
  }
}

TEST_F(PagesTest, ReverbModeRelabelsTheReverbKnobsAndEnablesShimmerAndFreezeOnlyInStormy) {
  struct Case {
    int mode;
    const char* size;
    const char* damping;
    const char* width;
    bool stormy;
  };
  const Case cases[] = {{2, "SIZE", "DAMP", "WIDTH", true},
                        {1, "TIME", "COLOR", "DIFFUSE", false},
                        {0, "SIZE", "DAMP", "DIFFUSE", false}};
  SwitchTo(kViewFX);
  SegmentedSwitch* modes = Of<SegmentedSwitch>(kParamReverbMode);
  // Values set directly, with no editor update, to show that mode changes leave them alone.
  plugin->GetParam(kParamReverbShimmer)->Set(0.7);
  plugin->GetParam(kParamReverbFreeze)->Set(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Segments are about 73.3 pixels wide (220 / 3); the click lands 10 pixels into segment
    // c.mode.
    driver->Click(modes->GetRECT().L + 73.3f * c.mode + 10, modes->GetRECT().MH());
    EXPECT_EQ(Of<MiniKnob>(kParamReverbSize)->GetLabel(), c.size);
    EXPECT_EQ(Of<MiniKnob>(kParamReverbDamping)->GetLabel(), c.damping);
    EXPECT_EQ(Of<MiniKnob>(kParamReverbWidth)->GetLabel(), c.width);
    // Read-outs keep their texts.
    EXPECT_EQ(Of<OLEDDisplay>(kParamReverbSize)->ValueText(), "0.400");
    int shimmerAndFreeze = 0;
    for (const int paramIdx : {kParamReverbShimmer, kParamReverbFreeze})
      G().ForControlWithParam(paramIdx, [&](Control& control) {
        ++shimmerAndFreeze;
        EXPECT_EQ(control.IsDisabled(), !c.stormy);
      });
    // The shimmer knob, its read-out and the freeze pill: three controls.
    EXPECT_EQ(shimmerAndFreeze, 3);
    EXPECT_DOUBLE_EQ(Value(kParamReverbShimmer), 0.7);
    EXPECT_DOUBLE_EQ(Value(kParamReverbFreeze), 1);
  }
  // A disabled freeze switch takes no press.
  PillToggle* freeze = Of<PillToggle>(kParamReverbFreeze);
  // The loop ended on mode 0, so freeze is disabled here.
  driver->Click(freeze->GetRECT().L + 5, freeze->GetRECT().MH());
  EXPECT_DOUBLE_EQ(Value(kParamReverbFreeze), 1);
}

TEST_F(PagesTest, LinkedDelayTimesDisableTheRightTime) {
  SwitchTo(kViewFX);
  auto timeRDisabled = [&](bool expected) {
    int n = 0;
    G().ForControlWithParam(kParamDelayTimeR, [&](Control& control) {
      ++n;
      EXPECT_EQ(control.IsDisabled(), expected);
    });
    // The TIME R knob and its read-out.
    EXPECT_EQ(n, 2);
  };
  timeRDisabled(true);  // linked by default
  PillToggle* link = Of<PillToggle>(kParamDelayLinkLR);
  // The left half turns the link off, which enables TIME R.
  driver->Click(link->GetRECT().L + 5, link->GetRECT().MH());
  timeRDisabled(false);
  MiniKnob* timeR = Of<MiniKnob>(kParamDelayTimeR);
  DragUp(*driver, timeR);
  // 375 ms is the default shown by ReadOutTextsAtDefaults; the drag must raise it.
  EXPECT_GT(Value(kParamDelayTimeR), 375);
  driver->Click(link->GetRECT().R - 5, link->GetRECT().MH());
  timeRDisabled(true);
}

TEST_F(PagesTest, ModelChoiceRenamesTheModelAndWakesTheChordDropdown) {
  auto* model = dynamic_cast<OLEDDisplay*>(G().GetControlWithTag(kTagModelReadout));
  auto* chord = dynamic_cast<ChordDropdown*>(G().GetControlWithTag(kTagChordDropdown));
  ASSERT_NE(model, nullptr);
  ASSERT_NE(chord, nullptr);
  // Inactive at the default model.
  EXPECT_FALSE(chord->IsActive());
  // Model 4 wakes the chord dropdown.
  Choose(model, 4);
  EXPECT_EQ(model->ValueText(), "Symp Quant");
  EXPECT_TRUE(chord->IsActive());
  Choose(model, 11);
  EXPECT_EQ(model->ValueText(), "StrSyn Reverb 2");
}

TEST_F(PagesTest, PresetAppliedElsewhereReachesThePagesAtTheNextIdle) {
  constexpr int kPreset = 5;
  // The preset does not reach the controls before the OnIdle that follows.
  plugin->ApplyFactoryPreset(kPreset);
  plugin->OnIdle();
  const auto& values = kTolvaneFactoryPresets[kPreset].values;
  // The preset's model value, used as an index into kModelTable.
  const int model = static_cast<int>(values[kParamModel]);
  EXPECT_EQ(dynamic_cast<OLEDDisplay*>(G().GetControlWithTag(kTagModelReadout))->ValueText(), kModelTable[model].name);
  for (const int paramIdx : {kParamFrequency, kParamStructure, kParamBrightness, kParamReverbMix, kParamDelayTimeL}) {
    SCOPED_TRACE(paramIdx);
    G().ForControlWithParam(paramIdx, [&](Control& control) {
      EXPECT_DOUBLE_EQ(control.GetValue(), plugin->GetParam(paramIdx)->GetNormalized());
    });
  }
  const int exciter = static_cast<int>(values[kParamExciterMode]);
  // The hardness knob's label follows the preset's exciter mode.
  EXPECT_EQ(dynamic_cast<MiniKnob*>(G().GetControlWithTag(kTagHardnessKnob))->GetLabel(),
            ExciterHardnessCaption(exciter));
}

TEST_F(PagesTest, ReferenceImagesOfThePagesAfterAFactoryPreset) {
  plugin->ApplyFactoryPreset(5);
  plugin->OnIdle();
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_main_preset"));
  SwitchTo(kViewFX);
  driver->RenderAll();
  EXPECT_TRUE(MatchesReference(*driver, "editor_fx_preset"));
}

TEST_F(PagesTest, DelaySyncShowsTheDelayTimesAsTempoDivisions) {
  SwitchTo(kViewFX);
  OLEDDisplay* timeL = Of<OLEDDisplay>(kParamDelayTimeL);
  EXPECT_EQ(timeL->ValueText(), "375 ms");
  PillToggle* sync = Of<PillToggle>(kParamDelaySync);
  driver->Click(sync->GetRECT().R - 5, sync->GetRECT().MH());
  // Synced, the read-out shows a division with '/' and no "ms"; unsynced, the millisecond text
  // comes back.
  EXPECT_EQ(timeL->ValueText().find("ms"), std::string::npos);
  EXPECT_NE(timeL->ValueText().find('/'), std::string::npos);
  driver->Click(sync->GetRECT().L + 5, sync->GetRECT().MH());
  EXPECT_EQ(timeL->ValueText(), "375 ms");
}

// Lays out only the MAIN page on a graphics of its own, without the editor fixture.
TEST(MainPageLayout, ModelOutOfRangeShowsUnknownUntilTheModelIsSent) {
  TemporaryHome home;
  auto plugin = MakePlugin();
  // 12 is past the models the read-out can name, so it shows "Unknown".
  plugin->mCurrentModel = 12;
  std::unique_ptr<frame::gfx::Graphics> g(frame::gfx::MakeGraphics(*plugin, 900, 640));
  EditorViews views;
  PageLayout layout{*plugin, *g, views, 80.0f};
  LayoutMainPage(layout);
  auto* model = dynamic_cast<OLEDDisplay*>(g->GetControlWithTag(kTagModelReadout));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->ValueText(), "Unknown");
  // One entry per row of kMainPage: 34; the FX list stays empty.
  EXPECT_EQ(static_cast<int>(views.List(kViewMain).size()), 34);
  EXPECT_TRUE(views.List(kViewFX).empty());
}

// 35 = panel + 14 delay controls + 4 pills + the mode switch + 14 reverb controls + freeze.
TEST(FXPageLayout, ThirtyFiveControlsAllHiddenInTheEffectsList) {
  TemporaryHome home;
  auto plugin = MakePlugin();
  std::unique_ptr<frame::gfx::Graphics> g(frame::gfx::MakeGraphics(*plugin, 900, 640));
  EditorViews views;
  PageLayout layout{*plugin, *g, views, 80.0f};
  LayoutFXPage(layout);
  ASSERT_EQ(static_cast<int>(views.List(kViewFX).size()), 35);
  for (int i = 0; i < 35; ++i) {
    // On an empty graphics the list entries are the control indices 0 to 34 in order.
    EXPECT_EQ(views.List(kViewFX)[static_cast<size_t>(i)], i);
    // Every control is created hidden until its page is shown.
    EXPECT_TRUE(g->GetControl(i)->IsHidden());
  }
}

}  // namespace
}  // namespace tolvane::editor_test

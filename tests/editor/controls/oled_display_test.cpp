/*
 * Tests the OLED-style read-out bound to real plug-in parameters through ParamControlFixture. It
 * covers the text shown, when the compact form is used, and how an enumerated read-out offers a
 * menu, wheel stepping and a hover glyph while a continuous one ignores all input. Each test adds
 * one read-out with Add, sets values as a preset would, then checks the text, sampled pixels or
 * the parameter's plain value.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/oled_display.h"
#include "frame/gfx/popup_menu.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/controls/param_control_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

// The 20-pixel height is within the 24-pixel limit tested below, so with no title this read-out is
// always compact.
const Rect kReadout(100, 100, 170, 120);  // 70 x 20: compact

class OLEDDisplayTest : public ParamControlFixture {
 protected:
  // The defaults give an untitled read-out in kReadout at text size 11; Attach pushes the
  // parameter's current value into it.
  OLEDDisplay* Add(int paramIdx, const char* suffix = "", const Rect& r = kReadout, const char* title = nullptr,
                   float textSize = 11.0f) {
    return Attach(new OLEDDisplay(r, title, textSize, paramIdx, suffix));
  }
  // The ticked items of the open menu.
  std::vector<int> TickedItems() const {
    std::vector<int> ticked;
    const auto* request = graphics->GetPendingPopupMenu();
    if (!request) return ticked;
    for (int i = 0; i < request->mMenu->NItems(); ++i)
      if (request->mMenu->GetItem(i)->GetChecked()) ticked.push_back(i);
    return ticked;
  }
};

// The suffix is appended to the parameter's display text (35.0 plus "%" gives "35.0%"), a
// parameter's own unit is already in its display text ("375 ms" with an empty suffix), and a
// non-empty fixed text replaces everything.
TEST_F(OLEDDisplayTest, ValueTextIsTheDisplayTextAndSuffixOrTheFixedText) {
  struct Case {
    int paramIdx;
    double value;
    const char* suffix;
    const char* fixed;
    const char* text;
  };
  const Case cases[] = {
      {kParamDelayFeedback, 35.0, "%", "", "35.0%"},      {kParamReverbPreDelay, 20, " ms", "", "20 ms"},
      {kParamDelayMode, 1, "", "", "PingPong"},           {kParamReverbSize, 0.4, "", "", "0.400"},
      {kParamModel, 3, "", "Sympathetic", "Sympathetic"}, {kParamDelayTimeL, 375, "", "", "375 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramIdx);
    OLEDDisplay* readout = Add(c.paramIdx, c.suffix);
    // The value is set after the read-out is attached, so the text comes from the pushed value
    // rather than the value at attach time.
    SetParam(c.paramIdx, c.value);
    readout->SetFixedText(c.fixed);
    EXPECT_EQ(readout->ValueText(), c.text);
  }
  // With no parameter the text stays empty even though a suffix is given.
  EXPECT_EQ(Add(frame::gfx::kNoParameter, "%")->ValueText(), "");
}

TEST_F(OLEDDisplayTest, CompactFormUpTo24PixelsWithoutCaption) {
  struct Case {
    float height;
    const char* title;
    bool compact;
  };
  // The boundary is inclusive: 24 is still compact, 25 is not, and a title forces the full form
  // even at 20.
  const Case cases[] = {{20, nullptr, true}, {24, nullptr, true}, {25, nullptr, false}, {20, "T:", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    graphics->RemoveAllControls();
    graphics->AttachPanelBackground(Theme::kBackground);
    OLEDDisplay* readout = Add(kParamReverbSize, "", {100, 100, 170, 100 + c.height}, c.title);
    EXPECT_EQ(readout->IsCompact(), c.compact);
    // The corner pixel one in from each edge: inside the box with radius 4, outside with radius 8.
    EXPECT_EQ(NearColor(Pixel(101.5f, 101.5f), Theme::kBackground, 12), !c.compact);
  }
}

TEST_F(OLEDDisplayTest, EnumeratedReadOutShowsAGlyphThatLightsOnHover) {
  Add(kParamDelayMode);
  // The glyph sits 9 pixels in from the right edge; its sampled point is 4.5 pixels above the
  // vertical middle.
  const float cx = kReadout.R - 9, cy = kReadout.MH();
  EXPECT_TRUE(NearColor(Pixel(cx, cy - 4.5f), Theme::kOLEDSubText, 40));
  // The pointer is at the far left of the read-out, away from the glyph, so hover anywhere in the
  // box lights it.
  driver->MouseMove(kReadout.L + 5, cy);
  EXPECT_TRUE(NearColor(Pixel(cx, cy - 4.5f), Theme::kOLEDText, 40));
  driver->MouseMove(500, 500);
  EXPECT_TRUE(NearColor(Pixel(cx, cy - 4.5f), Theme::kOLEDSubText, 40));
}

TEST_F(OLEDDisplayTest, MenuListsTheDisplayTextsWithTheCurrentOneTicked) {
  Add(kParamDelayMode);
  driver->Click(kReadout.L + 5, kReadout.MH());
  ASSERT_TRUE(driver->IsPopupMenuOpen());
  const auto* menu = graphics->GetPendingPopupMenu()->mMenu;
  // There are four delay modes; the parameter starts at 1, so item 1 ("PingPong" in the text test)
  // is the ticked one.
  ASSERT_EQ(menu->NItems(), 4);
  EXPECT_EQ(menu->GetItem(0)->GetText(), "Dual");
  EXPECT_EQ(menu->GetItem(3)->GetText(), "Cascade");
  EXPECT_EQ(TickedItems(), std::vector<int>{1});
  driver->DismissPopupMenu();

  // A preset changes the value while the menu is closed: the next opening ticks the new value.
  SetParam(kParamDelayMode, 3);
  driver->Click(kReadout.L + 5, kReadout.MH());
  EXPECT_EQ(TickedItems(), std::vector<int>{3});
}

TEST_F(OLEDDisplayTest, MenuChoiceSetsTheParameterAndDismissalChangesNothing) {
  Add(kParamDelayMode);
  driver->Click(kReadout.L + 5, kReadout.MH());
  ASSERT_TRUE(driver->ChoosePopupMenuItem({2}));
  EXPECT_EQ(Value(kParamDelayMode), 2);
  // A second opening followed by a dismissal must leave the chosen 2 in place.
  driver->Click(kReadout.L + 5, kReadout.MH());
  driver->DismissPopupMenu();
  EXPECT_EQ(Value(kParamDelayMode), 2);
}

TEST_F(OLEDDisplayTest, WheelStepsOneEntryAndWrapsRound) {
  struct Case {
    double start;
    float notches;
    double expected;
  };
  // Each wheel event moves exactly one entry in the sign's direction, whatever its size: 5 notches
  // from 1 gives 2, and -0.1 from 1 gives 0. The ends wrap, so 3 + 1 gives 0 and 0 - 1 gives 3.
  const Case cases[] = {{1, 1, 2}, {1, -1, 0}, {3, 1, 0}, {0, -1, 3}, {1, 5, 2}, {1, -0.1f, 0}};
  Add(kParamDelayMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " by " << c.notches);
    SetParam(kParamDelayMode, c.start);
    driver->Wheel(kReadout.L + 5, kReadout.MH(), c.notches);
    EXPECT_EQ(Value(kParamDelayMode), c.expected);
  }
}

TEST_F(OLEDDisplayTest, ReadOutOfAContinuousParameterIgnoresPressWheelAndHover) {
  OLEDDisplay* readout = Add(kParamReverbSize);
  // In the glyph's place there is only the OLED background, so a continuous read-out draws no
  // glyph.
  const Color glyphArea = Pixel(kReadout.R - 9, kReadout.MH() - 4.5f);
  EXPECT_TRUE(NearColor(glyphArea, Theme::kOLEDBg, 12));
  driver->MouseMove(kReadout.L + 5, kReadout.MH());
  EXPECT_FALSE(readout->IsHovered());
  driver->Click(kReadout.L + 5, kReadout.MH());
  EXPECT_FALSE(driver->IsPopupMenuOpen());
  driver->Wheel(kReadout.L + 5, kReadout.MH(), 1);
  // The value is still the 0.4 it started at after the press and the wheel.
  EXPECT_DOUBLE_EQ(Value(kParamReverbSize), 0.4);
}

TEST_F(OLEDDisplayTest, FixedTextWinsAndAModelChoiceLeavesItToItsOwner) {
  // A wide, titled read-out at text size 14, so the press at (100, 120) lands inside it.
  OLEDDisplay* model = Add(kParamModel, "", {26, 92, 274.64f, 134}, "MODEL:", 14.0f);
  model->SetFixedText("Modal");
  driver->Click(100, 120);
  // The chosen model index is written, but the fixed text still wins, so the shown name stays
  // "Modal" until its owner sets it.
  ASSERT_TRUE(driver->ChoosePopupMenuItem({5}));
  EXPECT_EQ(Value(kParamModel), 5);
  EXPECT_EQ(model->ValueText(), "Modal");
}

TEST_F(OLEDDisplayTest, WidePingPongFitsTheCompactBox) {
  Add(kParamDelayMode);
  SetParam(kParamDelayMode, 1);
  // The text box of a compact 70 x 20 read-out: inset 3 + 1 on each side.
  const Rect text(kReadout.L + 4, kReadout.T + 4, kReadout.R - 4, kReadout.B - 4);
  driver->RenderAll();
  int ink = 0;
  // The right 14 pixels are left out of the count so that the glyph's ink is not taken for text.
  for (float y = text.T; y < text.B; ++y)
    for (float x = text.L; x < text.R - 14; ++x)
      ink += NearColor(driver->GetPixel(x + 0.5f, y + 0.5f), Theme::kOLEDBg, 20) ? 0 : 1;
  EXPECT_GT(ink, 20);
  // The column at L + 3.5 lies in the inset left of the text box; if it stays the OLED background
  // on every row, the wide text was not drawn past its box on the left.
  for (float y = text.T; y < text.B; ++y)
    EXPECT_TRUE(NearColor(Pixel(kReadout.L + 3.5f, y + 0.5f), Theme::kOLEDBg, 20)) << "cut at the left, y " << y;
}

TEST_F(OLEDDisplayTest, DisabledReadOutDrawsDimmed) {
  OLEDDisplay* readout = Add(kParamReverbSize);
  readout->SetDisabled(true);
  // A disabled read-out draws its background at 40% opacity over the panel background, sampled 2.5
  // pixels below the top edge.
  EXPECT_TRUE(NearColor(Pixel(kReadout.L + 6, kReadout.T + 2.5f),
                        Over(Theme::kOLEDBg.WithOpacity(0.4f), Theme::kBackground), 3));
}

}  // namespace
}  // namespace tolvane::editor_test

// Pixel probes of the opened editor's pages: the fieldset borders behind their labels, the compact
// read-outs beside their selector glyph, captions shrunk to fit on their neighbours' baseline, and
// pill labels whole at their own size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/controls/fieldset_legend.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/controls/pill_toggle.h"
#include "editor/controls/segmented_switch.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"
#include "plugin/tolvane_param_ids.h"
#include "tests/editor/editor_fixture.h"

namespace tolvane::editor_test {
namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

constexpr float kTabY = 20.0f;
constexpr float kFXTabX = 734.0f;

// A pixel that stands out from the background by more than a threshold in some component.
bool IsInk(const Color& c, const Color& background, int threshold = 30) {
  return std::abs(c.R - background.R) > threshold || std::abs(c.G - background.G) > threshold ||
         std::abs(c.B - background.B) > threshold;
}

// The extent of the ink in r, in whole pixels: [left, right) x [top, bottom); empty without ink.
struct Ink {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool Empty() const { return right <= left; }
  float Centre() const { return 0.5f * static_cast<float>(left + right); }
};

class PageDrawingTest : public EditorFixture {
 protected:
  Ink InkIn(const Rect& r, const Color& background, int threshold = 30) {
    Ink ink{1 << 20, -1, 1 << 20, -1};
    for (int y = static_cast<int>(std::floor(r.T)); y < static_cast<int>(std::ceil(r.B)); ++y)
      for (int x = static_cast<int>(std::floor(r.L)); x < static_cast<int>(std::ceil(r.R)); ++x) {
        if (!IsInk(driver->GetSurfacePixel(x, y), background, threshold)) continue;
        ink = {std::min(ink.left, x), std::max(ink.right, x + 1), std::min(ink.top, y), std::max(ink.bottom, y + 1)};
      }
    return ink.right < 0 ? Ink{} : ink;
  }
  template <typename T>
  T* Of(int paramIdx) {
    for (T* c : ControlsOf<T>())
      if (c->GetParamIdx() == paramIdx) return c;
    return nullptr;
  }
  void ShowFX() {
    driver->Click(kFXTabX, kTabY);
    driver->Render();
  }
};

TEST_F(PageDrawingTest, FieldsetBordersStopShortOfTheirLabels) {
  const auto legends = ControlsOf<FieldsetLegend>();
  ASSERT_EQ(legends.size(), 4u);
  for (FieldsetLegend* legend : legends) {
    SCOPED_TRACE(legend->GetStr());
    // The text starts 4 pixels inside the label, which sits 8 pixels above its fieldset's top.
    const Rect& r = legend->GetRECT();
    const float textLeft = r.L + FieldsetLegend::kGapBefore;
    const float textRight = textLeft + G().MeasureTextWidth(legend->GetText(), legend->GetStr().c_str());
    const float borderY = r.T + 8.0f;
    // The pixel row holding the outer half of the border line.
    const float row = std::floor(borderY - 0.4f) + 0.5f;
    const Color border = Pixel(r.R + 10.0f, row);
    ASSERT_TRUE(IsInk(border, Theme::kBackground, 20));
    const auto onBorder = [&](float x) { return !IsInk(Pixel(x, row), border, 12); };
    const auto isBackground = [&](float x) { return NearColor(Pixel(x, row), Theme::kBackground, 4); };
    // The line runs up to a small gap before the text and on again after a small gap beyond it.
    for (const float x : {textLeft - 9.5f, textLeft - 6.5f, textRight + 9.5f, textRight + 20.5f})
      EXPECT_TRUE(onBorder(x)) << x;
    for (const float x : {textLeft - 3.5f, textLeft - 1.5f, textRight + 1.5f, textRight + 6.5f})
      EXPECT_TRUE(isBackground(x)) << x;
  }
}

TEST_F(PageDrawingTest, CompactReadOutsCentreTheirTextLeftOfTheGlyphWithoutTouchingIt) {
  ShowFX();
  int probed = 0;
  for (OLEDDisplay* readout : ControlsOf<OLEDDisplay>()) {
    const frame::Param* param = plugin->GetParam(readout->GetParamIdx());
    if (readout->IsHidden() || !readout->IsCompact() || !param || param->NDisplayTexts() < 2) continue;
    const Rect r = readout->GetRECT();
    const float glyphLeft = r.R - 12.0f;  // the glyph's triangles are 6 pixels wide around R - 9
    const Rect textArea(r.L + 1.0f, r.T + 2.0f, glyphLeft, r.B - 2.0f);
    for (int entry = 0; entry < param->NDisplayTexts(); ++entry) {
      driver->Wheel(r.MW(), r.MH(), 1.0f);
      driver->Render();
      SCOPED_TRACE(readout->ValueText());
      ++probed;
      const Ink ink = InkIn(textArea, Theme::kOLEDBg, 60);
      ASSERT_FALSE(ink.Empty());
      EXPECT_LE(static_cast<float>(ink.right), glyphLeft - 1.0f);  // at least a pixel clear of the glyph
      // Centred between the text inset (4 pixels from the left edge) and the glyph.
      EXPECT_NEAR(ink.Centre(), 0.5f * (r.L + 4.0f + glyphLeft), 2.0f);
    }
  }
  EXPECT_GE(probed, 3);  // the delay's routing modes at least
}

TEST_F(PageDrawingTest, CaptionsShrunkToFitKeepTheBaselineOfTheirNeighbours) {
  // Knob captions on the MAIN page: "STRUCTURE ENV" and "STEREO WIDTH" are shrunk, "LEVEL" is not.
  const auto captionInk = [&](int paramIdx) {
    const Rect r = Of<MiniKnob>(paramIdx)->GetRECT();
    return InkIn({r.L, r.B - 32.0f, r.R, r.B - 18.0f}, Theme::kFieldsetFill);
  };
  const Ink level = captionInk(kParamLevel);
  for (const int shrunk : {kParamStructureEnvelope, kParamStereoWidth}) {
    SCOPED_TRACE(shrunk);
    const Ink ink = captionInk(shrunk);
    EXPECT_LT(ink.bottom - ink.top, level.bottom - level.top);  // smaller capitals
    EXPECT_EQ(ink.bottom, level.bottom);
  }
}

// Every pill label is drawn at the pills' one text size, whole, inside its half with room on both
// sides: "Freeze" (six letters) as large as "Free" (four) on the delay's link pill above it.
TEST_F(PageDrawingTest, PillLabelsKeepTheirSizeAndStayInsideTheirHalves) {
  ShowFX();
  // The reverb's freeze switch, enabled in "Stormy".
  SegmentedSwitch* modes = Of<SegmentedSwitch>(kParamReverbMode);
  driver->Click(modes->GetRECT().R - 5.0f, modes->GetRECT().MH());
  driver->Render();
  ASSERT_FALSE(Of<PillToggle>(kParamReverbFreeze)->IsDisabled());
  struct Label {
    Ink ink;
    Rect half;
  };
  // The ink of a pill's label in its left or right half, against the half's own fill; the rows
  // searched leave out the rounded corners, the columns the divider.
  const auto label = [&](int paramIdx, bool right) {
    const Rect pill = Of<PillToggle>(paramIdx)->GetRECT();
    const Rect half = right ? Rect(pill.MW(), pill.T, pill.R, pill.B) : Rect(pill.L, pill.T, pill.MW(), pill.B);
    const Rect inner(half.L + 2.0f, half.T + 5.0f, half.R - 2.0f, half.B - 5.0f);
    return Label{InkIn(inner, Pixel(half.MW(), half.T + 5.0f)), half};
  };
  const Label free = label(kParamDelayLinkLR, false);
  const Label freeze = label(kParamReverbFreeze, true);
  const Label off = label(kParamReverbFreeze, false);
  for (const Label* l : {&free, &freeze, &off}) {
    ASSERT_FALSE(l->ink.Empty());
    // Clear of the pill's end and of the divider by 3 pixels at least.
    EXPECT_GE(static_cast<float>(l->ink.left), l->half.L + 3.0f);
    EXPECT_LE(static_cast<float>(l->ink.right), l->half.R - 3.0f);
    EXPECT_NEAR(l->ink.Centre(), l->half.MW(), 1.5f);
  }
  // Same capitals, on the same baseline relative to the pill; two more letters at the same advance.
  EXPECT_EQ(freeze.ink.bottom - freeze.ink.top, free.ink.bottom - free.ink.top);
  EXPECT_EQ(freeze.ink.bottom - freeze.half.T, free.ink.bottom - free.half.T);
  const float advance = G().MeasureTextWidth(frame::gfx::Text(14.0f, Theme::kTextLight, frame::gfx::kMonoFont), "e");
  EXPECT_NEAR((freeze.ink.right - freeze.ink.left) - (free.ink.right - free.ink.left), 2.0f * advance, 1.5f);
  EXPECT_EQ(off.ink.bottom - off.half.T, free.ink.bottom - free.half.T);
}

}  // namespace
}  // namespace tolvane::editor_test

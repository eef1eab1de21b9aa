// The MAIN page: exciter and input, resonator, and global settings in three columns over the
// frames that PanelSegments draws. Every rectangle follows from the page geometry below.

#include "editor/controls/chord_dropdown.h"
#include "editor/controls/exciter_mode_dropdown.h"
#include "editor/controls/fieldset_legend.h"
#include "editor/controls/macro_knob.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/controls/voice_selector.h"
#include "editor/editor_tags.h"
#include "editor/page_layouts.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/text_control.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_plugin.h"

namespace {

using frame::gfx::EAlign;
using frame::gfx::Rect;
using frame::gfx::Text;

// Text styles for the page's captions; only the fieldset labels set an alignment, the others pass
// none.
const Text kColumnTitle(16.0f, Theme::kTextPrimary, frame::gfx::kSansFont);
const Text kFieldsetLabel(11.0f, Theme::kTextDim, frame::gfx::kMonoFont, EAlign::Near);
const Text kSmallCaption(11.0f, Theme::kTextDim, frame::gfx::kMonoFont);
const Text kKnobTitle(12.0f, Theme::kTextDim, frame::gfx::kMonoFont);

// One column of the page: its edges, its inner edges and its two fieldsets.
struct Column {
  // Outer edges in pixels; fieldset contents go against the inner edges 12 pixels inside, titles
  // and legends against the outer ones.
  float left, right;
  float InnerLeft() const { return left + 12.0f; }
  float InnerRight() const { return right - 12.0f; }
  float InnerWidth() const { return InnerRight() - InnerLeft(); }
};

// The page geometry of Part "MAIN page layout" for a design of width w and page bottom h - K.
struct MainPageGeometry {
  static constexpr float kMargin = 14.0f;
  static constexpr float kColumnGap = 10.0f;
  // Column titles fill 48–70, leaving 4 pixels above the fieldsets' shared top at 74.
  static constexpr float kTitleTop = 48.0f;
  static constexpr float kTitleBottom = 70.0f;
  static constexpr float kFieldsetTop = 74.0f;
  static constexpr float kFieldsetGap = 8.0f;
  // The upper fieldset takes 55 percent of the span from its top to the lower fieldset's bottom,
  // gap included.
  static constexpr float kUpperShare = 0.55f;
  static constexpr float kCellGap = 4.0f;

  Column columns[3];
  // Fixed at the constant; the constructor sets only the other three edges.
  float upperTop = kFieldsetTop;
  float upperBottom;
  float lowerTop;
  float lowerBottom;

  MainPageGeometry(float width, float pageBottom) {
    // 48 is two 14-pixel margins plus two 10-pixel gaps, so the last column ends 14 pixels short
    // of the right edge.
    const float available = width - 48.0f;  // less the margins and the two gaps
    // Shares of 32, 36 and 32 percent sum to the whole: at width 1000, available is 952 and the
    // columns span 14–318.64, 328.64–671.36 and 681.36–986.
    const float widths[3] = {0.32f * available, 0.36f * available, 0.32f * available};
    float left = kMargin;
    for (int i = 0; i < 3; ++i) {
      columns[i] = {left, left + widths[i]};
      left += widths[i] + kColumnGap;
    }
    // For a page bottom of 600: lower bottom 592, upper bottom 74 + 0.55 × 518 = 358.9, lower top
    // 366.9.
    lowerBottom = pageBottom - kFieldsetGap;
    upperBottom = upperTop + kUpperShare * (lowerBottom - upperTop);
    lowerTop = upperBottom + kFieldsetGap;
  }
};

// A row of three equal cells over an inner width, 4-pixel gaps between them.
Rect CellOfThree(const Column& column, int cell, float top, float bottom) {
  // Column 1 at width 1000 has inner width 280.64, giving cells 90.88 wide at 0, 94.88 and 189.76
  // from the inner left, the last ending on the inner right.
  const float w = (column.InnerWidth() - 2.0f * MainPageGeometry::kCellGap) / 3.0f;
  const float left = column.InnerLeft() + static_cast<float>(cell) * (w + MainPageGeometry::kCellGap);
  return {left, top, left + w, bottom};
}

// A fieldset's label on its top edge, which stops short of it.
void AttachFieldsetLabel(PageLayout& layout, const Column& column, float fieldsetTop, float width, const char* str) {
  // The box straddles the fieldset's top edge, 8 above and 6 below; width counts from the column's
  // outer left, so the text gets width − 18.
  const Rect text(column.left + 18.0f, fieldsetTop - 8.0f, column.left + width, fieldsetTop + 6.0f);
  layout.Attach(kViewMain, new FieldsetLegend(text, str, kFieldsetLabel, fieldsetTop));
}

void AttachText(PageLayout& layout, const Rect& r, const char* str, const Text& style) {
  layout.Attach(kViewMain, new frame::gfx::TextControl(r, str, style));
}

// Columns 2 and 3, upper fieldset: a knob title, a square knob and its read-out in each half.
void AttachKnobHalf(PageLayout& layout, const Column& column, int half, const char* title, int paramIdx,
                    const frame::gfx::Color& color, const char* suffix) {
  // Each half gets a title at 88–102, 14 below the fieldset top, then a square knob inset 8 pixels
  // from each side of the half.
  const float halfWidth = 0.5f * column.InnerWidth();
  const float left = column.InnerLeft() + static_cast<float>(half) * halfWidth;
  const float right = left + halfWidth;
  AttachText(layout, {left, 88.0f, right, 102.0f}, title, kKnobTitle);
  const float side = halfWidth - 16.0f;
  const Rect knob(left + 8.0f, 106.0f, left + 8.0f + side, 106.0f + side);
  layout.Attach(kViewMain, new MacroKnob(knob, paramIdx, color, "", false, false));
  // At width 1000 the centre column's half is 159.36: knob side 143.36 from 106 to 249.36, and a
  // 111.55-wide read-out 4–24 below it, centred in the half.
  const float readoutWidth = 0.7f * halfWidth;
  const float centre = left + 0.5f * halfWidth;
  const Rect readout(centre - 0.5f * readoutWidth, knob.B + 4.0f, centre + 0.5f * readoutWidth, knob.B + 24.0f);
  layout.Attach(kViewMain, new OLEDDisplay(readout, nullptr, 12.0f, paramIdx, suffix));
}

// Indices outside the model table give "Unknown" instead of reading past it.
const char* ModelName(int model) { return model >= 0 && model < kNumModels ? kModelTable[model].name : "Unknown"; }

}  // namespace

void LayoutMainPage(PageLayout& layout) {
  const frame::gfx::Graphics& g = layout.graphics;
  // The page bottom is the window height less the keyboard strip, so the fieldsets shrink with the
  // strip.
  const MainPageGeometry geo(static_cast<float>(g.Width()), static_cast<float>(g.Height()) - layout.keyboardHeight);
  const Column& exciter = geo.columns[0];
  const Column& core = geo.columns[1];
  const Column& global = geo.columns[2];

  const char* titles[3] = {"EXCITER & INPUT", "RESONATOR CORE", "GLOBAL & FX"};
  for (int i = 0; i < 3; ++i)
    AttachText(layout, {geo.columns[i].left, geo.kTitleTop, geo.columns[i].right, geo.kTitleBottom}, titles[i],
               kColumnTitle);
  // Label widths are sized per string; only columns 1 and 2 get fieldset labels here.
  AttachFieldsetLabel(layout, exciter, geo.upperTop, 180.0f, "INPUT & ENGINE");
  AttachFieldsetLabel(layout, exciter, geo.lowerTop, 220.0f, "PERFORMANCE & EXCITER");
  AttachFieldsetLabel(layout, core, geo.upperTop, 160.0f, "SOUND CORE");
  AttachFieldsetLabel(layout, core, geo.lowerTop, 180.0f, "TIMBRE CONTROL");

  // Column 1, upper fieldset: the model read-out, then voices and chord side by side.
  const float top = geo.upperTop;
  auto* model = new OLEDDisplay({exciter.InnerLeft(), top + 18.0f, exciter.InnerRight(), top + 60.0f}, "MODEL:", 14.0f,
                                kParamModel, nullptr);
  // The model name is read once, at layout; the tag on the next attach lets other code look this
  // read-out up.
  model->SetFixedText(ModelName(layout.plugin.mCurrentModel.load()));
  model->SetSubText("");
  layout.Attach(kViewMain, model, kTagModelReadout);
  // Voices take 52 percent of the inner width, chord the rest after a 4-pixel gap; at width 1000
  // the split lies 145.93 from the inner left.
  const float split = exciter.InnerLeft() + 0.52f * exciter.InnerWidth();
  AttachText(layout, {exciter.InnerLeft(), top + 68.0f, split, top + 80.0f}, "VOICES", kSmallCaption);
  AttachText(layout, {split + 4.0f, top + 68.0f, exciter.InnerRight(), top + 80.0f}, "CHORD", kSmallCaption);
  // The box is 46 tall and about 48.6 per third at width 1000, both above the selector's 44-pixel
  // cap.
  layout.Attach(kViewMain, new VoiceSelector({exciter.InnerLeft(), top + 84.0f, split, top + 130.0f}, kParamPolyphony));
  layout.Attach(kViewMain,
                new ChordDropdown({split + 4.0f, top + 92.0f, exciter.InnerRight(), top + 128.0f}, kParamChord),
                kTagChordDropdown);

  // Column 1, lower fieldset: the exciter mode over three small knobs.
  const Rect modeBox(exciter.InnerLeft(), geo.lowerTop + 12.0f, exciter.InnerRight(), geo.lowerTop + 40.0f);
  layout.Attach(kViewMain, new ExciterModeDropdown(modeBox, kParamExciterMode), kTagExciterModeDropdown);
  // Knobs fill from 4 below the mode box to 14 above the fieldset bottom; with lower top 366.9 and
  // bottom 592 that is 410.9–578.
  const float knobsTop = modeBox.B + 4.0f;
  const float knobsBottom = geo.lowerBottom - 14.0f;
  const frame::gfx::Color& accent = Theme::kAccentPrimary;
  layout.Attach(kViewMain,
                new MiniKnob(CellOfThree(exciter, 0, knobsTop, knobsBottom), kParamFM, accent, "FM", true, true));
  layout.Attach(kViewMain,
                new MiniKnob(CellOfThree(exciter, 1, knobsTop, knobsBottom), kParamImpactHardness, accent, "Hardness",
                             true, true),
                kTagHardnessKnob);
  layout.Attach(
      kViewMain,
      new MiniKnob(CellOfThree(exciter, 2, knobsTop, knobsBottom), kParamFriction, accent, "Friction", true, true),
      kTagFrictionKnob);

  // Column 2: frequency and structure above, the three timbre knobs below.
  AttachKnobHalf(layout, core, 0, "FREQUENCY", kParamFrequency, accent, nullptr);
  AttachKnobHalf(layout, core, 1, "STRUCTURE", kParamStructure, accent, nullptr);
  // One row band shared by columns 2 and 3, so their lower knobs line up.
  const float rowTop = geo.lowerTop + 14.0f;
  const float rowBottom = geo.lowerBottom - 8.0f;
  const int timbre[3] = {kParamBrightness, kParamDamping, kParamPosition};
  const char* timbreLabels[3] = {"BRIGHTNESS", "DAMPING", "POSITION"};
  for (int i = 0; i < 3; ++i)
    layout.Attach(kViewMain, new MacroKnob(CellOfThree(core, i, rowTop, rowBottom), timbre[i], accent, timbreLabels[i],
                                           true, true));

  // Column 3: the two effect mixes above, three global knobs below.
  AttachKnobHalf(layout, global, 0, "DELAY MIX", kParamDelayMix, Theme::kAccentSecondary, "%");
  AttachKnobHalf(layout, global, 1, "REVERB MIX", kParamReverbMix, Theme::kAccentSecondary, "%");
  const int globals[3] = {kParamStructureEnvelope, kParamLevel, kParamStereoWidth};
  const char* globalLabels[3] = {"Structure Env", "Level", "Stereo Width"};
  for (int i = 0; i < 3; ++i)
    layout.Attach(kViewMain, new MiniKnob(CellOfThree(global, i, rowTop, rowBottom), globals[i], accent,
                                          globalLabels[i], true, true));
}

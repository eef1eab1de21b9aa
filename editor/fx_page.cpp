// The FX page: the delay section from the panel's top, the reverb section from its vertical
// middle, each a row of seven small knobs with read-outs, and their switches.

#include "editor/controls/fx_panel.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/controls/pill_toggle.h"
#include "editor/controls/segmented_switch.h"
#include "editor/page_layouts.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "plugin/tolvane_param_ids.h"
#include "plugin/tolvane_plugin.h"

namespace {

using frame::gfx::Rect;

struct FXKnob {
  int paramIdx;
  const char* label;
  const char* suffix;
};

constexpr int kKnobsPerRow = 7;
constexpr FXKnob kDelayKnobs[kKnobsPerRow] = {
    {kParamDelayTimeL, "TIME L", ""}, {kParamDelayTimeR, "TIME R", ""},         {kParamDelayFeedback, "FEEDBACK", "%"},
    {kParamDelayTone, "TONE", ""},    {kParamDelaySaturation, "SATURATE", "%"}, {kParamDelayMode, "MODE", ""},
    {kParamDelayMix, "MIX", "%"},
};
constexpr FXKnob kReverbKnobs[kKnobsPerRow] = {
    {kParamReverbSize, "SIZE", ""}, {kParamReverbDamping, "DAMPING", ""}, {kParamReverbPreDelay, "PRE-DLY", " ms"},
    {kParamReverbTone, "TONE", ""}, {kParamReverbWidth, "WIDTH", ""},     {kParamReverbShimmer, "SHIMMER", ""},
    {kParamReverbMix, "MIX", "%"},
};

constexpr float kKnobWidth = 90.0f;
constexpr float kKnobHeight = 100.0f;
constexpr float kReadoutInset = 10.0f;  // from each side of the knob
constexpr float kReadoutGap = 2.0f;     // below the knob
constexpr float kReadoutHeight = 20.0f;
constexpr float kReadoutTextSize = 11.0f;
constexpr float kPillWidth = 80.0f;
constexpr float kPillHeight = 28.0f;
constexpr float kPillPitch = 92.0f;
// "Freeze" at the pills' 14 points is 50.4 pixels wide, more than the 40 of an 80-pixel pill's
// half: this pill is 120 wide, so that each half holds its label whole with room on both sides.
// It reaches from the first knob column's left edge to where the second column begins.
constexpr float kFreezePillWidth = 120.0f;
constexpr float kReverbSwitchHalfWidth = 110.0f;

// Seven knob columns spread over the panel with eight equal gaps.
struct KnobColumns {
  float left[kKnobsPerRow];

  explicit KnobColumns(const Rect& panel) {
    const float gap = (panel.W() - kKnobsPerRow * kKnobWidth) / (kKnobsPerRow + 1);
    for (int i = 0; i < kKnobsPerRow; ++i) left[i] = panel.L + gap + static_cast<float>(i) * (kKnobWidth + gap);
  }
};

void AttachKnobRow(PageLayout& layout, const KnobColumns& columns, const FXKnob (&knobs)[kKnobsPerRow], float top,
                   const frame::gfx::Color& color) {
  for (int i = 0; i < kKnobsPerRow; ++i) {
    const float left = columns.left[i];
    const Rect knob(left, top, left + kKnobWidth, top + kKnobHeight);
    layout.Attach(kViewFX, new MiniKnob(knob, knobs[i].paramIdx, color, knobs[i].label, true, false));
    const Rect readout(left + kReadoutInset, knob.B + kReadoutGap, knob.R - kReadoutInset,
                       knob.B + kReadoutGap + kReadoutHeight);
    layout.Attach(kViewFX, new OLEDDisplay(readout, nullptr, kReadoutTextSize, knobs[i].paramIdx, knobs[i].suffix));
  }
}

Rect PillAt(float left, float top, float width = kPillWidth) { return {left, top, left + width, top + kPillHeight}; }

}  // namespace

void LayoutFXPage(PageLayout& layout) {
  frame::gfx::Graphics& g = layout.graphics;
  const Rect panelRect(14.0f, 40.0f, static_cast<float>(g.Width()) - 14.0f,
                       static_cast<float>(g.Height()) - layout.keyboardHeight);
  auto* panel = new FXPanel(panelRect);
  panel->SetIgnoreMouse(true);
  layout.Attach(kViewFX, panel);

  const KnobColumns columns(panelRect);
  const float delayTop = panelRect.T + 36.0f;
  AttachKnobRow(layout, columns, kDelayKnobs, delayTop, Theme::kAccentSecondary);

  struct Pill {
    int paramIdx;
    const char* off;
    const char* on;
  };
  const Pill delaySwitches[4] = {{kParamDelayLinkLR, "Free", "Link"},
                                 {kParamDelaySync, "Free", "Sync"},
                                 {kParamDelayLoop, "Off", "Loop"},
                                 {kParamDelayModMode, "Tape", "Fade"}};
  const float pillTop = delayTop + 128.0f;
  for (int i = 0; i < 4; ++i) {
    const Pill& pill = delaySwitches[i];
    const Rect r = PillAt(columns.left[0] + static_cast<float>(i) * kPillPitch, pillTop);
    layout.Attach(kViewFX, new PillToggle(r, pill.paramIdx, pill.off, pill.on));
  }

  // With the delay times linked, the right time follows the left one and cannot be edited.
  const bool linked = layout.plugin.GetParam(kParamDelayLinkLR)->Value() >= 0.5;
  g.ForControlWithParam(kParamDelayTimeR, [linked](frame::gfx::Control& control) { control.SetDisabled(linked); });

  const float middle = panelRect.T + 0.5f * panelRect.H();
  const float centre = panelRect.MW();
  layout.Attach(kViewFX, new SegmentedSwitch({centre - kReverbSwitchHalfWidth, middle + 18.0f,
                                              centre + kReverbSwitchHalfWidth, middle + 46.0f},
                                             kParamReverbMode, {"Misty", "Cloudy", "Stormy"}));
  AttachKnobRow(layout, columns, kReverbKnobs, middle + 56.0f, Theme::kAccentPrimary);
  layout.Attach(kViewFX, new PillToggle(PillAt(columns.left[0], middle + 184.0f, kFreezePillWidth), kParamReverbFreeze,
                                        "Off", "Freeze"));
}

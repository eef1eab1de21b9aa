/*
 * Draws and drives a row of three buttons for one parameter. The bounds are split into equal slots
 * with a square button centred in each. The lit button comes from the parameter's value through
 * EntryOfValue, and a press writes the normalised value of the slot under the pointer.
 */
#include "editor/controls/voice_selector.h"

#include <algorithm>

#include "editor/controls/enum_choice.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::Blend;
using frame::gfx::Color;
using frame::gfx::Rect;

constexpr const char* kButtonTexts[VoiceSelector::kNumButtons] = {"1", "2", "4"};
constexpr float kTopInset = 2.0f;
constexpr float kSelectedTextSize = 19.0f;
constexpr float kTextSize = 18.0f;
const Color kTextGlow(60, 232, 150, 30);

constexpr float kTrayRadius = 6.3f;
constexpr float kTrayLine = 0.8f;
constexpr float kRecessInset = 2.0f;
constexpr float kRecessRadius = 5.5f;
constexpr float kCapInset = 4.5f;  // inside the recess
constexpr float kCapRadius = 4.5f;
constexpr float kRecessGlowGrow = 1.8f;
constexpr float kRecessGlowWeight = 0.18f;
constexpr float kCapGlowGrow = 1.4f;
constexpr float kCapGlowWeight = 0.3f;
const Color kHighlightOn(30, 255, 255, 255);
const Color kHighlightOff(10, 255, 255, 255);
const Color kLowerShade(20, 0, 0, 0);

}  // namespace

VoiceSelector::VoiceSelector(const Rect& bounds, int paramIdx) : Control(bounds, paramIdx) {}

Rect VoiceSelector::ButtonRect(int i) const {
  const Rect& r = GetRECT();
  const float slot = r.W() / kNumButtons;
  // The side is capped by kMaxButtonSide and by the height less both insets; a 40-pixel-high bar
  // allows at most 36.
  const float side = std::min(kMaxButtonSide, r.H() - 2.0f * kTopInset);
  // Centred in its slot and aligned to the top inset; with 40-pixel slots and a 36-pixel side,
  // each button starts 2 pixels into its slot.
  const float left = r.L + static_cast<float>(i) * slot + 0.5f * (slot - side);
  return {left, r.T + kTopInset, left + side, r.T + kTopInset + side};
}

int VoiceSelector::SelectedButton() const {
  const frame::Param* param = GetParam();
  // Without a parameter the first button is shown lit.
  return param ? EntryOfValue(param->Value(), kNumButtons) : 0;
}

void VoiceSelector::OnMouseDown(float x, float, const frame::gfx::MouseMod&) {
  if (!GetParam()) return;
  // The hit test uses whole slots, so a press in the margin beside a button still picks that
  // slot's button; y is ignored.
  const int button = EntryUnder(x, GetRECT().L, GetRECT().W() / kNumButtons, kNumButtons);
  SetValue(EntryToNormalized(button, kNumButtons));
  SetDirty(true);
}

void VoiceSelector::Draw(frame::gfx::Graphics& g) {
  const int selected = SelectedButton();
  for (int i = 0; i < kNumButtons; ++i) {
    const Rect button = ButtonRect(i);
    const bool on = i == selected;
    DrawButton(g, button, on);
    if (on) {
      // The selected number is drawn twice at the same spot, first in the glow colour and then in
      // the accent, and slightly larger than the others.
      g.DrawText(frame::gfx::Text(kSelectedTextSize, kTextGlow, frame::gfx::kMonoFont), kButtonTexts[i], button);
      g.DrawText(frame::gfx::Text(kSelectedTextSize, Theme::kAccentPrimary, frame::gfx::kMonoFont), kButtonTexts[i],
                 button);
    } else {
      g.DrawText(frame::gfx::Text(kTextSize, Theme::kTextMuted, frame::gfx::kMonoFont), kButtonTexts[i], button);
    }
  }
}

void VoiceSelector::DrawButton(frame::gfx::Graphics& g, const Rect& r, bool on) {
  const Rect recess = r.GetPadded(-kRecessInset);
  const Rect cap = recess.GetPadded(-kCapInset);
  const float capMid = cap.MH();

  g.FillRoundRect(Theme::kVoiceTrayBg, r, kTrayRadius);
  g.DrawRoundRect(Theme::kVoiceTrayBorder, r, kTrayRadius, nullptr, kTrayLine);
  const Blend recessGlow{kRecessGlowWeight};
  // The glow is filled before the recess, so only its 1.8-pixel rim outside the recess stays
  // visible.
  if (on) g.FillRoundRect(Theme::kBtnGlow, recess.GetPadded(kRecessGlowGrow), kRecessRadius, &recessGlow);
  g.FillRoundRect(Theme::kBtnRecessBg, recess, kRecessRadius);
  g.FillRoundRect(on ? Theme::kBtnCapActive : Theme::kBtnCapInactive, cap, kCapRadius);
  g.FillRoundRect(on ? kHighlightOn : kHighlightOff, Rect(cap.L + 1.0f, cap.T + 1.0f, cap.R - 1.0f, capMid),
                  kCapRadius);
  // The shade starts a pixel above the middle, so it overlaps the upper highlight by one pixel.
  g.FillRoundRect(kLowerShade, Rect(cap.L + 1.0f, capMid - 1.0f, cap.R - 1.0f, cap.B - 1.0f), kCapRadius);
  const Blend capGlow{kCapGlowWeight};
  // Drawn last, this glow lies over the cap rather than beneath it.
  if (on) g.FillRoundRect(Theme::kBtnGlow, cap.GetPadded(kCapGlowGrow), kRecessRadius, &capGlow);
}

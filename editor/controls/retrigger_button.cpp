/*
 * Implements the retrigger switch. A press flips the value relative to the control's current
 * normalised value. Draw reads the parameter through IsOn for the lit state, and hover and wheel
 * events go to the modulation-lane helpers and the scroll function.
 */
#include "editor/controls/retrigger_button.h"

#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::Rect;

constexpr float kRadius = 8.0f;
constexpr float kLedX = 16.0f;
constexpr float kLedRadius = 4.0f;
constexpr float kTextSize = 14.0f;

}  // namespace

RetriggerButton::RetriggerButton(const Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : Control(bounds, paramIdx), mScroll(std::move(scroll)) {}

bool RetriggerButton::IsOn() const {
  const frame::Param* param = GetParam();
  return param && param->Value() > 0.5;
}

void RetriggerButton::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  // Any value above 0.5 counts as on, so a press sets the opposite end, 0 or 1.
  SetValue(GetValue() > 0.5 ? 0.0 : 1.0);
  SetDirty(true);
}

void RetriggerButton::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) {
  // Without a scroll function the wheel does nothing here.
  if (mScroll) mScroll(d);
}

void RetriggerButton::OnMouseOver(float x, float y, const frame::gfx::MouseMod&) {
  TrackLaneHover(*this, mHovered, x, y);
}

void RetriggerButton::OnMouseOut() { ClearLaneHover(*this, mHovered); }

void RetriggerButton::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  const bool on = IsOn();
  const float cy = r.MH();
  g.FillRoundRect(mHovered ? Theme::kModLaneHover : Theme::kModPillBg, r, kRadius);
  g.DrawRoundRect(on ? Theme::kModAccent : Theme::kModPillBorder, r, kRadius, nullptr, on ? 1.2f : 1.0f);
  if (on) {
    g.FillCircle(Theme::kModAccent, r.L + kLedX, cy, kLedRadius);
  } else {
    // When off, the LED is filled with the pill border colour and ringed with the divider colour
    // instead of the accent.
    g.FillCircle(Theme::kModPillBorder, r.L + kLedX, cy, kLedRadius);
    g.DrawCircle(Theme::kModDivider, r.L + kLedX, cy, kLedRadius, nullptr, 1.0f);
  }
  const frame::gfx::Text style(kTextSize, on ? Theme::kTextPrimary : Theme::kTextLight, frame::gfx::kMonoFont,
                               frame::gfx::EAlign::Near);
  // The text starts 26 pixels in, clear of the LED, which ends 20 pixels in.
  g.DrawText(style, "Retrig", Rect(r.L + 26.0f, r.T, r.R - 4.0f, r.B));
}

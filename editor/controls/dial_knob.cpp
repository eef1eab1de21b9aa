/*
 * Draws the dial body, modulation ring and value box that the editor's rotary knobs share, and
 * turns typed text into parameter values. Each drawing helper reads the normalised value with
 * GetValue and places every dot through DialAngle, so the track, lit dots, pointer and ring all
 * sit on one 270-degree sweep. The caption and modulation setters return early when the value is
 * unchanged and otherwise request a redraw.
 */
#include "editor/controls/dial_knob.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/controls/dial_geometry.h"
#include "editor/controls/enum_choice.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::Blend;
using frame::gfx::Color;

const Color kOuterRing(255, 38, 38, 46);
const Color kWell(255, 14, 14, 22);
const Color kTrack(255, 22, 22, 30);
const Color kCap(255, 36, 36, 46);
const Color kCapHighlight(255, 50, 50, 60);
const Color kCapShade(255, 24, 24, 34);
constexpr float kWellRadius = 0.92f;  // x r
constexpr float kRingDotRadius = 2.5f;
constexpr float kValueBoxRadius = 3.0f;
constexpr float kValueTextSize = 11.0f;

// Exact, case-sensitive match against any of the parameter's display texts; a parameter with no
// display texts never matches.
bool MatchesDisplayText(const frame::Param& param, const char* str) {
  for (int i = 0; i < param.NDisplayTexts(); ++i)
    if (std::strcmp(param.GetDisplayTextAtIdx(i), str) == 0) return true;
  return false;
}

// Accepts the text when strtod consumed at least one character and gave a finite result; trailing
// text is allowed, so "3 dB" passes as 3.
bool IsFiniteNumber(const char* str) {
  char* end = nullptr;
  const double value = std::strtod(str, &end);
  return end != str && std::isfinite(value);
}

}  // namespace

DialKnob::DialKnob(const frame::gfx::Rect& bounds, int paramIdx, const frame::gfx::Color& color, const char* label,
                   bool showLabel, bool showValue)
    : KnobControlBase(bounds, paramIdx, frame::gfx::EDirection::Vertical, kGearing),
      mColor(color),
      mLabel(label ? label : ""),
      mShowLabel(showLabel),
      mShowValue(showValue) {
  SetHideCursorOnDrag(false);
}

frame::gfx::Rect DialKnob::GetKnobDragBounds() { return GetRECT().GetCentredInside(kDragAreaSide, kDragAreaSide); }

void DialKnob::OnTextEntryCompletion(const char* str, int valIdx) {
  const frame::Param* param = GetParam(valIdx);
  if (!param || !str) return;
  // Text that is neither is dropped before StringToValue could turn it into some value.
  if (!MatchesDisplayText(*param, str) && !IsFiniteNumber(str)) return;
  SetValue(param->ToNormalized(param->StringToValue(str)), valIdx);
  SetDirty(true, valIdx);
}

void DialKnob::SetLabel(const char* label) {
  const std::string text = label ? label : "";
  if (text == mLabel) return;
  mLabel = text;
  SetDirty(false);
}

void DialKnob::SetModValue(float modValue) {
  if (modValue == mModValue) return;
  mModValue = modValue;
  SetDirty(false);
}

void DialKnob::DrawDial(frame::gfx::Graphics& g, float cx, float cy, float r, const DialStyle& s) const {
  const double v = GetValue();
  const Color& accent = Theme::kAccentPrimary;
  auto at = [&](float angle, float distance, float& x, float& y) {
    x = cx + distance * std::cos(angle);
    y = cy + distance * std::sin(angle);
  };

  // Painted back to front: the outer ring, the well, a blended black shadow lifted towards the
  // top, then the well colour again as its floor.
  g.FillCircle(kOuterRing, cx, cy, r);
  const float r1 = kWellRadius * r;
  g.FillCircle(kWell, cx, cy, r1);
  const Blend wellShadow{s.wellShadowWeight};
  g.FillCircle(frame::gfx::COLOR_BLACK, cx, cy - s.wellShadowLift * r1, s.wellShadowRadius * r1, &wellShadow);
  g.FillCircle(kWell, cx, cy + 0.05f * r1, s.wellFloorRadius * r1);

  const float trackDistance = s.trackDistance * r;
  float x = 0.0f;
  float y = 0.0f;
  // Position i of trackDots sits at DialAngle(i / trackDots), so the unlit track stops one step
  // short of the end angle.
  for (int i = 0; i < s.trackDots; ++i) {
    at(DialAngle(static_cast<double>(i) / s.trackDots), trackDistance, x, y);
    g.FillCircle(kTrack, x, y, s.trackDotRadius);
  }
  const Blend glow{s.glowWeight};
  // The lit dots repaint the first positions in the accent with a glow; at value 1, LitTrackDots
  // gives trackDots + 1, so the last dot lands exactly on the end angle.
  const int lit = LitTrackDots(v, s.trackDots);
  for (int i = 0; i < lit; ++i) {
    at(DialAngle(static_cast<double>(i) / s.trackDots), trackDistance, x, y);
    g.FillCircle(accent, x, y, s.trackDotRadius);
    g.FillCircle(accent, x, y, s.glowRadius, &glow);
  }

  const float r3 = s.capRadius * r;
  const Blend capShadow{s.capShadowWeight};
  g.FillCircle(frame::gfx::COLOR_BLACK, cx + s.capShadowDx, cy + s.capShadowDy, r3 + s.capShadowGrow, &capShadow);
  g.FillCircle(kCap, cx, cy, r3);
  const Blend highlight{s.highlightWeight};
  g.FillCircle(kCapHighlight, cx, cy - s.highlightLift * r3, s.highlightRadius * r3, &highlight);
  const Blend shade{s.shadeWeight};
  g.FillCircle(kCapShade, cx, cy + s.shadeDrop * r3, s.shadeRadius * r3, &shade);
  g.DrawCircle(Color(s.rimAlpha, 255, 255, 255), cx, cy, r3, nullptr, s.rimWidth);

  // The pointer follows the value's angle at a distance scaled by the cap radius, not by the
  // track's.
  at(DialAngle(v), s.pointerDistance * r3, x, y);
  const Blend pointerGlow{s.pointerGlowWeight};
  g.FillCircle(accent, x, y, s.pointerRadius);
  g.FillCircle(accent, x, y, s.pointerGlowRadius, &pointerGlow);
}

void DialKnob::DrawModulationRing(frame::gfx::Graphics& g, float cx, float cy, float distance) const {
  const auto arc = ModulationRingArc(GetValue(), mModValue);
  if (!arc) return;
  // Draws steps + 1 dots, both ends included; ModulationRingArc never yields fewer than two steps,
  // so the division never meets zero.
  for (int i = 0; i <= arc->steps; ++i) {
    const float angle = arc->start + arc->span * static_cast<float>(i) / static_cast<float>(arc->steps);
    g.FillCircle(Theme::kModRingColor, cx + distance * std::cos(angle), cy + distance * std::sin(angle),
                 kRingDotRadius);
  }
}

void DialKnob::DrawValueBox(frame::gfx::Graphics& g, float cx, float halfWidth, float height) const {
  const frame::gfx::Rect& rect = GetRECT();
  // The box hangs from the control's bottom edge, centred on cx.
  const frame::gfx::Rect box(cx - halfWidth, rect.B - height, cx + halfWidth, rect.B);
  g.FillRoundRect(Theme::kValueReadoutBg, box, kValueBoxRadius);
  std::string text;
  CurrentDisplayText(GetParam(), text);
  const frame::gfx::Text style(kValueTextSize, Theme::kValueReadoutText, frame::gfx::kMonoFont);
  g.DrawText(style, text.c_str(), box);
}

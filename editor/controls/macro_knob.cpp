/*
 * Draws the main page's large dial through DialKnob's shared steps. It picks the dial area by
 * whether a caption or value is shown and sizes the dial from that area. It then draws the dial in
 * its own style with a modulation ring on its track, and adds the caption and value box below.
 */
#include "editor/controls/macro_knob.h"

#include <algorithm>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr DialKnob::DialStyle kMacroDial = {
    .trackDots = 48,
    .trackDistance = 0.84f,
    .trackDotRadius = 2.0f,
    .glowRadius = 4.0f,
    .glowWeight = 0.15f,
    .wellShadowWeight = 0.3f,
    .wellShadowLift = 0.15f,
    .wellShadowRadius = 0.85f,
    .wellFloorRadius = 0.82f,
    .capRadius = 0.72f,
    .capShadowWeight = 0.35f,
    .capShadowDx = 1.0f,
    .capShadowDy = 2.0f,
    .capShadowGrow = 1.0f,
    .highlightWeight = 0.45f,
    .highlightLift = 0.15f,
    .highlightRadius = 0.85f,
    .shadeWeight = 0.3f,
    .shadeDrop = 0.2f,
    .shadeRadius = 0.8f,
    .rimAlpha = 18,
    .rimWidth = 0.8f,
    .pointerDistance = 0.58f,
    .pointerRadius = 3.0f,
    .pointerGlowRadius = 5.5f,
    .pointerGlowWeight = 0.25f,
};
constexpr float kRadius = 0.44f;  // x the smaller side of the dial area
constexpr float kInset = 4.0f;
constexpr float kCaptionSize = 12.0f;
constexpr float kCaptionHeight = 14.0f;
constexpr float kValueBoxHalfWidth = 30.0f;
constexpr float kValueBoxHeight = 18.0f;

}  // namespace

void MacroKnob::Draw(frame::gfx::Graphics& g) {
  const frame::gfx::Rect& rect = GetRECT();
  const bool withText = ShowsLabel() || ShowsValue();
  const frame::gfx::Rect area =
      withText ? frame::gfx::Rect(rect.L, rect.T + kInset, rect.R, rect.B - kTextStrip) : rect.GetPadded(-kInset);
  const float cx = area.MW();
  const float cy = area.MH();
  // For example, a 120 by 100 area gives a radius of 0.44 x 100 = 44 pixels, and the ring sits at
  // 0.84 x 44, about 37 pixels.
  const float r = kRadius * std::min(area.W(), area.H());
  DrawDial(g, cx, cy, r, kMacroDial);
  DrawModulationRing(g, cx, cy, kMacroDial.trackDistance * r);

  // An empty label draws no caption, yet the text strip stays reserved when the caption is
  // switched on.
  if (ShowsLabel() && !GetLabel().empty()) {
    const frame::gfx::Text style(kCaptionSize, Theme::kTextDim, frame::gfx::kMonoFont, frame::gfx::EAlign::Center,
                                 frame::gfx::EVAlign::Top);
    const frame::gfx::Rect box(rect.L, rect.B - kTextStrip, rect.R, rect.B - kTextStrip + kCaptionHeight);
    g.DrawText(style, GetLabel().c_str(), box);
  }
  if (ShowsValue()) DrawValueBox(g, cx, kValueBoxHalfWidth, kValueBoxHeight);
}

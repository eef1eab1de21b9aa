/*
 * Draws a compact dial inside the dimming wrapper, which receives all drawing as a lambda so the
 * disabled look applies to dial, ring and text alike. The dial's vertical span runs from 2 pixels
 * below the top down to the text strip. Its radius comes from the smaller of that span and the
 * width, and the caption and value box fill the strip beneath.
 */
#include "editor/controls/mini_knob.h"

#include <algorithm>

#include "editor/controls/dial_geometry.h"
#include "editor/controls/dimmed_layer.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr DialKnob::DialStyle kMiniDial = {
    .trackDots = 36,
    .trackDistance = 0.82f,
    .trackDotRadius = 1.5f,
    .glowRadius = 3.0f,
    .glowWeight = 0.12f,
    .wellShadowWeight = 0.25f,
    .wellShadowLift = 0.12f,
    .wellShadowRadius = 0.82f,
    .wellFloorRadius = 0.78f,
    .capRadius = 0.7f,
    .capShadowWeight = 0.3f,
    .capShadowDx = 0.5f,
    .capShadowDy = 1.5f,
    .capShadowGrow = 0.5f,
    .highlightWeight = 0.4f,
    .highlightLift = 0.12f,
    .highlightRadius = 0.82f,
    .shadeWeight = 0.25f,
    .shadeDrop = 0.15f,
    .shadeRadius = 0.78f,
    .rimAlpha = 15,
    .rimWidth = 0.6f,
    .pointerDistance = 0.52f,
    .pointerRadius = 2.5f,
    .pointerGlowRadius = 4.0f,
    .pointerGlowWeight = 0.2f,
};
constexpr float kRadius = 0.42f;  // x the smaller side of the dial area
constexpr float kDialTopInset = 2.0f;
constexpr float kCaptionSize = 12.0f;
constexpr float kCaptionHeight = 14.0f;  // the caption box ends 18 pixels above the bottom
constexpr float kValueBoxHalfWidth = 24.0f;
constexpr float kValueBoxHeight = 16.0f;

}  // namespace

void MiniKnob::Draw(frame::gfx::Graphics& g) {
  DrawDimmedWhenDisabled(g, *this, [&] {
    const frame::gfx::Rect& rect = GetRECT();
    const float top = rect.T + kDialTopInset;
    // The strip is taken off whether or not any text is shown, unlike in the macro knob.
    const float bottom = rect.B - kTextStrip;
    const float cx = rect.MW();
    const float cy = 0.5f * (top + bottom);
    // For example, a 60 by 90 control gives a span of 90 - 2 - 32 = 56 pixels, so the radius is
    // 0.42 x 56, about 23.5.
    const float r = kRadius * std::min(bottom - top, rect.W());
    DrawDial(g, cx, cy, r, kMiniDial);
    DrawModulationRing(g, cx, cy, kMiniDial.trackDistance * r);

    if (ShowsLabel()) {
      const frame::gfx::Text style(kCaptionSize, Theme::kTextDim, frame::gfx::kMonoFont, frame::gfx::EAlign::Center,
                                   frame::gfx::EVAlign::Top);
      const frame::gfx::Rect box(rect.L, rect.B - kTextStrip, rect.R, rect.B - kTextStrip + kCaptionHeight);
      // Captions are upper-cased here; they are drawn even when the label is empty.
      g.DrawText(style, UpperCaseAscii(GetLabel()).c_str(), box);
    }
    if (ShowsValue()) DrawValueBox(g, cx, kValueBoxHalfWidth, kValueBoxHeight);
  });
}

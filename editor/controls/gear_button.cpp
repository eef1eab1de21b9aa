#include "editor/controls/gear_button.h"

#include <algorithm>
#include <cmath>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

// The gear is drawn on a grid of 24 units: outer radius 10.5, inner 7.8, hub 3.
constexpr float kGridUnits = 24.0f;
constexpr float kOuterRadius = 10.5f;
constexpr float kInnerRadius = 7.8f;
constexpr float kTopRadiusShare = 0.98f;  // the tooth tops lie just inside the outer radius
constexpr float kHubRadius = 3.0f;
constexpr float kLineWidth = 1.5f;
constexpr int kTeeth = 6;
// Half-angles (radians) of a tooth at its foot and at its top, and half the tooth pitch.
constexpr float kFootHalfAngle = 0.3686136f;
constexpr float kTopHalfAngle = 0.2303835f;
constexpr float kHalfPitch = 0.5235988f;
constexpr int kArcSteps = 4;  // straight segments along each tooth top and gap floor

struct Point {
  float x, y;
};

}  // namespace

GearButton::GearButton(const frame::gfx::Rect& bounds, std::function<void()> onClick, std::function<bool()> isActive)
    : frame::gfx::Control(bounds), mOnClick(std::move(onClick)), mIsActive(std::move(isActive)) {}

void GearButton::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  if (mOnClick) mOnClick();
}

void GearButton::Draw(frame::gfx::Graphics& g) {
  const frame::gfx::Color& color = mIsActive && mIsActive() ? Theme::kAccentPrimary : Theme::kTextMuted;
  const frame::gfx::Rect r = GetRECT().GetPadded(-1.0f);
  const float s = std::min(r.W(), r.H()) / kGridUnits;
  const float cx = r.MW(), cy = r.MH();
  const float ro = kOuterRadius * s, ri = kInnerRadius * s, rq = kTopRadiusShare * ro;
  const auto at = [&](float radius, float angle) {
    return Point{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  };
  // A flank point: weighted 1:2:1 between the foot, the outer circle and the top.
  const auto flank = [](Point a, Point b, Point c) {
    return Point{0.25f * a.x + 0.5f * b.x + 0.25f * c.x, 0.25f * a.y + 0.5f * b.y + 0.25f * c.y};
  };

  const auto lineTo = [&](Point p) { g.PathLineTo(p.x, p.y); };
  // A flank into the point at (radius, from), then straight steps along that circle to angle to.
  const auto flankAndArc = [&](Point flankPoint, float radius, float from, float to) {
    lineTo(flankPoint);
    lineTo(at(radius, from));
    for (int j = 1; j <= kArcSteps; ++j) lineTo(at(radius, from + static_cast<float>(j) * (to - from) / kArcSteps));
  };

  g.PathClear();
  for (int k = 0; k < kTeeth; ++k) {
    const float base = static_cast<float>(k) * 2.0f * static_cast<float>(M_PI) / kTeeth;
    const float a0 = base - kFootHalfAngle, a1 = base - kTopHalfAngle, a2 = base + kTopHalfAngle;
    const float a3 = base + kFootHalfAngle, a4 = base + kHalfPitch - kTopHalfAngle;
    const float a5 = base + kHalfPitch + kTopHalfAngle;
    if (k == 0) g.PathMoveTo(at(ri, a0).x, at(ri, a0).y);
    flankAndArc(flank(at(ri, a0), at(ro, a0), at(rq, a1)), rq, a1, a2);  // rising flank, tooth top
    flankAndArc(flank(at(rq, a2), at(ro, a3), at(ri, a4)), ri, a4, a5);  // falling flank, gap floor
  }
  g.PathClose();
  frame::gfx::StrokeOptions options;
  options.mCapOption = frame::gfx::ELineCap::Butt;
  options.mJoinOption = frame::gfx::ELineJoin::Miter;
  options.mMiterLimit = 10.0f;
  g.PathStroke(color, kLineWidth * s, options);
  g.DrawCircle(color, cx, cy, kHubRadius * s, nullptr, kLineWidth * s);
}

/*
 * Turns a press into a 0 or 1 value by which side of the horizontal centre it lands on. Draw reads
 * that value back, using a 0.5 threshold to pick the highlighted half and the brighter label.
 * Wheel motion goes unchanged to the stored scroll callback when one was given; otherwise it is
 * dropped.
 */
#include "editor/controls/free_sync_toggle.h"

#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::Rect;

constexpr float kRadius = 8.0f;
constexpr float kActiveRadius = 7.0f;
constexpr float kDividerInset = 4.0f;
constexpr float kTextSize = 14.0f;

}  // namespace

FreeSyncToggle::FreeSyncToggle(const Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : Control(bounds, paramIdx), mScroll(std::move(scroll)) {}

void FreeSyncToggle::OnMouseDown(float x, float, const frame::gfx::MouseMod&) {
  // A press exactly on the centre line counts as "Free", since only x strictly greater than the
  // centre selects 1.
  SetValue(x > GetRECT().MW() ? 1.0 : 0.0);
  SetDirty(true);
}

void FreeSyncToggle::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) {
  if (mScroll) mScroll(d);
}

void FreeSyncToggle::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  const float mid = r.MW();
  const bool sync = GetValue() > 0.5;
  g.FillRoundRect(Theme::kModPillBg, r, kRadius);
  g.DrawRoundRect(Theme::kModPillBorder, r, kRadius, nullptr, 1.0f);
  g.DrawLine(Theme::kModPillBorder, mid, r.T + kDividerInset, mid, r.B - kDividerInset, nullptr, 1.0f);
  const Rect freeHalf(r.L, r.T, mid, r.B), syncHalf(mid, r.T, r.R, r.B);
  // The active half is padded 1 pixel inward and given a 7-pixel radius, so it sits inside the
  // 8-pixel outer border.
  g.FillRoundRect(Theme::kModPillActiveBg, (sync ? syncHalf : freeHalf).GetPadded(-1.0f), kActiveRadius);
  const frame::gfx::Text lit(kTextSize, Theme::kTextPrimary, frame::gfx::kMonoFont);
  const frame::gfx::Text unlit(kTextSize, Theme::kTextLight, frame::gfx::kMonoFont);
  g.DrawText(sync ? unlit : lit, "Free", freeHalf);
  g.DrawText(sync ? lit : unlit, "Sync", syncHalf);
}

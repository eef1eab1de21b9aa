/*
 * Free helpers that the lane controls call instead of sharing a base class for these parts:
 * turning a parameter into an index, hover tracking that redraws only on a change, checking a menu
 * choice against a tag range, and the pill that both selectors draw. They keep no state of their
 * own; the caller owns the hover flag and passes it by reference.
 */
#include "editor/controls/mod_lane_control.h"

#include <cmath>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/popup_menu.h"
#include "frame/param.h"

namespace {

constexpr float kPillRadius = 10.0f;
constexpr float kTextSize = 14.0f;
constexpr float kChevronWidth = 1.2f;

}  // namespace

int LaneParamIndex(const frame::gfx::Control& control, int fallback) {
  const frame::Param* param = control.GetParam();
  if (!param) return fallback;
  const double value = param->Value();
  // A NaN or infinite value would make the int conversion undefined, so it takes the unbound
  // fallback instead.
  if (!std::isfinite(value)) return fallback;
  // Nothing is clamped here; callers that index a table clamp the result themselves, as
  // ModSourceSelector::Draw does.
  return static_cast<int>(std::round(value));
}

void TrackLaneHover(frame::gfx::Control& control, bool& hovered, float x, float y) {
  const bool inside = control.GetRECT().Contains(x, y);
  if (inside == hovered) return;
  hovered = inside;
  control.SetDirty(false);
}

void ClearLaneHover(frame::gfx::Control& control, bool& hovered) {
  if (!hovered) return;
  hovered = false;
  control.SetDirty(false);
}

bool ChosenLaneTag(const frame::gfx::PopupMenu* menu, int minTag, int maxTag, int& tag) {
  if (!menu) return false;
  const frame::gfx::PopupMenu::Item* item = menu->GetChosenItem();
  if (!item) return false;
  // Tags outside the range are refused, so a stray tag cannot become an out-of-range index into
  // the caller's table.
  if (item->GetTag() < minTag || item->GetTag() > maxTag) return false;
  tag = item->GetTag();
  return true;
}

void DrawLaneSelectorPill(frame::gfx::Graphics& g, const frame::gfx::Rect& r, bool hovered,
                          const frame::gfx::Color& border, const frame::gfx::Color& textColor, const char* text) {
  g.FillRoundRect(hovered ? Theme::kModLaneHover : Theme::kModPillBg, r, kPillRadius);
  g.DrawRoundRect(border, r, kPillRadius, nullptr, hovered ? 1.5f : 1.0f);
  const frame::gfx::Text style(kTextSize, textColor, frame::gfx::kMonoFont);
  g.DrawText(style, text, r);
  // The chevron is a V of two strokes that meet 12 px left of the right edge and 2 px below the
  // centre; for r.R = 200 it runs through x = 184, 188 and 192.
  const float cy = r.MH();
  g.DrawLine(border, r.R - 16.0f, cy - 2.0f, r.R - 12.0f, cy + 2.0f, nullptr, kChevronWidth);
  g.DrawLine(border, r.R - 12.0f, cy + 2.0f, r.R - 8.0f, cy - 2.0f, nullptr, kChevronWidth);
}

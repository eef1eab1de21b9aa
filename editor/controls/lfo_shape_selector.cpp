/*
 * Shows and sets a lane's LFO shape through the shared lane selector base. BuildMenu lists the six
 * shapes, each tagged with its index, and checks the current one. The selection handler turns a
 * chosen tag into a normalised value, and Draw reads the index back to show its icon and name.
 * DrawShapeIcon is static, so other views can draw the same icons.
 */
#include "editor/controls/lfo_shape_selector.h"

#include <algorithm>
#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/polyline.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

using frame::gfx::Rect;

// The order must match the shape indices 0..5 used by the menu tags and the icon switch.
constexpr const char* kShapeNames[kNumLFOShapes] = {"Sine", "Triangle", "Saw", "Square", "Random", "S&H"};
constexpr float kRadius = 8.0f;
constexpr float kTextSize = 14.0f;
constexpr float kIconLineWidth = 1.5f;
constexpr float kChevronWidth = 1.2f;

}  // namespace

LFOShapeSelector::LFOShapeSelector(const Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : ModLaneSelector(bounds, paramIdx, std::move(scroll)) {}

void LFOShapeSelector::BuildMenu(frame::gfx::PopupMenu& menu) {
  const int current = LaneParamIndex(*this, 0);
  for (int s = 0; s < kNumLFOShapes; ++s)
    menu.AddItem(kShapeNames[s], s, s == current ? frame::gfx::PopupMenu::Item::kChecked : 0);
}

void LFOShapeSelector::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  int tag = 0;
  if (!ChosenLaneTag(selectedMenu, 0, kNumLFOShapes - 1, tag)) return;
  // Tags 0..5 are spread evenly over 0..1: "Square" (3) becomes 3 / 5 = 0.6.
  SetValueFromUserInput(static_cast<double>(tag) / (kNumLFOShapes - 1), 0);
}

void LFOShapeSelector::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  const int shape = LaneParamIndex(*this, 0);
  g.FillRoundRect(IsHovered() ? Theme::kModLaneHover : Theme::kModPillBg, r, kRadius);
  g.DrawRoundRect(Theme::kModPillBorder, r, kRadius, nullptr, 1.0f);
  // The 24-pixel icon box starts 6 pixels in. The name starts at 32 pixels and stops 16 pixels
  // short of the right edge, leaving room for the chevron centred 10 pixels from that edge.
  DrawShapeIcon(g, Rect(r.L + 6.0f, r.T + 4.0f, r.L + 30.0f, r.B - 4.0f), shape);
  const frame::gfx::Text style(kTextSize, Theme::kTextPrimary, frame::gfx::kMonoFont, frame::gfx::EAlign::Near);
  // The name index is clamped so an out-of-range value cannot read past the table; the icon for
  // such a value stays empty.
  g.DrawText(style, kShapeNames[std::clamp(shape, 0, kNumLFOShapes - 1)], Rect(r.L + 32.0f, r.T, r.R - 16.0f, r.B));
  const float cy = r.MH();
  DrawPolyline(g, Theme::kTextLight, kChevronWidth,
               {{r.R - 13.0f, cy - 2.0f}, {r.R - 10.0f, cy + 2.0f}, {r.R - 7.0f, cy - 2.0f}});
}

void LFOShapeSelector::DrawShapeIcon(frame::gfx::Graphics& g, const Rect& rect, int shape) {
  const float x0 = rect.L + 2.0f, x1 = rect.R - 2.0f, cy = rect.MH(), mx = 0.5f * (x0 + x1), w = x1 - x0;
  // The swing is 0.4 of the icon height less 4, so a 24-pixel box gives 8 pixels above and below
  // the centre. The random and S&H icons use fixed pixel offsets, so they keep their spacing at
  // any width.
  const float a = 0.4f * (rect.H() - 4.0f);
  const frame::gfx::Color& c = Theme::kLFOTint;
  const float t = kIconLineWidth;
  switch (shape) {
    case 0:
      DrawPolyline(g, c, t, {{x0, cy}, {x0 + w / 4.0f, cy - a}, {mx, cy}, {x0 + 3.0f * w / 4.0f, cy + a}, {x1, cy}});
      break;
    case 1:
      DrawPolyline(g, c, t, {{x0, cy + a}, {mx, cy - a}, {x1, cy + a}});
      break;
    case 2:
      DrawPolyline(g, c, t, {{x0, cy + a}, {mx, cy - a}, {mx, cy + a}, {x1, cy - a}});
      break;
    case 3:
      DrawPolyline(g, c, t, {{x0, cy - a}, {mx, cy - a}, {mx, cy + a}, {x1, cy + a}});
      break;
    case 4:
      DrawPolyline(g, c, t,
                   {{x0, cy},
                    {x0 + 4.0f, cy - 0.6f * a},
                    {mx - 2.0f, cy + 0.8f * a},
                    {mx + 4.0f, cy - 0.3f * a},
                    {x1, cy + 0.5f * a}});
      break;
    case 5:
      DrawPolyline(g, c, t,
                   {{x0, cy - a},
                    {x0 + 5.0f, cy - a},
                    {x0 + 5.0f, cy + 0.5f * a},
                    {mx, cy + 0.5f * a},
                    {mx, cy - 0.3f * a},
                    {x1 - 3.0f, cy - 0.3f * a},
                    {x1 - 3.0f, cy + a},
                    {x1, cy + a}});
      break;
    default:
      break;
  }
}

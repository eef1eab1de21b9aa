/*
 * Shows and sets a lane's response curve through the shared lane selector base. BuildMenu splits
 * the nine curves into two submenus, each item tagged with its curve index. The selection handler
 * turns a tag into a normalised value in eighths, and Draw reads the index back for its icon and
 * name. DrawCurveIcon is static, so it can be reused elsewhere.
 */
#include "editor/controls/mod_curve_selector.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/polyline.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

using frame::gfx::Rect;
using Item = frame::gfx::PopupMenu::Item;

constexpr float kRadius = 8.0f;
constexpr float kTextSize = 11.0f;
constexpr float kIconLineWidth = 1.5f;
constexpr int kFirstCreativeCurve = 4;
constexpr float kNormalizedPerCurve = 0.125f;  // nine curves over 0..1

}  // namespace

ModCurveSelector::ModCurveSelector(const Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : ModLaneSelector(bounds, paramIdx, std::move(scroll)) {}

void ModCurveSelector::BuildMenu(frame::gfx::PopupMenu& menu) {
  const int current = LaneParamIndex(*this, 0);
  // Each group is a submenu holding curves first up to end minus one. The submenu's own item gets
  // tag -1, so it is never taken for a curve.
  auto addGroup = [&](const char* title, int first, int end) {
    auto submenu = std::make_unique<frame::gfx::PopupMenu>(title, 0, false);
    for (int c = first; c < end; ++c)
      submenu->AddItem(kModCurveNames[c], c, c == current ? Item::kChecked : Item::kNoFlags);
    menu.AddItem(title, std::move(submenu))->SetTag(-1);
  };
  // "Core" holds curves 0..3, and "Creative" holds curves 4 up to the end of the table.
  addGroup("Core", 0, kFirstCreativeCurve);
  addGroup("Creative", kFirstCreativeCurve, kNumModCurves);
}

void ModCurveSelector::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  int tag = 0;
  if (!ChosenLaneTag(selectedMenu, 0, kNumModCurves - 1, tag)) return;
  // For example, curve 4 becomes 4 x 0.125 = 0.5 and curve 8 becomes 1.0.
  SetValueFromUserInput(tag * kNormalizedPerCurve, 0);
}

void ModCurveSelector::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  const int curve = LaneParamIndex(*this, 0);
  g.FillRoundRect(IsHovered() ? Theme::kModLaneHover : Theme::kModPillBg, r, kRadius);
  g.DrawRoundRect(Theme::kModDivider, r, kRadius, nullptr, 1.0f);
  DrawCurveIcon(g, Rect(r.L + 4.0f, r.T + 4.0f, r.L + 24.0f, r.B - 4.0f), curve);
  const frame::gfx::Text style(kTextSize, Theme::kTextMuted, frame::gfx::kMonoFont);
  // Clamping keeps the name lookup inside the table; an out-of-range curve still gets no icon.
  g.DrawText(style, kModCurveNames[std::clamp(curve, 0, kNumModCurves - 1)], Rect(r.L + 28.0f, r.T, r.R, r.B));
}

void ModCurveSelector::DrawCurveIcon(frame::gfx::Graphics& g, const Rect& rect, int curve) {
  // y grows downward, so yB is the low end of the response and yT the high end. ya and yb are the
  // quarter and three-quarter heights measured up from the bottom.
  const float x0 = rect.L + 2.0f, x1 = rect.R - 2.0f, yT = rect.T + 2.0f, yB = rect.B - 2.0f;
  const float mx = 0.5f * (x0 + x1), my = 0.5f * (yT + yB), w = x1 - x0, h = yB - yT;
  const float qa = x0 + w / 4.0f, qb = x0 + 3.0f * w / 4.0f;
  const float ya = yB - h / 4.0f, yb = yB - 3.0f * h / 4.0f;
  const frame::gfx::Color& c = Theme::kModAccent;
  const float t = kIconLineWidth;
  switch (curve) {
    case 0:
      DrawPolyline(g, c, t, {{x0, yB}, {x1, yT}});
      break;
    case 1:
      DrawPolyline(g, c, t, {{x0, yB}, {mx, yB - 2.0f}, {x1, yT}});
      break;
    case 2:
      DrawPolyline(g, c, t, {{x0, yB}, {mx, yT + 2.0f}, {x1, yT}});
      break;
    case 3:
      DrawPolyline(g, c, t, {{x0, yB}, {qa, yB - 1.0f}, {qb, yT + 1.0f}, {x1, yT}});
      break;
    case 4:
      // A staircase of four equal steps, one per quarter of the width.
      DrawPolyline(g, c, t, {{x0, yB}, {qa, yB}, {qa, yb}, {mx, yb}, {mx, ya}, {qb, ya}, {qb, yT}, {x1, yT}});
      break;
    case 5:
      DrawPolyline(g, c, t, {{x0, yB}, {qa, ya}, {mx, yb}, {qb, my}, {x1, yT}});
      break;
    case 6:
      DrawPolyline(g, c, t, {{x0, yB}, {mx, yB}, {mx, yT}, {x1, yT}});
      break;
    case 7:
      DrawPolyline(g, c, t, {{x0, yT}, {x1, yB}});
      break;
    case 8:
      DrawPolyline(g, c, t, {{x0, my}, {mx, yT}, {x1, yB}});
      // A faint line across the middle, in the accent colour at alpha 80, is drawn for this curve
      // only.
      g.DrawLine(frame::gfx::Color(80, c.R, c.G, c.B), x0, my, x1, my, nullptr, 0.8f);
      break;
    default:
      break;
  }
}

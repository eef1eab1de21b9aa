#pragma once

#include "editor/controls/mod_lane_selector.h"

// The response curve of a modulation lane, chosen from the submenus "Core" and "Creative"; drawn
// with a small icon of the curve and its name.
class ModCurveSelector : public ModLaneSelector {
 public:
  ModCurveSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  // The curve 0..8 as a polyline in Theme::kModAccent inside rect less 2 pixels on each side;
  // any other curve draws nothing.
  static void DrawCurveIcon(frame::gfx::Graphics& g, const frame::gfx::Rect& rect, int curve);

 protected:
  void BuildMenu(frame::gfx::PopupMenu& menu) override;
};

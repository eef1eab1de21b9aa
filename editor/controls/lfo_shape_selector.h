#pragma once

#include "editor/controls/mod_lane_selector.h"

// The LFO shape of a modulation lane ("Sine" to "S&H"), chosen from a pop-up menu; drawn with an
// icon of the shape, its name and a chevron.
class LFOShapeSelector : public ModLaneSelector {
 public:
  LFOShapeSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  // One cycle of shape 0..5 as a polyline in Theme::kLFOTint inside rect less 2 pixels left and
  // right; any other shape draws nothing.
  static void DrawShapeIcon(frame::gfx::Graphics& g, const frame::gfx::Rect& rect, int shape);

 protected:
  void BuildMenu(frame::gfx::PopupMenu& menu) override;
};

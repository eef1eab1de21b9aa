#pragma once

#include "editor/controls/mod_lane_selector.h"

// The source of a modulation lane ("Off", "LFO", "Envelope", "Macro", "Velocity", "Pressure"),
// chosen from a pop-up menu. Drawn as a pill with an accent border while the source is not "Off".
//
class ModSourceSelector : public ModLaneSelector {
 public:
  ModSourceSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

 protected:
  void BuildMenu(frame::gfx::PopupMenu& menu) override;
};

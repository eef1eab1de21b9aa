#pragma once

#include "editor/controls/mod_lane_tables.h"
#include "editor/controls/mod_lane_selector.h"

// The destination of a modulation lane, chosen from "None" and one submenu per category of its
// destination table. A destination that no category lists reads "None" in the active colours.
class ModDestSelector : public ModLaneSelector {
 public:
  ModDestSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  // The table the menu offers; the layout sets it after construction.
  const ModDestCategory* mCategories = nullptr;
  int mNumCategories = 0;

 protected:
  void BuildMenu(frame::gfx::PopupMenu& menu) override;
};

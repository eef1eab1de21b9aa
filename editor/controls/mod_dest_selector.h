#pragma once

#include "editor/controls/mod_lane_tables.h"
#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// The destination of a modulation lane, chosen from "None" and one submenu per category of its
// destination table. A destination that no category lists reads "None" in the active colours.
// The wheel scrolls the MOD page's lanes.
class ModDestSelector : public frame::gfx::Control {
 public:
  ModDestSelector(const frame::gfx::Rect& bounds, int paramIdx);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  bool IsHovered() const { return mHovered; }

  // The table the menu offers; the layout sets it after construction.
  const ModDestCategory* mCategories = nullptr;
  int mNumCategories = 0;

 private:
  frame::gfx::PopupMenu mMenu{"", 0, false};
  bool mHovered = false;
};

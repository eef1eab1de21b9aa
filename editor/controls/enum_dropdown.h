#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// A dropdown button for an enumerated parameter: it shows the parameter's display text and a
// small arrow, and a press opens a menu of the given names (one per value, the current one ticked).
// The choice is sent even when it equals the current value. While inactive (IsActive) it is drawn
// dim, does not highlight under the pointer and ignores presses and double-clicks.
class EnumDropdown : public frame::gfx::Control {
 public:
  // names: the menu's texts, one per value, ending with a null entry.
  EnumDropdown(const frame::gfx::Rect& bounds, int paramIdx, const char* const* names);

  void Draw(frame::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;

  virtual bool IsActive() const { return true; }
  bool IsHovered() const { return mHovered; }

 private:
  bool mHovered = false;
  frame::gfx::PopupMenu mMenu;
};

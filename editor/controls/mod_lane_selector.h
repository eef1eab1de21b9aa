#pragma once

#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// What the pop-up selectors of a modulation lane share: a press (any button) rebuilds the menu
// from scratch and opens it, the hover flag changes the fill, and the wheel scrolls the MOD
// page's lanes through the scroll function the selector was given, instead of changing the value.
// Each selector builds its own menu, takes its own choice and draws itself.
class ModLaneSelector : public frame::gfx::Control {
 public:
  ModLaneSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll)
      : Control(bounds, paramIdx), mScroll(std::move(scroll)) {}

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;

  bool IsHovered() const { return mHovered; }

 protected:
  // Fills the emptied menu, ticking the items of the current value.
  virtual void BuildMenu(frame::gfx::PopupMenu& menu) = 0;

 private:
  LaneScrollFunc mScroll;
  frame::gfx::PopupMenu mMenu{"", 0, false};
  bool mHovered = false;
};

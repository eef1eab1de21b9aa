#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// The source of a modulation lane ("Off", "LFO", "Envelope", "Macro", "Velocity", "Pressure"),
// chosen from a pop-up menu. Drawn as a pill with an accent border while the source is not "Off".
// The wheel scrolls the MOD page's lanes.
class ModSourceSelector : public frame::gfx::Control {
 public:
  ModSourceSelector(const frame::gfx::Rect& bounds, int paramIdx);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  bool IsHovered() const { return mHovered; }

 private:
  frame::gfx::PopupMenu mMenu{"", 0, false};
  bool mHovered = false;
};

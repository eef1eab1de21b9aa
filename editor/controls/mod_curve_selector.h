#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// The response curve of a modulation lane, chosen from the submenus "Core" and "Creative"; drawn
// with a small icon of the curve and its name. The wheel scrolls the MOD page's lanes.
class ModCurveSelector : public frame::gfx::Control {
 public:
  ModCurveSelector(const frame::gfx::Rect& bounds, int paramIdx);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  bool IsHovered() const { return mHovered; }

  // The curve 0..8 as a polyline in Theme::kModAccent inside rect less 2 pixels on each side;
  // any other curve draws nothing.
  static void DrawCurveIcon(frame::gfx::Graphics& g, const frame::gfx::Rect& rect, int curve);

 private:
  frame::gfx::PopupMenu mMenu{"", 0, false};
  bool mHovered = false;
};

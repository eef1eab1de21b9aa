#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// The LFO shape of a modulation lane ("Sine" to "S&H"), chosen from a pop-up menu; drawn with an
// icon of the shape, its name and a chevron. The wheel scrolls the MOD page's lanes.
class LFOShapeSelector : public frame::gfx::Control {
 public:
  LFOShapeSelector(const frame::gfx::Rect& bounds, int paramIdx);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;
  void Draw(frame::gfx::Graphics& g) override;

  bool IsHovered() const { return mHovered; }

  // One cycle of shape 0..5 as a polyline in Theme::kLFOTint inside rect less 2 pixels left and
  // right; any other shape draws nothing.
  static void DrawShapeIcon(frame::gfx::Graphics& g, const frame::gfx::Rect& rect, int shape);

 private:
  frame::gfx::PopupMenu mMenu{"", 0, false};
  bool mHovered = false;
};

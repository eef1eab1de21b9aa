#pragma once

#include "editor/controls/mod_lane_control.h"
#include "frame/gfx/control.h"

// The LFO retrigger switch of a modulation lane: an LED and the text "Retrig". Every press
// toggles it, wherever it falls in the button. The wheel scrolls the MOD page's lanes through the
// scroll function the button was given.
class RetriggerButton : public frame::gfx::Control {
 public:
  RetriggerButton(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(frame::gfx::Graphics& g) override;

  // On while the parameter's plain value is above 0.5; off without a parameter.
  bool IsOn() const;
  bool IsHovered() const { return mHovered; }

 private:
  LaneScrollFunc mScroll;
  bool mHovered = false;
};

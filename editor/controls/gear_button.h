#pragma once

#include <functional>

#include "frame/gfx/control.h"

// The header's gear: a six-tooth gear outline with a hub, drawn in the accent colour while the
// active-state function says so (the about overlay is open), else muted. A press calls the click
// function. It keeps no state of its own.
class GearButton : public frame::gfx::Control {
 public:
  GearButton(const frame::gfx::Rect& bounds, std::function<void()> onClick, std::function<bool()> isActive);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void Draw(frame::gfx::Graphics& g) override;

 private:
  std::function<void()> mOnClick;
  std::function<bool()> mIsActive;
};

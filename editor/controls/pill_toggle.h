#pragma once

#include "frame/gfx/control.h"

// A two-part pill for a two-state parameter: the left half stands for 0, the right half for 1, the
// active half lit. A press chooses the half under the pointer (the middle line belongs to the left
// half), also when it is already active. Drawn at 40 % opacity while disabled. The two texts are
// string constants owned by the caller.
class PillToggle : public frame::gfx::Control {
 public:
  PillToggle(const frame::gfx::Rect& bounds, int paramIdx, const char* offLabel, const char* onLabel);

  void Draw(frame::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;

  // Whether the right half ("on") is lit: the parameter's value is above 0.5.
  bool IsOn() const;

 private:
  const char* mOffLabel;
  const char* mOnLabel;
};

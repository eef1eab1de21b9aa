#pragma once

#include "frame/gfx/control.h"

// Three backlit buttons labelled "1", "2" and "4" for the polyphony parameter: button i stands for
// the normalised value 0.5 i. The buttons are squares of at most 44 pixels, centred in their
// thirds of the control and aligned to its top; the chosen one glows. A press chooses the button
// whose third lies under the pointer. Never dimmed.
class VoiceSelector : public frame::gfx::Control {
 public:
  static constexpr int kNumButtons = 3;
  static constexpr float kMaxButtonSide = 44.0f;

  VoiceSelector(const frame::gfx::Rect& bounds, int paramIdx);

  void Draw(frame::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;

  // The square of button i.
  frame::gfx::Rect ButtonRect(int i) const;
  // The lit button: the parameter's plain value rounded (0 without a parameter).
  int SelectedButton() const;
  // One button: tray, recess and cap, lit when on.
  static void DrawButton(frame::gfx::Graphics& g, const frame::gfx::Rect& r, bool on);
};

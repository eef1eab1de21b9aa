#pragma once

namespace frame::gfx {

// The buttons and modifier keys of a mouse event.
struct MouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Control (or Command)
  bool A = false;  // Alt

  // The modifier that makes knob gestures fine: Shift, or Control/Command.
  constexpr bool FineAdjust() const { return S || C; }
};

}  // namespace frame::gfx

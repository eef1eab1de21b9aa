#pragma once

#include "frame/gfx/control.h"
#include "frame/gfx/graphics.h"

// Opacity at which a disabled control shows itself.
inline constexpr float kDisabledOpacity = 0.4f;

// Runs draw directly, or, while the control is disabled, into an off-screen layer of the
// control's rectangle that is then composited at kDisabledOpacity.
template <typename DrawFunc>
void DrawDimmedWhenDisabled(frame::gfx::Graphics& g, const frame::gfx::Control& control, DrawFunc&& draw) {
  if (!control.IsDisabled()) {
    draw();
    return;
  }
  g.StartLayer(control.GetRECT());
  draw();
  g.EndLayer(kDisabledOpacity);
}

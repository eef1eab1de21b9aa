#pragma once

#include "frame/gfx/control.h"

// The FX page's backdrop: the background and the two titled frames "DELAY" (upper half) and
// "REVERB" (lower half). It never asks to be redrawn itself: it is repainted where the controls
// above it are, or with the whole editor. No parameter; ignores the mouse.
class FXPanel : public frame::gfx::Control {
 public:
  explicit FXPanel(const frame::gfx::Rect& bounds);

  void Draw(frame::gfx::Graphics& g) override;
  bool IsDirty() override { return false; }

  // One rounded frame; a non-empty title sits on its top border in a gap cut to the title's
  // measured width, however wide.
  static void DrawFieldset(frame::gfx::Graphics& g, const frame::gfx::Rect& r, float cornerRadius, const char* title);
};

#pragma once

#include "frame/gfx/control.h"

// A "Free" / "Sync" pill for an LFO's tempo-sync switch: a press right of the centre chooses
// "Sync" (1), elsewhere "Free" (0). The wheel scrolls the MOD page's lanes. The layout uses a
// PillToggle for this switch; this class is kept for editors that want the lane's own look.
class FreeSyncToggle : public frame::gfx::Control {
 public:
  FreeSyncToggle(const frame::gfx::Rect& bounds, int paramIdx);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void Draw(frame::gfx::Graphics& g) override;
};

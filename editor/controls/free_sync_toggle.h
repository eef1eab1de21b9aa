#pragma once

#include "editor/controls/mod_lane_control.h"
#include "frame/gfx/control.h"

// A "Free" / "Sync" pill for an LFO's tempo-sync switch: a press right of the centre chooses
// "Sync" (1), elsewhere "Free" (0). The wheel scrolls the MOD page's lanes through the scroll
// function the toggle was given. The layout uses a PillToggle for this switch; this class is kept
// for editors that want the lane's own look.
class FreeSyncToggle : public frame::gfx::Control {
 public:
  FreeSyncToggle(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll = nullptr);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void Draw(frame::gfx::Graphics& g) override;

 private:
  LaneScrollFunc mScroll;
};

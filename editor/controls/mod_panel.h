#pragma once

#include <functional>

#include "frame/gfx/control.h"

// The backdrop of the MOD page: the title, one card per modulation lane (number, source colour,
// column headers, the detail area of LFO, envelope and macro lanes) and the rules between lanes.
// It owns none of the lane controls; the plug-in places those and keeps the panel's scroll offset
// and lane heights up to date. The wheel over the panel scrolls the page, from 0 down to the
// content height less the panel's height. Redrawn when its lanes change: the plug-in marks it
// whenever it writes the scroll offset or the lane heights, which follow every change of a
// lane's source. (Repainting it in every frame would repaint every lane control on top of it,
// about ten times the cost of the live displays alone.)
class ModPanel : public frame::gfx::Control {
 public:
  static constexpr int kNumLanes = 5;
  static constexpr float kTitleBand = 28.0f;  // the first lane starts this far below the top
  static constexpr float kWheelStep = 30.0f;  // pixels per wheel notch

  explicit ModPanel(const frame::gfx::Rect& bounds);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void Draw(frame::gfx::Graphics& g) override;

  float mScrollOffset = 0.0f;
  float mContentHeight = 1278.0f;
  float mLaneHeights[kNumLanes] = {250.0f, 250.0f, 250.0f, 250.0f, 250.0f};
  // Called with the new offset after a wheel scroll.
  std::function<void(float)> mScrollFunc;

 private:
  // The source 0..5 of a lane, read from the delegate's parameters; 0 when it has none.
  int LaneSource(int lane) const;
  void DrawLane(frame::gfx::Graphics& g, int lane, float top, float bottom) const;
};

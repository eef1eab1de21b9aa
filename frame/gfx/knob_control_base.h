#pragma once

#include "frame/gfx/control.h"

namespace frame::gfx {

enum class EDirection { Vertical, Horizontal };

// The base of rotary and slider controls bound to one parameter: every mouse gesture.
// - press: remembers the value; with the right button opens a text entry for the parameter.
// - drag: the remembered value moves by the pointer travel / (kTravel * gearing) (upwards or to
//   the right raises it), gearing x10 with the fine-adjust modifier (Shift or Control); clamped
//   to 0..1 and snapped to the step of a stepped parameter; each move is sent to the plug-in.
// - release: redraw. Wheel: one step per notch for a stepped parameter with a step, otherwise
//   0.01 per notch (0.001 fine). Double-click: the default value (from Control).
class KnobControlBase : public Control {
 public:
  static constexpr double kTravel = 120.0;  // pixels per full range at gearing 1
  static constexpr double kDefaultGearing = 4.0;
  static constexpr double kFineFactor = 10.0;

  KnobControlBase(const Rect& bounds, int paramIdx = kNoParameter, EDirection direction = EDirection::Vertical,
                  double gearing = kDefaultGearing);

  void OnMouseDown(float x, float y, const MouseMod& mod) override;
  void OnMouseUp(float x, float y, const MouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const MouseMod& mod, float d) override;

  // The area in which a press starts a drag; the control's rectangle unless overridden.
  virtual Rect GetKnobDragBounds() { return GetRECT(); }

  void SetDirection(EDirection direction) { mDirection = direction; }
  EDirection GetDirection() const { return mDirection; }
  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }
  // Whether the pointer is hidden while dragging (a request the platform may not honour).
  void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }
  bool GetHideCursorOnDrag() const { return mHideCursorOnDrag; }
  bool IsDragging() const { return mDragging; }

 protected:
  // The value snapped to the step of the bound parameter when it is stepped.
  double SnapToParamStep(double normalized) const;

 private:
  EDirection mDirection;
  double mGearing;
  bool mHideCursorOnDrag = true;
  bool mDragging = false;
  double mMouseDragValue = 0.0;
};

}  // namespace frame::gfx

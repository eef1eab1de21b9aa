/*
 * Converts mouse gestures into normalised values of the bound parameter. A left press stores the
 * value and opens a host gesture. Drags move the stored value and set the control to its snapped
 * copy. Release closes the gesture only when a press opened it. A right press asks for text entry
 * instead. The wheel changes the value without opening a gesture.
 */
#include "frame/gfx/knob_control_base.h"

#include <algorithm>
#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace frame::gfx {

namespace {
constexpr double kWheelStep = 0.01;  // normalised change per wheel notch
constexpr double kFineWheelStep = 0.001;
}  // namespace

KnobControlBase::KnobControlBase(const Rect& bounds, int paramIdx, EDirection direction, double gearing)
    : Control(bounds, paramIdx), mDirection(direction), mGearing(gearing) {}

double KnobControlBase::SnapToParamStep(double normalized) const {
  const Param* param = GetParam();
  if (!param || !param->GetStepped() || param->GetStep() <= 0.0) return normalized;
  return std::clamp(param->ToNormalized(param->Snap(param->FromNormalized(normalized))), 0.0, 1.0);
}

void KnobControlBase::OnMouseDown(float, float, const MouseMod& mod) {
  mDragging = false;
  if (mod.R) {
    if (GetUI()) GetUI()->PromptUserInput(*this, 0);
    return;
  }
  // The unsnapped value is kept apart so that many small drags can add up past a step boundary.
  mMouseDragValue = GetValue();
  mDragging = true;
  if (EditorDelegate* delegate = GetDelegate(); delegate && GetParam())
    delegate->BeginInformHostOfParamChangeFromUI(GetParamIdx());
}

void KnobControlBase::OnMouseUp(float, float, const MouseMod&) {
  if (mDragging) {
    if (EditorDelegate* delegate = GetDelegate(); delegate && GetParam())
      delegate->EndInformHostOfParamChangeFromUI(GetParamIdx());
  }
  mDragging = false;
  SetDirty(false);
}

void KnobControlBase::OnMouseDrag(float, float, float dX, float dY, const MouseMod& mod) {
  if (!mDragging) return;
  const double gearing = mod.FineAdjust() ? mGearing * kFineFactor : mGearing;
  const double travel = mDirection == EDirection::Vertical ? -dY : dX;
  // Example: with gearing 4, a dY of -48 moves 48 / (120 * 4) = 0.1; with fine adjust the gearing
  // is 40, giving 0.01.
  mMouseDragValue = std::clamp(mMouseDragValue + travel / (kTravel * gearing), 0.0, 1.0);
  SetValue(SnapToParamStep(mMouseDragValue));
  SetDirty(true);
}

void KnobControlBase::OnMouseWheel(float, float, const MouseMod& mod, float d) {
  const Param* param = GetParam();
  if (param && param->GetStepped() && param->GetStep() > 0.0) {
    // Only the sign of d counts here, so any wheel event moves exactly one step up or down.
    const double plain = param->FromNormalized(GetValue()) + (d > 0.0f   ? 1.0
                                                              : d < 0.0f ? -1.0
                                                                         : 0.0) *
                                                                 param->GetStep();
    SetValue(std::clamp(param->ToNormalized(param->Constrain(plain)), 0.0, 1.0));
  } else {
    SetValue(std::clamp(GetValue() + (mod.FineAdjust() ? kFineWheelStep : kWheelStep) * d, 0.0, 1.0));
  }
  SetDirty(true);
}

}  // namespace frame::gfx

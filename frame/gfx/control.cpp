/*
 * Implements the base control: values in 0..1, one per slot, each slot optionally bound to a
 * parameter reached through the attached context's delegate. SetDirty(true) is the one path that
 * sends values to the plug-in, updates peer controls and runs the action; values from the plug-in
 * arrive through SetValueFromDelegate and are only redrawn. StartAnimation records a start on the
 * context's clock, and Animate, called by the context, advances and ends the animation.
 */
#include "frame/gfx/control.h"

#include <algorithm>
#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace frame::gfx {

namespace {
constexpr double kSplashMs = 200.0;  // length of the click flash
}

Control::Control(const Rect& bounds, int paramIdx, ActionFunc action)
    : Control(bounds, std::vector<int>{paramIdx}, std::move(action)) {}

Control::Control(const Rect& bounds, const std::vector<int>& paramIdxs, ActionFunc action)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(action)) {
  for (int idx : paramIdxs) mVals.push_back({idx, 0.0});
  // An empty list still yields one unbound slot, so index 0 is valid in every control.
  if (mVals.empty()) mVals.push_back({});
}

Control::~Control() = default;

void Control::OnMouseDown(float, float, const MouseMod&) {}
void Control::OnMouseUp(float, float, const MouseMod&) {}
void Control::OnMouseDrag(float, float, float, float, const MouseMod&) {}

void Control::OnMouseDblClick(float, float, const MouseMod&) {
  bool any = false;
  for (int i = 0; i < NVals(); ++i) {
    // Unbound slots, and every slot while the control is unattached, have no parameter and keep
    // their values.
    if (!GetParam(i)) continue;
    SetValue(GetParam(i)->GetDefaultNormalized(), i);
    any = true;
  }
  if (any) SetDirty(true);
}

void Control::OnMouseOver(float, float, const MouseMod&) {}
void Control::OnMouseOut() {}
void Control::OnMouseWheel(float, float, const MouseMod&, float) {}
bool Control::OnKeyDown(float, float, const KeyPress&) { return false; }
bool Control::OnKeyUp(float, float, const KeyPress&) { return false; }
void Control::OnPopupMenuSelection(PopupMenu*, int) {}

void Control::OnTextEntryCompletion(const char* str, int valIdx) {
  const Param* param = GetParam(valIdx);
  if (!param || !str) return;
  // The text is parsed in the parameter's own units, then normalised and clamped; a result equal
  // to the current value sends nothing.
  SetValueFromUserInput(std::clamp(param->ToNormalized(param->StringToValue(str)), 0.0, 1.0), valIdx);
}

void Control::OnMidi(const MidiMsg&) {}

void Control::OnMsgFromDelegate(int, int, const void*) {}

bool Control::IsDirty() { return mDirty || IsAnimating(); }

void Control::SetDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (!triggerAction) return;
  for (int i = 0; i < NVals(); ++i) {
    if (valIdx != kNoValIdx && i != valIdx) continue;
    SendValueToDelegate(i);
    if (mGraphics) mGraphics->UpdatePeerControls(*this, i);
  }
  // The action runs once per call, after the loop, even when valIdx picks a single slot.
  if (mActionFunc) mActionFunc(this);
}

void Control::SendValueToDelegate(int valIdx) {
  EditorDelegate* delegate = GetDelegate();
  const int paramIdx = GetParamIdx(valIdx);
  if (!delegate || !delegate->ValidParamIdx(paramIdx)) return;
  delegate->SendParameterValueFromUI(paramIdx, GetValue(valIdx));
}

void Control::SetValueFromDelegate(double value, int valIdx) {
  SetValue(value, valIdx);
  SetDirty(false);
}

void Control::SetValueFromUserInput(double value, int valIdx) {
  // Exact comparison: a drag that lands on the same value sends nothing and does not run the
  // action.
  if (GetValue(valIdx) == value) return;
  SetValue(value, valIdx);
  SetDirty(true, valIdx);
}

void Control::SetValue(double value, int valIdx) {
  // An index outside the slots is ignored; values are clamped, so 1.3 is stored as 1.0.
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].mValue = std::clamp(value, 0.0, 1.0);
}

double Control::GetValue(int valIdx) const {
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].mValue : 0.0;
}

void Control::SetValueToDefault(int valIdx) {
  for (int i = 0; i < NVals(); ++i) {
    if (valIdx != kNoValIdx && i != valIdx) continue;
    if (const Param* param = GetParam(i)) SetValue(param->GetDefaultNormalized(), i);
  }
}

int Control::GetParamIdx(int valIdx) const {
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].mParamIdx : kNoParameter;
}

void Control::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].mParamIdx = paramIdx;
}

const Param* Control::GetParam(int valIdx) const {
  EditorDelegate* delegate = GetDelegate();
  return delegate ? delegate->GetParam(GetParamIdx(valIdx)) : nullptr;
}

int Control::LinkedToParam(int paramIdx) const {
  if (paramIdx < 0) return kNoValIdx;
  for (int i = 0; i < NVals(); ++i)
    if (mVals[static_cast<size_t>(i)].mParamIdx == paramIdx) return i;
  return kNoValIdx;
}

void Control::SetRECT(const Rect& r) {
  mRECT = r;
  mDirty = true;
}

void Control::SetTargetAndDrawRECTs(const Rect& r) {
  // The old rectangle is repainted so nothing is left where the control was.
  if (mGraphics && !mHide) mGraphics->AddDirtyRect(mRECT);
  mRECT = r;
  mTargetRECT = r;
  mDirty = true;
}

void Control::Hide(bool hide) {
  if (mHide == hide) return;
  mHide = hide;
  mDirty = true;
  // Hiding under the pointer sends OnMouseOut, so hover state set by OnMouseOver does not outlive
  // the hide.
  if (hide && mMouseIsOver) {
    mMouseIsOver = false;
    OnMouseOut();
  }
  if (mGraphics) mGraphics->OnControlHidden(*this);
}

void Control::SetDisabled(bool disable) {
  if (mDisabled == disable) return;
  mDisabled = disable;
  mDirty = true;
  if (mGraphics) mGraphics->OnControlDisabled(*this);
}

EditorDelegate* Control::GetDelegate() const { return mGraphics ? &mGraphics->GetDelegate() : nullptr; }

void Control::StartAnimation(double durationMs, std::function<void(Control*)> onEnd) {
  // At least 1 ms, so IsAnimating holds and Animate never divides by zero.
  mAnimationDurationMs = std::max(durationMs, 1.0);
  mAnimationStartMs = mGraphics ? mGraphics->NowMs() : 0.0;
  mAnimationProgress = 0.0;
  mAnimationEnd = std::move(onEnd);
  mDirty = true;
}

double Control::GetAnimationProgress() const { return IsAnimating() ? mAnimationProgress : 0.0; }

void Control::Animate(double nowMs) {
  if (!IsAnimating()) return;
  // Example: started at 1000 ms with a 200 ms length, at 1100 ms the progress is 0.5.
  mAnimationProgress = std::clamp((nowMs - mAnimationStartMs) / mAnimationDurationMs, 0.0, 1.0);
  if (mAnimationProgress < 1.0) return;
  // The animation is stopped before its end handler runs, and the handler is taken out of the
  // member first, so a handler that starts a new animation keeps it running.
  mAnimationDurationMs = 0.0;
  mAnimationProgress = 0.0;
  mDirty = true;
  if (auto onEnd = std::move(mAnimationEnd)) onEnd(this);
}

void Control::SetAttachment(Graphics* graphics, int tag) {
  mGraphics = graphics;
  mTag = tag;
}

void SplashClickActionFunc(Control* caller) {
  if (!caller) return;
  caller->StartAnimation(kSplashMs, [](Control* control) {
    // The end of the flash only redraws the return to 0; the plug-in is sent the 1 of the press
    // alone.
    control->SetValue(0.0);
    control->SetDirty(false);
  });
}

}  // namespace frame::gfx

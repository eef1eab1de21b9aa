/*
 * Draws a parameterless push button and turns a press into a one-shot value: OnMouseDown sets 1
 * and goes through the base SetDirty, which sends it and runs the action, and the value falls back
 * to 0 when the action's animation ends. Draw reads that value to pick the pressed look.
 */
#include "frame/gfx/button_control.h"

#include <algorithm>

#include "frame/gfx/graphics.h"

namespace frame::gfx {

ButtonControl::ButtonControl(const Rect& bounds, ActionFunc action, const char* label, const Style& style,
                             bool labelInButton, bool valueInButton, EVShape shape)
    : Control(bounds, kNoParameter, std::move(action)),
      mLabel(label ? label : ""),
      mStyle(style),
      mLabelInButton(labelInButton),
      mValueInButton(valueInButton),
      mShape(shape) {}

void ButtonControl::Draw(Graphics& g) {
  Rect face = GetRECT();
  // The shadow takes its room from the right and bottom edges, inside the control's rectangle.
  if (mStyle.mDrawShadows) face = face.GetPadded(0.0f, 0.0f, -mStyle.mShadowOffset, -mStyle.mShadowOffset);
  const bool pressed = GetValue() > 0.5;
  if (pressed) face = face.GetTranslated(mStyle.mShadowOffset * 0.5f, mStyle.mShadowOffset * 0.5f);
  const Color faceColor = pressed ? mStyle.mPRColor : mStyle.mBGColor;
  // Example: roundness 1 on a 100 by 40 face gives radius 20, half circles at the short sides.
  const float radius = mStyle.mRoundness * 0.5f * std::min(face.W(), face.H());
  if (mShape == EVShape::Ellipse) {
    if (mStyle.mDrawShadows && !pressed)
      g.FillEllipse(mStyle.mSHColor, face.GetTranslated(mStyle.mShadowOffset, mStyle.mShadowOffset));
    g.FillEllipse(faceColor, face);
    if (mHover) g.FillEllipse(mStyle.mHLColor, face);
  } else {
    if (mStyle.mDrawShadows && !pressed)
      g.FillRoundRect(mStyle.mSHColor, face.GetTranslated(mStyle.mShadowOffset, mStyle.mShadowOffset), radius);
    g.FillRoundRect(faceColor, face, radius);
    if (mHover) g.FillRoundRect(mStyle.mHLColor, face, radius);
    if (mStyle.mDrawFrame) g.DrawRoundRect(mStyle.mFRColor, face, radius, nullptr, mStyle.mFrameThickness);
  }
  if (IsAnimating()) {
    // The click flash: a light wash over the face fading out.
    const Blend fade{static_cast<float>(0.5 * (1.0 - GetAnimationProgress()))};
    g.FillRoundRect(COLOR_WHITE, face, radius, &fade);
  }
  const bool showValue = mValueInButton && !mValueStr.empty();
  if (mLabelInButton && !mLabel.empty()) {
    Rect labelRect = face;
    // With both strings shown, the label takes the upper half and the value the lower half.
    if (showValue) labelRect.B = face.MH();
    g.DrawText(mStyle.mLabelText, mLabel.c_str(), labelRect);
  }
  if (showValue) {
    Rect valueRect = face;
    if (mLabelInButton && !mLabel.empty()) valueRect.T = face.MH();
    g.DrawText(mStyle.mValueText, mValueStr.c_str(), valueRect);
  }
}

void ButtonControl::OnMouseDown(float, float, const MouseMod&) {
  SetValue(1.0);
  SetDirty(true);
  if (!IsAnimating()) {
    // No animation was started (for instance there is no action), so nothing else would return the
    // value to 0; the reset is redrawn but not sent.
    SetValue(0.0);
    SetDirty(false);
  }
}

void ButtonControl::OnMouseOver(float, float, const MouseMod&) {
  if (mHover) return;
  mHover = true;
  SetDirty(false);
}

void ButtonControl::OnMouseOut() {
  mHover = false;
  SetDirty(false);
}

void ButtonControl::SetLabelStr(const char* label) {
  mLabel = label ? label : "";
  SetDirty(false);
}

void ButtonControl::SetValueStr(const char* value) {
  mValueStr = value ? value : "";
  SetDirty(false);
}

}  // namespace frame::gfx

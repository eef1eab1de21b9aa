/*
 * Draws a string in a rectangle over an optional background fill, skipping the fill when its
 * colour is transparent. A new string marks the control dirty only when it differs, while a new
 * style always does. With mSetBoundsBasedOnStr, the control resizes to the measured string when
 * attached and on each changed string.
 */
#include "frame/gfx/text_control.h"

#include "frame/gfx/graphics.h"

namespace frame::gfx {

TextControl::TextControl(const Rect& bounds, const char* str, const Text& text, const Color& bgColor,
                         bool setBoundsBasedOnStr)
    : Control(bounds), mStr(str ? str : ""), mText(text), mBGColor(bgColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr) {
  SetIgnoreMouse(true);
}

void TextControl::OnAttached() {
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void TextControl::Draw(Graphics& g) {
  if (!mBGColor.Transparent()) g.FillRect(mBGColor, GetRECT());
  if (!mStr.empty()) g.DrawText(mText, mStr.c_str(), GetRECT());
}

void TextControl::SetStr(const char* str) {
  const std::string next = str ? str : "";
  if (next == mStr) return;
  mStr = next;
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
  SetDirty(false);
}

void TextControl::SetText(const Text& text) {
  mText = text;
  SetDirty(false);
}

void TextControl::SetBoundsBasedOnStr() {
  // Without a UI nothing can measure the string, so the bounds stay unchanged.
  if (!GetUI()) return;
  Rect bounds = GetRECT();
  GetUI()->MeasureText(mText, mStr.c_str(), bounds);
  SetTargetAndDrawRECTs(bounds);
}

}  // namespace frame::gfx

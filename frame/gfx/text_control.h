#pragma once

#include <string>

#include "frame/gfx/control.h"
#include "frame/gfx/text.h"

namespace frame::gfx {

// A text in a rectangle, over an optional background colour. Ignores the mouse by default.
class TextControl : public Control {
 public:
  TextControl(const Rect& bounds, const char* str, const Text& text = DEFAULT_TEXT,
              const Color& bgColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnStr = false);

  void Draw(Graphics& g) override;
  void OnAttached() override;

  // A new text; redrawn when it differs.
  virtual void SetStr(const char* str);
  const std::string& GetStr() const { return mStr; }
  void SetText(const Text& text);
  const Text& GetText() const { return mText; }
  void SetBoundsBasedOnStr();

 private:
  std::string mStr;
  Text mText;
  Color mBGColor;
  bool mSetBoundsBasedOnStr;
};

}  // namespace frame::gfx

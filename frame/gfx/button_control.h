#pragma once

#include <string>

#include "frame/gfx/control.h"
#include "frame/gfx/text.h"

namespace frame::gfx {

enum class EVShape { Rectangle, Ellipse };

// The look of the toolkit's own buttons.
struct Style {
  Color mBGColor = DEFAULT_FGCOLOR;  // button face
  Color mPRColor = DEFAULT_PRCOLOR;  // face while pressed or flashing
  Color mFRColor = DEFAULT_FRCOLOR;  // frame
  Color mHLColor = DEFAULT_HLCOLOR;  // overlay while hovered
  Color mSHColor = DEFAULT_SHCOLOR;  // drop shadow
  Text mLabelText{14.0f, DEFAULT_TEXT_FGCOLOR};
  Text mValueText{12.0f, DEFAULT_TEXT_FGCOLOR};
  float mRoundness = 0.0f;  // corner radius as a fraction of half the shorter side
  float mFrameThickness = 1.0f;
  float mShadowOffset = 3.0f;
  bool mDrawFrame = true;
  bool mDrawShadows = true;
};

inline const Style DEFAULT_STYLE{};

// A push button with a label: a press sets the value to 1, sends it and runs the action; the
// value returns to 0 when the action's animation (the click flash) ends, or at once without one.
class ButtonControl : public Control {
 public:
  ButtonControl(const Rect& bounds, ActionFunc action = SplashClickActionFunc, const char* label = "",
                const Style& style = DEFAULT_STYLE, bool labelInButton = true, bool valueInButton = true,
                EVShape shape = EVShape::Rectangle);

  void Draw(Graphics& g) override;
  void OnMouseDown(float x, float y, const MouseMod& mod) override;
  void OnMouseOver(float x, float y, const MouseMod& mod) override;
  void OnMouseOut() override;

  void SetLabelStr(const char* label);
  const std::string& GetLabelStr() const { return mLabel; }
  void SetValueStr(const char* value);
  const std::string& GetValueStr() const { return mValueStr; }
  const Style& GetStyle() const { return mStyle; }

 private:
  std::string mLabel;
  std::string mValueStr;
  Style mStyle;
  bool mLabelInButton;
  bool mValueInButton;
  EVShape mShape;
  bool mHover = false;
};

}  // namespace frame::gfx

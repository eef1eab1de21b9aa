#pragma once

#include <string>

#include "frame/gfx/control.h"
#include "frame/gfx/popup_menu.h"

// A dark, screen-like read-out of one parameter: an optional caption, the value as text (or a fixed
// text that other editor code puts in its place) followed by a unit suffix, and a small second
// line. For an enumerated parameter (one with display texts) it is also a selector: a press opens
// a menu of the display texts with the current one ticked, and each wheel notch steps one entry,
// wrapping round at both ends. Read-outs without a caption that are at most 24 pixels high use a
// compact form. Drawn at 40 % opacity while disabled. Main thread only.
class OLEDDisplay : public frame::gfx::Control {
 public:
  static constexpr float kCompactHeight = 24.0f;

  // A null title or suffix is empty.
  OLEDDisplay(const frame::gfx::Rect& bounds, const char* title, float textSize, int paramIdx, const char* suffix);

  void Draw(frame::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int valIdx) override;

  // Shown instead of the parameter's value while not empty. Redraws when it changes.
  void SetFixedText(const char* text);
  const std::string& GetFixedText() const { return mFixedText; }
  void SetSubText(const char* text);
  const std::string& GetSubText() const { return mSubText; }
  // The value text as drawn: the fixed text, else the parameter's display text and the suffix.
  std::string ValueText() const;
  bool IsCompact() const;
  bool IsHovered() const { return mHover; }

 private:
  // The number of display texts of the parameter; 0 when it is not enumerated or unbound.
  int NumEntries() const;
  void BuildMenu();
  void DrawSelectorGlyph(frame::gfx::Graphics& g) const;

  std::string mTitle;
  std::string mFixedText;
  std::string mSubText;
  std::string mSuffix;
  float mTextSize;
  bool mHover = false;
  frame::gfx::PopupMenu mMenu;
};

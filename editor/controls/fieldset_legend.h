#pragma once

#include "frame/gfx/text_control.h"

// A fieldset's title on the top border of a frame drawn behind it: the border line stops short of
// the title, with a small gap either side, as a fieldset's border does behind its legend. The
// title is drawn left-aligned from 4 pixels inside the control's left edge, where the gap begins;
// the control ignores the mouse.
class FieldsetLegend : public frame::gfx::TextControl {
 public:
  static constexpr float kGapBefore = 4.0f;  // between the border line's end and the title
  static constexpr float kGapAfter = 8.0f;   // between the title and the line's restart

  // textBox: where the title is drawn, in a left-aligned style; borderY: the frame's top edge,
  // which the title crosses.
  FieldsetLegend(const frame::gfx::Rect& textBox, const char* str, const frame::gfx::Text& style, float borderY);

  void Draw(frame::gfx::Graphics& g) override;

  // Cuts the border line at borderY behind a title of the given width that starts at textLeft.
  static void CutBorder(frame::gfx::Graphics& g, float textLeft, float textWidth, float borderY);

 private:
  float mBorderFromTop;  // the border line below the control's top edge
};

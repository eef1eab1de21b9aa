/*
 * Draws a fieldset title over a frame's border, first painting a background strip that hides the
 * border behind the title and its gaps.
 */
#include "editor/controls/fieldset_legend.h"

#include <algorithm>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

// The rectangle is widened left by kGapBefore so that the leading gap lies inside the control; the
// border is stored relative to the top.
FieldsetLegend::FieldsetLegend(const frame::gfx::Rect& textBox, const char* str, const frame::gfx::Text& style,
                               float borderY)
    : frame::gfx::TextControl({textBox.L - kGapBefore, textBox.T, textBox.R, textBox.B}, str, style),
      mBorderFromTop(borderY - textBox.T) {}

void FieldsetLegend::Draw(frame::gfx::Graphics& g) {
  if (GetStr().empty()) return;
  const frame::gfx::Rect& r = GetRECT();
  const frame::gfx::Rect textBox{r.L + kGapBefore, r.T, r.R, r.B};
  // The width is capped to the text box, so for a long title the cut ends kGapAfter past the box.
  const float width = std::min(g.MeasureTextWidth(GetText(), GetStr().c_str()), textBox.W());
  CutBorder(g, textBox.L, width, r.T + mBorderFromTop);
  g.DrawText(GetText(), GetStr().c_str(), textBox);
}

void FieldsetLegend::CutBorder(frame::gfx::Graphics& g, float textLeft, float textWidth, float borderY) {
  g.FillRect(Theme::kBackground,
             {textLeft - kGapBefore, borderY - 1.0f, textLeft + textWidth + kGapAfter, borderY + 1.0f});
}

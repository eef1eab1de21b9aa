/*
 * Paints the FX page's backdrop by splitting the control at its vertical middle and framing each
 * half with DrawFieldset. DrawFieldset is static, so other views can use it to get a frame with a
 * title set into its top border.
 */
#include "editor/controls/fx_panel.h"

#include "editor/controls/fieldset_legend.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr float kTitleSize = 11.0f;

}  // namespace

FXPanel::FXPanel(const frame::gfx::Rect& bounds) : frame::gfx::Control(bounds) {}

void FXPanel::Draw(frame::gfx::Graphics& g) {
  const frame::gfx::Rect& r = GetRECT();
  const float mid = r.MH();
  g.FillRect(Theme::kBackground, r);
  // The upper frame ends 4 pixels above the middle and the lower one starts 4 below it, leaving an
  // 8-pixel gap; both are inset 14 pixels left and right.
  DrawFieldset(g, {r.L + 14.0f, r.T + 6.0f, r.R - 14.0f, mid - 4.0f}, 8.0f, "DELAY");
  DrawFieldset(g, {r.L + 14.0f, mid + 4.0f, r.R - 14.0f, r.B - 14.0f}, 8.0f, "REVERB");
}

void FXPanel::DrawFieldset(frame::gfx::Graphics& g, const frame::gfx::Rect& r, float cornerRadius, const char* title) {
  g.FillRoundRect(Theme::kFieldsetFill, r, cornerRadius);
  g.DrawRoundRect(Theme::kFieldsetBorder, r, cornerRadius, nullptr, 1.0f);
  if (!title || !*title) return;
  const frame::gfx::Text style(kTitleSize, Theme::kTextDim, frame::gfx::kMonoFont, frame::gfx::EAlign::Near,
                               frame::gfx::EVAlign::Middle, frame::gfx::EOverflow::Overflow);
  const float titleWidth = g.MeasureTextWidth(style, title);
  const float textLeft = r.L + 14.0f;
  FieldsetLegend::CutBorder(g, textLeft, titleWidth, r.T);
  // The title box is 14 pixels tall, centred on the border line, and runs past the text by the
  // legend's gap.
  g.DrawText(style, title, {textLeft, r.T - 7.0f, textLeft + titleWidth + FieldsetLegend::kGapAfter, r.T + 7.0f});
}

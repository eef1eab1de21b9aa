/*
 * Paints the backdrop in three layers: the background, the header bar with a 1 px shadow line
 * along its bottom edge, and then, on the main page, the column frames. The frame grid is derived
 * entirely from the control's rectangle and the keyboard height, so a resize needs no other state.
 */
#include "editor/controls/panel_segments.h"

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr float kMargin = 14.0f;      // page margin on each side
constexpr float kColumnGap = 10.0f;   // between columns
constexpr float kFramesTop = 74.0f;   // below the header and the column titles
constexpr float kFrameGap = 8.0f;     // between the upper and lower frame, and at the bottom
constexpr float kUpperShare = 0.55f;  // of the frames' height, for the upper frame
constexpr float kCornerRadius = 8.0f;
constexpr float kColumnShares[3] = {0.32f, 0.36f, 0.32f};
const frame::gfx::Color kHeaderShadow{30, 0, 0, 0};

}  // namespace

PanelSegments::PanelSegments(const frame::gfx::Rect& bounds, EViewTab view, float keyboardHeight)
    : frame::gfx::Control(bounds), mView(view), mKeyboardHeight(keyboardHeight) {}

void PanelSegments::SetView(EViewTab view) {
  mView = view;
  SetDirty(false);
}

void PanelSegments::Draw(frame::gfx::Graphics& g) {
  const frame::gfx::Rect& r = GetRECT();
  g.FillRect(Theme::kBackground, r);
  g.FillRect(Theme::kHeaderBg, {r.L, r.T, r.R, r.T + kHeaderHeight});
  g.FillRect(kHeaderShadow, {r.L, r.T + kHeaderHeight - 1.0f, r.R, r.T + kHeaderHeight});
  // Every other page gets only the background and the header.
  if (mView != kViewMain) return;

  // The width left for the columns after both margins and both gaps; a 1000 px wide editor leaves
  // 1000 - 28 - 20 = 952, split into 304.64, 342.72 and 304.64.
  const float contentWidth = r.W() - 2.0f * kMargin - 2.0f * kColumnGap;
  const float top = r.T + kFramesTop;
  const float bottom = r.B - mKeyboardHeight - kFrameGap;
  // The upper frame takes 55 % of the height between top and bottom; the lower frame starts
  // kFrameGap below the split.
  const float split = top + kUpperShare * (bottom - top);
  float left = r.L + kMargin;
  for (const float share : kColumnShares) {
    const float right = left + share * contentWidth;
    for (const frame::gfx::Rect frameRect :
         {frame::gfx::Rect{left, top, right, split}, frame::gfx::Rect{left, split + kFrameGap, right, bottom}}) {
      g.FillRoundRect(Theme::kFieldsetFill, frameRect, kCornerRadius);
      g.DrawRoundRect(Theme::kFieldsetBorder, frameRect, kCornerRadius, nullptr, 1.0f);
    }
    // The next column begins one gap to the right of this one.
    left = right + kColumnGap;
  }
}

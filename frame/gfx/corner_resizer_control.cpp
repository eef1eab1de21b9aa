/*
 * Handles the corner resizer's press, drag and release: a press records where the pointer grabbed,
 * each drag turns the pointer position into a new draw scale within the delegate's limits, and the
 * context is asked to resize with the design size unchanged. Draw picks its colour from the drag
 * and hover state these handlers keep.
 */
#include "frame/gfx/corner_resizer_control.h"

#include <algorithm>
#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics.h"

namespace frame::gfx {

CornerResizerControl::CornerResizerControl(const Rect& editorBounds, float size, EUIResizerMode mode,
                                           bool layoutOnResize, const Color& color, const Color& mouseOverColor,
                                           const Color& dragColor)
    : Control(editorBounds),
      mSize(size),
      mMode(mode),
      mLayoutOnResize(layoutOnResize),
      mColor(color),
      mMouseOverColor(mouseOverColor),
      mDragColor(dragColor) {
  OnRescaleTo(editorBounds);
}

void CornerResizerControl::OnRescaleTo(const Rect& editorBounds) {
  // Example: bounds 0,0,800,600 with size 20 give the square 780,580 to 800,600.
  SetTargetAndDrawRECTs({editorBounds.R - mSize, editorBounds.B - mSize, editorBounds.R, editorBounds.B});
}

void CornerResizerControl::Draw(Graphics& g) {
  const Rect& r = GetRECT();
  const Color& color = mDragging ? mDragColor : GetMouseIsOver() ? mMouseOverColor : mColor;
  g.FillTriangle(color, r.L, r.B, r.R, r.T, r.R, r.B);
}

void CornerResizerControl::OnMouseDown(float x, float y, const MouseMod&) {
  Graphics* g = GetUI();
  if (!g) return;
  mDragging = true;
  // Kept so the window edge follows the pointer from where it grabbed, not from the corner itself.
  mGrabOffsetX = static_cast<float>(g->Width()) - x;
  mGrabOffsetY = static_cast<float>(g->Height()) - y;
  SetDirty(false);
}

void CornerResizerControl::OnMouseDrag(float x, float y, float, float, const MouseMod&) {
  Graphics* g = GetUI();
  if (!g || !mDragging) return;
  // The window size the pointer asks for, in window pixels at the present scale.
  const float scale = g->GetDrawScale();
  const float wantedW = (x + mGrabOffsetX) * scale;
  const float wantedH = (y + mGrabOffsetY) * scale;
  // The larger ratio wins: design 800 by 600 at scale 1 with the pointer asking for 900 by 600
  // gives 1.125.
  const float newScale = std::max(wantedW / static_cast<float>(g->Width()), wantedH / static_cast<float>(g->Height()));
  // The delegate's size limits, as limits of the scale: the smallest window is asked for with a
  // size below every limit, the largest with one above.
  const float designW = static_cast<float>(g->Width());
  const float designH = static_cast<float>(g->Height());
  int minW = 1, minH = 1, maxW = 1 << 24, maxH = 1 << 24;
  g->GetDelegate().ConstrainEditorResize(minW, minH);
  g->GetDelegate().ConstrainEditorResize(maxW, maxH);
  // lower is the smallest scale meeting both minimum sizes, upper the largest meeting both maxima.
  const float lower = std::max(static_cast<float>(minW) / designW, static_cast<float>(minH) / designH);
  const float upper = std::min(static_cast<float>(maxW) / designW, static_cast<float>(maxH) / designH);
  // std::clamp needs its upper bound not below the lower, so conflicting limits settle on the
  // lower.
  const float constrained = std::clamp(newScale, lower, std::max(lower, upper));
  if (std::fabs(constrained - scale) < 1e-4f || constrained <= 0.0f) return;
  g->Resize(g->Width(), g->Height(), constrained, true);
}

void CornerResizerControl::OnMouseUp(float, float, const MouseMod&) {
  mDragging = false;
  SetDirty(false);
}

void CornerResizerControl::OnMouseOver(float, float, const MouseMod&) { SetDirty(false); }

void CornerResizerControl::OnMouseOut() { SetDirty(false); }

}  // namespace frame::gfx

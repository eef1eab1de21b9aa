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
  const float newScale = std::max(wantedW / static_cast<float>(g->Width()), wantedH / static_cast<float>(g->Height()));
  int w = static_cast<int>(std::lround(g->Width() * newScale));
  int h = static_cast<int>(std::lround(g->Height() * newScale));
  g->GetDelegate().ConstrainEditorResize(w, h);
  const float constrained = std::min(static_cast<float>(w) / static_cast<float>(g->Width()),
                                     static_cast<float>(h) / static_cast<float>(g->Height()));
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

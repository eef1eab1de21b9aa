#pragma once

#include "frame/gfx/color.h"
#include "frame/gfx/control.h"

namespace frame::gfx {

enum class EUIResizerMode;

// The corner resizer: a triangle in the lower right corner of the design, drawn and hit-tested
// above every control. Dragging it asks for a new window size: in scaling mode the design keeps
// its size and the scale follows the pointer, min(width / W, height / H) of the wanted window,
// within the delegate's size limits (ConstrainEditorResize); the host is asked to resize.
class CornerResizerControl : public Control {
 public:
  CornerResizerControl(const Rect& editorBounds, float size, EUIResizerMode mode, bool layoutOnResize,
                       const Color& color, const Color& mouseOverColor, const Color& dragColor);

  void Draw(Graphics& g) override;
  void OnMouseDown(float x, float y, const MouseMod& mod) override;
  void OnMouseUp(float x, float y, const MouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod) override;
  void OnMouseDblClick(float, float, const MouseMod&) override {}
  void OnMouseOver(float x, float y, const MouseMod& mod) override;
  void OnMouseOut() override;
  // Places the triangle in the corner of the editor's bounds.
  void OnRescaleTo(const Rect& editorBounds);
  bool IsDragging() const { return mDragging; }
  EUIResizerMode GetMode() const { return mMode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }

 private:
  float mSize;
  EUIResizerMode mMode;
  bool mLayoutOnResize;
  Color mColor, mMouseOverColor, mDragColor;
  bool mDragging = false;
  float mGrabOffsetX = 0.0f;  // pointer distance from the design's right and bottom edges
  float mGrabOffsetY = 0.0f;
};

}  // namespace frame::gfx

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/gfx/rect.h"

namespace frame::gfx {

class Graphics;

// What a window system gives the graphics context: a native view inside a parent window, and the
// native pop-up menus, text entry and link opening. The view draws the context when it is dirty
// and maps its events to design pixels. Main thread only.
class PlatformView {
 public:
  virtual ~PlatformView() = default;
  virtual void* GetNativeView() const = 0;
  // Shows the context's pending pop-up menu; the answer goes to Graphics::DeliverPopupMenuChoice.
  virtual void ShowPopupMenu() = 0;
  // Shows the context's pending text entry; the answer goes to Graphics::DeliverTextEntry.
  virtual void ShowTextEntry() = 0;
  virtual bool OpenURL(const std::string& url) = 0;
  // The design or scale changed: lay out and redraw.
  virtual void OnResize() {}
};

// Makes the platform view of a context inside a native parent (a GtkContainer* in the GTK back
// end), or null when it cannot.
using PlatformViewFactory = std::function<std::unique_ptr<PlatformView>(Graphics& graphics, void* parent)>;

// Installs the factory that Graphics::OpenWindow uses (the application installs its window
// system's factory once at start-up); an empty function removes it.
void SetPlatformViewFactory(PlatformViewFactory factory);
const PlatformViewFactory& GetPlatformViewFactory();

// Where the design of a context lies in a view of a given size: scale min(viewW / W, viewH / H),
// centred. ToDesign maps view pixels to design pixels.
struct ViewTransform {
  float mScale = 1.0f;
  float mOffsetX = 0.0f;
  float mOffsetY = 0.0f;

  static ViewTransform Fit(int designW, int designH, int viewW, int viewH);
  float ToDesignX(float x) const { return (x - mOffsetX) / mScale; }
  float ToDesignY(float y) const { return (y - mOffsetY) / mScale; }
  Rect ToView(const Rect& r) const {
    return {r.L * mScale + mOffsetX, r.T * mScale + mOffsetY, r.R * mScale + mOffsetX, r.B * mScale + mOffsetY};
  }
};

// Turns smooth-scroll deltas into whole wheel notches (positive upwards).
class WheelAccumulator {
 public:
  // deltaY as the window system reports it (positive downwards, 1.0 per notch); returns the
  // whole notches to deliver now, keeping the remainder.
  int Add(double deltaY);
  void Reset() { mRemainder = 0.0; }

 private:
  double mRemainder = 0.0;
};

}  // namespace frame::gfx

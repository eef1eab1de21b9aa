/*
 * Holds the single native-view factory, the maths that fits a design into a view, and the
 * conversion of scroll deltas into whole notches.
 */
#include "frame/gfx/platform_view.h"

#include <algorithm>
#include <cmath>

namespace frame::gfx {

namespace {
PlatformViewFactory& Factory() {
  static PlatformViewFactory factory;
  return factory;
}
}  // namespace

void SetPlatformViewFactory(PlatformViewFactory factory) { Factory() = std::move(factory); }

const PlatformViewFactory& GetPlatformViewFactory() { return Factory(); }

ViewTransform ViewTransform::Fit(int designW, int designH, int viewW, int viewH) {
  ViewTransform t;
  if (designW <= 0 || designH <= 0 || viewW <= 0 || viewH <= 0) return t;
  t.mScale = std::min(static_cast<float>(viewW) / static_cast<float>(designW),
                      static_cast<float>(viewH) / static_cast<float>(designH));
  // Example: a 400x300 design in an 800x800 view gives scale 2, offset X 0 and offset Y 100.
  t.mOffsetX = 0.5f * (static_cast<float>(viewW) - designW * t.mScale);
  t.mOffsetY = 0.5f * (static_cast<float>(viewH) - designH * t.mScale);
  return t;
}

int WheelAccumulator::Add(double deltaY) {
  if (!std::isfinite(deltaY)) return 0;
  mRemainder -= deltaY;  // the window system counts downwards, the controls upwards
  // Example: deltas of 0.6 and then 0.6 first leave a remainder of -0.6 and no notch; the second
  // makes it -1.2, which returns -1 and keeps -0.2.
  const double notches = std::trunc(mRemainder);
  mRemainder -= notches;
  return static_cast<int>(notches);
}

}  // namespace frame::gfx

#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/gfx/graphics.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "frame/gfx/headless_driver.h"

namespace tolvane::editor_test {

// An empty 900 x 640 graphics context with the editor's fonts, driven headless at scale 1, for
// testing one control at a time.
class ControlFixture : public ::testing::Test {
 protected:
  ControlFixture()
      : graphics(frame::gfx::MakeGraphics(delegate, 900, 640)),
        driver(std::make_unique<frame::gfx::HeadlessDriver>(*graphics)) {
    graphics->LoadBundledFonts();
    graphics->EnableMouseOver(true);
  }

  template <typename T>
  T* Attach(T* control) {
    graphics->AttachControl(control);
    return control;
  }
  frame::gfx::Color Pixel(float x, float y) { return driver->GetPixel(x, y); }
  // Pixels in r (design pixels, scale 1) for which pred holds.
  template <typename Pred>
  int Count(const frame::gfx::Rect& r, Pred pred) {
    int n = 0;
    for (float y = r.T; y < r.B; ++y) {
      for (float x = r.L; x < r.R; ++x) n += pred(Pixel(x + 0.5f, y + 0.5f)) ? 1 : 0;
    }
    return n;
  }

  frame::gfx::GraphicsEditorDelegate delegate{0};
  std::unique_ptr<frame::gfx::Graphics> graphics;
  std::unique_ptr<frame::gfx::HeadlessDriver> driver;
};

}  // namespace tolvane::editor_test

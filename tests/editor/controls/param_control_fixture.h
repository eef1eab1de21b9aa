#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/headless_driver.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/editor_test_support.h"

namespace tolvane::editor_test {

// Controls of the editor bound to the plug-in's real parameters, attached one by one to an
// otherwise empty 900 x 640 context over the editor's background and driven headless at scale 1.
// The plug-in's own editor stays closed, so only the controls under test react to values.
class ParamControlFixture : public ::testing::Test {
 protected:
  ParamControlFixture()
      : plugin(MakePlugin()),
        graphics(frame::gfx::MakeGraphics(*plugin, 900, 640)),
        driver(std::make_unique<frame::gfx::HeadlessDriver>(*graphics)) {
    graphics->LoadBundledFonts();
    graphics->EnableMouseOver(true);
    graphics->AttachPanelBackground(Theme::kBackground);
  }

  // Attaches a control and gives it its parameter's current value, as the opening editor does.
  template <typename T>
  T* Attach(T* control) {
    graphics->AttachControl(control);
    Push(control->GetParamIdx());
    return control;
  }
  // Sets a parameter as a preset would and sends the value to its controls.
  void SetParam(int paramIdx, double plain) {
    plugin->GetParam(paramIdx)->Set(plain);
    Push(paramIdx);
  }
  void Push(int paramIdx) {
    if (const frame::Param* param = plugin->GetParam(paramIdx))
      graphics->SetParameterValueFromDelegate(paramIdx, param->GetNormalized(), true);
  }
  double Value(int paramIdx) const { return plugin->GetParam(paramIdx)->Value(); }
  double Normalized(int paramIdx) const { return plugin->GetParam(paramIdx)->GetNormalized(); }
  frame::gfx::Color Pixel(float x, float y) {
    driver->RenderAll();
    return driver->GetPixel(x, y);
  }
  // The pixel at an angle and distance from a centre.
  frame::gfx::Color PixelAt(float cx, float cy, float angle, float distance) {
    return Pixel(cx + distance * std::cos(angle), cy + distance * std::sin(angle));
  }
  // Pixels of r (design pixels) that differ from the background by more than a little.
  int InkIn(const frame::gfx::Rect& r) {
    driver->RenderAll();
    int n = 0;
    for (float y = r.T; y < r.B; ++y)
      for (float x = r.L; x < r.R; ++x)
        n += NearColor(driver->GetPixel(x + 0.5f, y + 0.5f), Theme::kBackground, 12) ? 0 : 1;
    return n;
  }

  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin;
  std::unique_ptr<frame::gfx::Graphics> graphics;
  std::unique_ptr<frame::gfx::HeadlessDriver> driver;
};

}  // namespace tolvane::editor_test

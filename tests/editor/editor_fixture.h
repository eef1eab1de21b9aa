#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/gfx/color.h"
#include "frame/gfx/control.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/headless_driver.h"
#include "frame/gfx/platform_view.h"
#include "plugin/tolvane_plugin.h"
#include "tests/editor/editor_test_support.h"

namespace tolvane::editor_test {

// A platform view that only records the addresses it is asked to open.
class RecordingView : public frame::gfx::PlatformView {
 public:
  explicit RecordingView(std::vector<std::string>& urls) : mUrls(urls) {}
  void* GetNativeView() const override { return nullptr; }
  void ShowPopupMenu() override {}
  void ShowTextEntry() override {}
  bool OpenURL(const std::string& url) override {
    mUrls.push_back(url);
    return true;
  }

 private:
  std::vector<std::string>& mUrls;
};

// The plug-in's editor opened headless at scale 1 (one surface pixel per design pixel), under a
// temporary HOME without preset files, and drawn once.
class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture();

  frame::gfx::Graphics& G() { return driver->GetGraphics(); }
  // Every control with the given dynamic type, in list order.
  template <typename T>
  std::vector<T*> ControlsOf() {
    std::vector<T*> found;
    for (int i = 0; i < G().NControls(); ++i) {
      if (auto* c = dynamic_cast<T*>(G().GetControl(i))) found.push_back(c);
    }
    return found;
  }
  template <typename T>
  T* Only() {
    auto all = ControlsOf<T>();
    return all.size() == 1 ? all[0] : nullptr;
  }
  // Indices of the controls that are not hidden.
  std::vector<int> VisibleControls();
  frame::gfx::Color Pixel(float x, float y) { return driver->GetPixel(x, y); }
  void PressKey(int virtualKey);

  TemporaryHome home;
  std::unique_ptr<TolvanePlugin> plugin;
  std::unique_ptr<frame::gfx::HeadlessDriver> driver;
  std::vector<std::string> openedUrls;
};

// Colours equal within a tolerance per component (anti-aliasing, blending rounding).
::testing::AssertionResult NearColor(const frame::gfx::Color& actual, const frame::gfx::Color& expected,
                                     int tolerance = 2);
// An opaque colour drawn at alpha a over an opaque background, as the surface holds it.
frame::gfx::Color Over(const frame::gfx::Color& top, const frame::gfx::Color& below);

// Compares the driver's surface with the reference image tests/editor/reference/<name>.png: at
// most 0.2 % of the pixels may differ by more than 24 in any component. On a mismatch the
// drawing is written next to the test program as <name>.actual.png. With the environment
// variable TOLVANE_UPDATE_REFERENCES set the reference is rewritten instead.
::testing::AssertionResult MatchesReference(const frame::gfx::HeadlessDriver& driver, const std::string& name);

}  // namespace tolvane::editor_test

// The plug-in's editor headless, frame by frame as the window's 60 fps tick draws it: an idle
// editor, and the MOD page with four LFO lanes modulating (the panel and the displays repaint in
// every frame, the rings follow the live sums at each idle call).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frame/gfx/graphics.h"
#include "frame/gfx/headless_driver.h"
#include "frame/instance_info.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

// The plug-in creates its preset folders under HOME: keep them out of the user's home, in a
// temporary folder that goes when the program ends.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) mPath = pattern;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;  // empty when none could be made
};

void UseTemporaryHome() {
  static const TemporaryHome home;
  setenv("HOME", home.Path().empty() ? "/tmp" : home.Path().c_str(), 1);
}

struct OpenEditor {
  OpenEditor() {
    UseTemporaryHome();
    plugin = std::make_unique<TolvanePlugin>(frame::InstanceInfo{});
    plugin->OnParamReset(frame::kReset);
    driver = std::make_unique<frame::gfx::HeadlessDriver>(*plugin, 1.0f);
    driver->RenderAll();
  }
  void SetParam(int paramIdx, double plain) {
    frame::Param* param = plugin->GetParam(paramIdx);
    if (!param) return;
    param->Set(plain);
    plugin->SendParameterValueFromDelegate(paramIdx, param->GetNormalized(), true);
  }
  // One tick of the window: the idle call every 20 ms stands in at every frame.
  int Frame() {
    plugin->OnIdle();
    return driver->Render();
  }

  std::unique_ptr<TolvanePlugin> plugin;
  std::unique_ptr<frame::gfx::HeadlessDriver> driver;
};

void BM_IdleEditorFrame(benchmark::State& state) {
  OpenEditor editor;
  editor.Frame();
  int drawn = 0;
  for (auto _ : state) drawn += editor.Frame();
  state.counters["controls_drawn_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleEditorFrame)->Unit(benchmark::kMicrosecond);

// The MOD page with lanes 0..3 on LFO.
void ShowFourLFOLanes(OpenEditor& editor) {
  for (int lane = 0; lane < 4; ++lane) {
    editor.SetParam(ModSlotParam(lane, kModSource), 1);
    editor.SetParam(ModSlotParam(lane, kModAmount), 0.8);
    editor.SetParam(ModSlotParam(lane, kModLFOShape), lane);
  }
  // The MOD tab of the header: the bar spans 614..854 in three tabs.
  editor.driver->Click(814.0f, 20.0f);
  editor.Frame();
}

void BM_ModPageFourLFOLanesFrame(benchmark::State& state) {
  OpenEditor editor;
  ShowFourLFOLanes(editor);
  float phase = 0.0f;
  int drawn = 0;
  for (auto _ : state) {
    phase = phase + 0.013f < 1.0f ? phase + 0.013f : 0.0f;
    for (auto& p : editor.plugin->mLFOPhaseForUI) p.store(phase, std::memory_order_relaxed);
    for (auto& sum : editor.plugin->mModDisplayValues) sum.store(0.1f * phase, std::memory_order_relaxed);
    drawn += editor.Frame();
  }
  state.counters["controls_drawn_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ModPageFourLFOLanesFrame)->Unit(benchmark::kMicrosecond);

// The worst frame of the page: a wheel notch moves every lane control, the whole page repaints.
void BM_ModPageScrollFrame(benchmark::State& state) {
  OpenEditor editor;
  ShowFourLFOLanes(editor);
  float notch = -1.0f;
  int drawn = 0;
  for (auto _ : state) {
    editor.plugin->HandleModScroll(notch);
    notch = -notch;
    drawn += editor.Frame();
  }
  state.counters["controls_drawn_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ModPageScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

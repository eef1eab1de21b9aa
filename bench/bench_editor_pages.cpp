// The whole editor window redrawn headless while the MAIN page, and then the FX page, is shown:
// every control of the frame and of the page, as after a resize or a preset change.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "frame/frame_types.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/headless_driver.h"
#include "frame/instance_info.h"
#include "plugin/tolvane_plugin.h"

namespace {

// The FX tab of the header's view tabs.
constexpr float kFXTabX = 734.0f;
constexpr float kTabY = 20.0f;

void FullRedraw(benchmark::State& state, bool fxPage) {
  static const tolvane::bench::TemporaryHome home;
  TolvanePlugin plugin{frame::InstanceInfo{}};
  plugin.OnParamReset(frame::kReset);
  frame::gfx::HeadlessDriver driver(plugin);
  if (fxPage) driver.Click(kFXTabX, kTabY);
  driver.RenderAll();
  int drawn = 0;
  for (auto _ : state) benchmark::DoNotOptimize(drawn = driver.RenderAll());
  state.counters["controls_drawn"] = drawn;
}

void BM_MainPageFullRedraw(benchmark::State& state) { FullRedraw(state, false); }
BENCHMARK(BM_MainPageFullRedraw)->Unit(benchmark::kMillisecond);

void BM_FXPageFullRedraw(benchmark::State& state) { FullRedraw(state, true); }
BENCHMARK(BM_FXPageFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

// The toolkit layer drawing a full 900 x 640 editor of about 160 controls headless, and drawing
// only what is dirty.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "frame/gfx/button_control.h"
#include "frame/gfx/graphics.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "frame/gfx/headless_driver.h"
#include "frame/gfx/keyboard_control.h"
#include "frame/gfx/knob_control_base.h"
#include "frame/gfx/text_control.h"

namespace {

using namespace frame::gfx;

// A knob drawn like the editor's small knobs: rings, a dotted track, a cap, a caption and a
// value box.
class BenchKnob : public KnobControlBase {
 public:
  // Each knob's state lives in KnobControlBase; this subclass only adds the drawing.
  explicit BenchKnob(const Rect& r) : KnobControlBase(r) {}
  void Draw(Graphics& g) override {
    const Rect& b = GetRECT();
    // The dial is centred horizontally and vertically in the area above a 30 px caption strip,
    // with a radius of 0.42 times the smaller of height minus 34 and width; for the editor's 50 x
    // 110 knobs that is r = 0.42 * min(76, 50) = 21 and cy = top + 40.
    const float cx = b.MW(), cy = b.T + 0.5f * (b.H() - 30), r = 0.42f * std::min(b.H() - 34, b.W());
    g.FillCircle(Color(255, 38, 38, 46), cx, cy, r);
    g.FillCircle(Color(255, 14, 14, 22), cx, cy, 0.92f * r);
    for (int i = 0; i < 36; ++i) {
      // The 36 dots span 4.712 rad starting at 2.356 rad, and dot i is lit while i < 36 * value,
      // so a value of 0.5 lights dots 0 to 17.
      const float a = 2.356f + 4.712f * i / 36.0f;
      g.FillCircle(i < 36 * GetValue() ? Color(255, 230, 140, 60) : Color(255, 22, 22, 30),
                   cx + 0.82f * r * std::cos(a), cy + 0.82f * r * std::sin(a), 1.5f);
    }
    g.FillCircle(Color(255, 36, 36, 46), cx, cy, 0.7f * r);
    g.DrawCircle(Color(15, 255, 255, 255), cx, cy, 0.7f * r, nullptr, 0.6f);
    g.DrawText(Text(12, Color(255, 150, 150, 160), frame::gfx::kMonoFont), "DECAY", {b.L, b.B - 32, b.R, b.B - 18});
    g.FillRoundRect(Color(255, 20, 20, 26), {cx - 24, b.B - 16, cx + 24, b.B}, 3);
    g.DrawText(Text(11, Color(255, 220, 220, 220), frame::gfx::kMonoFont), "0.50 s", {cx - 24, b.B - 16, cx + 24, b.B});
  }
};

class Frame : public Control {
 public:
  explicit Frame(const Rect& r) : Control(r) { SetIgnoreMouse(true); }
  void Draw(Graphics& g) override {
    g.FillRoundRect(Color(255, 30, 30, 36), GetRECT(), 8);
    g.DrawRoundRect(Color(255, 50, 50, 60), GetRECT(), 8, nullptr, 1);
  }
};

// The delegate is declared before g because members are built in declaration order and g is
// constructed from it.
struct Editor {
  frame::gfx::GraphicsEditorDelegate delegate{0};
  std::unique_ptr<Graphics> g = std::make_unique<Graphics>(delegate, 900, 640);
  // Pointers returned by AttachControl for the knobs, so BM_DirtyOnlyRedraw can change their
  // values.
  std::vector<Control*> knobs;

  Editor() {
    g->LoadBundledFonts();
    g->AttachPanelBackground(Color(255, 18, 18, 22));
    // Twelve 136 x 226 panels in two rows of six, 146 px apart.
    for (int i = 0; i < 12; ++i)
      g->AttachControl(
          new Frame({14.0f + (i % 6) * 146, 74.0f + (i / 6) * 240, 150.0f + (i % 6) * 146, 300.0f + (i / 6) * 240}));
    // 64 knobs of 50 x 110 in four rows of 16 at a 54 px pitch; the last row ends at y = 544,
    // above the keyboard strip at 560.
    for (int i = 0; i < 64; ++i)
      knobs.push_back(g->AttachControl(new BenchKnob(
          {20.0f + (i % 16) * 54, 80.0f + (i / 16) * 118, 70.0f + (i % 16) * 54, 190.0f + (i / 16) * 118})));
    const Text label(11, Color(255, 150, 150, 160), frame::gfx::kMonoFont, EAlign::Near);
    // 56 labels of 100 x 16, eight per row, in seven rows 70 px apart.
    for (int i = 0; i < 56; ++i)
      g->AttachControl(
          new TextControl({20.0f + (i % 8) * 110, 44.0f + (i / 8) * 70, 120.0f + (i % 8) * 110, 60.0f + (i / 8) * 70},
                          "FIELDSET LABEL", label));
    // 26 buttons of 60 x 16 in two rows of 13.
    for (int i = 0; i < 26; ++i)
      g->AttachControl(
          new ButtonControl({20.0f + (i % 13) * 68, 4.0f + (i / 13) * 18, 80.0f + (i % 13) * 68, 20.0f + (i / 13) * 18},
                            nullptr, "Button"));
    // The keyboard fills the bottom 80 px strip across the whole width; with 12 panels, 64 knobs,
    // 56 labels and 26 buttons that makes 159 controls.
    g->AttachControl(new KeyboardControl({0, 560, 900, 640}, 36, 72, true));
  }
};

// Every iteration draws the whole editor through RenderAll, whatever is dirty.
void BM_FullRedraw(benchmark::State& state) {
  Editor editor;
  HeadlessDriver driver(*editor.g);
  for (auto _ : state) benchmark::DoNotOptimize(driver.RenderAll());
  state.counters["controls"] = editor.g->NControls();
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// One knob moves per frame, as under a drag.
void BM_DirtyOnlyRedraw(benchmark::State& state) {
  Editor editor;
  HeadlessDriver driver(*editor.g);
  // One full render before timing, so the loop measures only what later changes cause.
  driver.RenderAll();
  size_t i = 0;
  for (auto _ : state) {
    // The knobs are taken round-robin, so each is moved once every 64 iterations.
    Control* knob = editor.knobs[i++ % editor.knobs.size()];
    // fmod keeps the value below 1: 0.95 steps to 0.05 rather than 1.05.
    knob->SetValueFromDelegate(std::fmod(knob->GetValue() + 0.1, 1.0));
    benchmark::DoNotOptimize(driver.Render());
  }
}
BENCHMARK(BM_DirtyOnlyRedraw)->Unit(benchmark::kMillisecond);

// A frame in which nothing changed.
void BM_IdleFrame(benchmark::State& state) {
  Editor editor;
  HeadlessDriver driver(*editor.g);
  // Primed with a full render, so each timed Render starts with nothing dirty.
  driver.RenderAll();
  for (auto _ : state) benchmark::DoNotOptimize(driver.Render());
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// The knobs' modulation rings: the live modulation sums that the audio thread publishes after
// every sub-block, drawn as offsets of the knobs' normalised positions.

#include <cmath>
#include <cstddef>

#include "editor/controls/dial_knob.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

// A ring that moved less than this (in normalised units) since it was drawn is left alone.
constexpr float kRingRedrawStep = 0.0001f;

}  // namespace

void TolvanePlugin::UpdateModulationRings() {
  frame::gfx::Graphics* g = GetUI();
  if (!g) return;
  for (int i = 0; i < kNumModTargets; ++i) {
    const int paramIdx = kModTargetParams[i];
    const frame::Param* param = GetParam(paramIdx);
    if (!param || !(param->GetRange() > 0.0)) continue;
    // The sum is in the parameter's own units; the ring is an offset of the normalised position.
    const float sum = mModDisplayValues[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    const float offset = std::isfinite(sum) ? static_cast<float>(sum / param->GetRange()) : 0.0f;
    for (int c = 0; c < g->NControls(); ++c) {
      frame::gfx::Control* control = g->GetControl(c);
      if (control->GetParamIdx() != paramIdx) continue;
      auto* knob = dynamic_cast<DialKnob*>(control);
      if (knob && std::fabs(offset - knob->GetModValue()) >= kRingRedrawStep) knob->SetModValue(offset);
    }
  }
}

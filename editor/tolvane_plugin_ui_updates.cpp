// The plug-in's editor updates that follow a parameter change: texts, captions and enabled states
// of controls that depend on another parameter's value. Main thread only; nothing happens while
// no editor is open.

#include <algorithm>

#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/editor_tags.h"
#include "editor/mode_captions.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_plugin.h"

namespace {

// Calls SetDisabled(disable) on a control.
struct DisableLinkedControl {
  bool disable;
  void operator()(frame::gfx::Control& control) const { control.SetDisabled(disable); }
};

// Gives a small knob a new caption; other controls are left alone.
struct RelabelMiniKnob {
  const char* label;
  void operator()(frame::gfx::Control& control) const {
    if (auto* knob = dynamic_cast<MiniKnob*>(&control)) knob->SetLabel(label);
  }
};

void RelabelMiniKnobWithTag(frame::gfx::Graphics& g, int tag, const char* label) {
  if (auto* knob = dynamic_cast<MiniKnob*>(g.GetControlWithTag(tag))) knob->SetLabel(label);
}

bool IsModSourceParam(int paramIdx) {
  for (int slot = 0; slot < kNumModSlots; ++slot)
    if (paramIdx == ModSlotParam(slot, kModSource)) return true;
  return false;
}

}  // namespace

void TolvanePlugin::OnParamChangeUI(int paramIdx, frame::EParamSource) {
  frame::gfx::Graphics* g = GetUI();
  const frame::Param* param = GetParam(paramIdx);
  if (!g || !param) return;
  const double value = param->Value();

  switch (paramIdx) {
    case kParamModel: {
      if (auto* readout = dynamic_cast<OLEDDisplay*>(g->GetControlWithTag(kTagModelReadout))) {
        const int model = std::clamp(static_cast<int>(value), 0, kNumModels - 1);
        readout->SetFixedText(kModelTable[model].name);
        readout->SetSubText("");
        readout->SetDirty(false);
      }
      // The chord dropdown is active only for the models that use chords.
      if (frame::gfx::Control* chord = g->GetControlWithTag(kTagChordDropdown)) chord->SetDirty(false);
      break;
    }
    case kParamReverbMode:
      UpdateReverbModeUI(static_cast<int>(value));
      break;
    case kParamExciterMode: {
      const int mode = std::clamp(static_cast<int>(value), 0, kNumExciterModes - 1);
      RelabelMiniKnobWithTag(*g, kTagHardnessKnob, ExciterHardnessCaption(mode));
      RelabelMiniKnobWithTag(*g, kTagFrictionKnob, ExciterFrictionCaption(mode));
      break;
    }
    case kParamDelayLinkLR:
      g->ForControlWithParam(kParamDelayTimeR, DisableLinkedControl{value >= 0.5});
      break;
    default:
      if (IsModSourceParam(paramIdx)) RecalculateModLayout();
      break;
  }
}

void TolvanePlugin::UpdateReverbModeUI(int mode) {
  frame::gfx::Graphics* g = GetUI();
  if (!g) return;
  if (mode < 0) mode = static_cast<int>(GetParam(kParamReverbMode)->Value());
  const ReverbModeCaptions& captions = ReverbCaptionsFor(mode);
  g->ForControlWithParam(kParamReverbSize, RelabelMiniKnob{captions.size});
  g->ForControlWithParam(kParamReverbDamping, RelabelMiniKnob{captions.damping});
  g->ForControlWithParam(kParamReverbWidth, RelabelMiniKnob{captions.width});
  // Shimmer and freeze exist only in the "Stormy" reverb.
  g->ForControlWithParam(kParamReverbShimmer, DisableLinkedControl{!captions.shimmerAndFreeze});
  g->ForControlWithParam(kParamReverbFreeze, DisableLinkedControl{!captions.shimmerAndFreeze});
}

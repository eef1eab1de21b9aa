// The plug-in's reactions on the main thread to a changed parameter: everything a control does
// not do by itself (texts that follow another parameter, enabled states, the MOD lane layout).

#include <algorithm>

#include "editor/controls/chord_dropdown.h"
#include "editor/controls/mini_knob.h"
#include "editor/controls/oled_display.h"
#include "editor/editor_tags.h"
#include "editor/mode_captions.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"
#include "plugin/model_tables.h"
#include "plugin/tolvane_plugin.h"

namespace {

// Must match the row count of the reverb caption table in mode_captions.cpp.
constexpr int kNumReverbModes = 3;

// Applies to every control bound to the parameter, not just the first.
void SetDisabledForParam(frame::gfx::Graphics& g, int paramIdx, bool disabled) {
  g.ForControlWithParam(paramIdx, [disabled](frame::gfx::Control& control) { control.SetDisabled(disabled); });
}

// Controls bound to the parameter that are not MiniKnobs keep their labels.
void SetMiniKnobLabels(frame::gfx::Graphics& g, int paramIdx, const char* label) {
  g.ForControlWithParam(paramIdx, [label](frame::gfx::Control& control) {
    if (auto* knob = dynamic_cast<MiniKnob*>(&control)) knob->SetLabel(label);
  });
}

void SetMiniKnobLabelOfTag(frame::gfx::Graphics& g, int tag, const char* label) {
  if (auto* knob = dynamic_cast<MiniKnob*>(g.GetControlWithTag(tag))) knob->SetLabel(label);
}

// True when the parameter is the source of any mod lane.
bool IsModSourceParam(int paramIdx) {
  for (int lane = 0; lane < kNumModSlots; ++lane)
    if (paramIdx == ModSlotParam(lane, kModSource)) return true;
  return false;
}

}  // namespace

void TolvanePlugin::OnParamChangeUI(int paramIdx, frame::EParamSource) {
  frame::gfx::Graphics* g = GetUI();
  const frame::Param* param = GetParam(paramIdx);
  // Nothing to update while the editor is closed or the index names no parameter.
  if (!g || !param) return;
  const double value = param->Value();
  switch (paramIdx) {
    case kParamModel:
      if (auto* readout = dynamic_cast<OLEDDisplay*>(g->GetControlWithTag(kTagModelReadout))) {
        // Clamped before indexing the model table, so a stored value past the end shows the last
        // model's name.
        readout->SetFixedText(kModelTable[std::clamp(static_cast<int>(value), 0, kNumModels - 1)].name);
        readout->SetSubText("");
      }
      if (frame::gfx::Control* chords = g->GetControlWithTag(kTagChordDropdown)) chords->SetDirty(false);
      break;
    case kParamReverbMode:
      UpdateReverbModeUI(static_cast<int>(value));
      break;
    case kParamExciterMode: {
      const int mode = std::clamp(static_cast<int>(value), 0, kNumExciterModes - 1);
      SetMiniKnobLabelOfTag(*g, kTagHardnessKnob, ExciterHardnessCaption(mode));
      SetMiniKnobLabelOfTag(*g, kTagFrictionKnob, ExciterFrictionCaption(mode));
      break;
    }
    case kParamDelayLinkLR:
      // Values of 0.5 and above count as linked, which disables every control of the right delay
      // time.
      SetDisabledForParam(*g, kParamDelayTimeR, value >= 0.5);
      break;
    default:
      // A lane's source decides what the MOD page shows, so the lane layout is rebuilt.
      if (IsModSourceParam(paramIdx)) RecalculateModLayout();
      break;
  }
}

void TolvanePlugin::UpdateReverbModeUI(int mode) {
  frame::gfx::Graphics* g = GetUI();
  if (!g) return;
  // A negative mode means the current reverb mode parameter is read; LayoutEditor calls with -1
  // after building the pages.
  if (mode < 0) mode = static_cast<int>(GetParam(kParamReverbMode)->Value());
  const ReverbModeCaptions& captions = ReverbCaptionsFor(std::clamp(mode, 0, kNumReverbModes - 1));
  SetMiniKnobLabels(*g, kParamReverbSize, captions.size);
  SetMiniKnobLabels(*g, kParamReverbDamping, captions.damping);
  SetMiniKnobLabels(*g, kParamReverbWidth, captions.width);
  // Shimmer and freeze are disabled together unless the chosen mode allows them.
  SetDisabledForParam(*g, kParamReverbShimmer, !captions.shimmerAndFreeze);
  SetDisabledForParam(*g, kParamReverbFreeze, !captions.shimmerAndFreeze);
}

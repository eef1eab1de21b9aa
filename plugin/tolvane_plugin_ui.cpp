// The plug-in's main-thread operations for the editor: idle refresh and window sizes. The editor
// functions themselves (MakeEditorGraphics, LayoutEditor, OnParamChangeUI) are defined by the
// editor library, or by the no-editor library in programs without an editor.

#include <algorithm>

#include "frame/gfx/graphics_base.h"
#include "frame/param.h"
#include "plugin/tolvane_plugin.h"

namespace {

// The editor's design size; a window of another size only changes the drawing scale.
constexpr int kDesignWidth = 900;
constexpr int kDesignHeight = 640;
// Smallest window a plug-in host may offer.
constexpr int kMinHostViewWidth = 400;
constexpr int kMinHostViewHeight = 300;

float DrawScaleFor(int width, int height) {
  return std::min(static_cast<float>(width) / static_cast<float>(kDesignWidth),
                  static_cast<float>(height) / static_cast<float>(kDesignHeight));
}

}  // namespace

void TolvanePlugin::OnIdle() {
  CheckAudioStalled();

  // After the audio thread applied a preset or chunk, every control follows the new values (and,
  // through OnParamChangeUI, every text and state that depends on them).
  if (mParamsChangedForUI.exchange(false, std::memory_order_acq_rel)) {
    for (int i = 0; i < NParams(); ++i)
      SendParameterValueFromDelegate(i, std::clamp(GetParam(i)->GetNormalized(), 0.0, 1.0), true);
  }
  if (GetUI()) UpdateModulationRings();
}

void TolvanePlugin::OnParentWindowResize(int width, int height) {
  if (width <= 0 || height <= 0 || !GetUIBase()) return;
  GetUIBase()->Resize(kDesignWidth, kDesignHeight, DrawScaleFor(width, height), false);
}

bool TolvanePlugin::OnHostRequestingSupportedViewConfiguration(int width, int height) {
  if (width + height == 0) return true;
  return width >= kMinHostViewWidth && height >= kMinHostViewHeight;
}

void TolvanePlugin::OnHostSelectedViewConfiguration(int width, int height) {
  if (width <= 0 || height <= 0 || !GetUIBase()) return;
  GetUIBase()->Resize(kDesignWidth, kDesignHeight, DrawScaleFor(width, height), true);
}

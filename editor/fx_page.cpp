// The FX page: the delay and reverb sections.

#include "editor/controls/fx_panel.h"
#include "editor/page_layouts.h"
#include "frame/gfx/graphics.h"

void LayoutFXPage(PageLayout& layout) {
  const auto& g = layout.graphics;
  const float w = static_cast<float>(g.Width()), h = static_cast<float>(g.Height());
  auto* panel = new FXPanel({14.0f, 40.0f, w - 14.0f, h - layout.keyboardHeight});
  panel->SetIgnoreMouse(true);
  layout.Attach(kViewFX, panel);
}

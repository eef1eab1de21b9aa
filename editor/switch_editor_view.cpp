/*
 * Switches the editor to one page: records it on the plug-in, updates the backdrop, hides the
 * other pages' controls, then redraws everything.
 */
#include "editor/switch_editor_view.h"

#include "editor/controls/panel_segments.h"
#include "editor/editor_tags.h"
#include "frame/gfx/graphics.h"
#include "plugin/tolvane_plugin.h"

void SwitchEditorView::operator()(EViewTab view) const {
  mPlugin->mViewTab = view;
  if (auto* panel = dynamic_cast<PanelSegments*>(mGraphics->GetControlWithTag(kTagPanelSegments))) panel->SetView(view);
  mViews->Show(view, mGraphics->NControls(),
               [this](int index, bool hide) { mGraphics->GetControl(index)->Hide(hide); });
  // Runs after Show, so the lane layout's own hiding is not undone.
  if (view == kViewMod) mPlugin->RecalculateModLayout();
  mGraphics->SetAllControlsDirty();
}

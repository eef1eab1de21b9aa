#include "editor/controls/mod_source_selector.h"

#include <algorithm>

#include "editor/controls/mod_lane_control.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

ModSourceSelector::ModSourceSelector(const frame::gfx::Rect& bounds, int paramIdx) : Control(bounds, paramIdx) {}

void ModSourceSelector::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  if (!GetUI()) return;
  const int current = LaneParamIndex(*this, 0);
  mMenu.Clear();
  for (int s = 0; s < kNumModSources; ++s)
    mMenu.AddItem(kModSourceNames[s], s, s == current ? frame::gfx::PopupMenu::Item::kChecked : 0);
  GetUI()->CreatePopupMenu(*this, mMenu, GetRECT(), 0);
}

void ModSourceSelector::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  int tag = 0;
  if (!ChosenLaneTag(selectedMenu, 0, kNumModSources - 1, tag)) return;
  SetValueFromUserInput(static_cast<double>(tag) / (kNumModSources - 1), 0);
}

void ModSourceSelector::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) { ScrollModLanes(*this, d); }

void ModSourceSelector::OnMouseOver(float x, float y, const frame::gfx::MouseMod&) {
  TrackLaneHover(*this, mHovered, x, y);
}

void ModSourceSelector::OnMouseOut() { ClearLaneHover(*this, mHovered); }

void ModSourceSelector::Draw(frame::gfx::Graphics& g) {
  const int source = LaneParamIndex(*this, 0);
  const bool active = source != 0;
  DrawLaneSelectorPill(g, GetRECT(), mHovered, active ? Theme::kModAccent : Theme::kTextLight,
                       active ? Theme::kTextPrimary : Theme::kTextLight,
                       kModSourceNames[std::clamp(source, 0, kNumModSources - 1)]);
}

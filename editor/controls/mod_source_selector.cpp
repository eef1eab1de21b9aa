/*
 * The menu and pill for a lane's source. BuildMenu lists every source name, tags each with its
 * index and ticks the current one. The chosen tag is written back as a normalized value, and Draw
 * shows the current name.
 */
#include "editor/controls/mod_source_selector.h"

#include <algorithm>
#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/controls/mod_lane_tables.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"

ModSourceSelector::ModSourceSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : ModLaneSelector(bounds, paramIdx, std::move(scroll)) {}

void ModSourceSelector::BuildMenu(frame::gfx::PopupMenu& menu) {
  // An unbound control reads as 0, which is Off.
  const int current = LaneParamIndex(*this, 0);
  for (int s = 0; s < kNumModSources; ++s)
    menu.AddItem(kModSourceNames[s], s, s == current ? frame::gfx::PopupMenu::Item::kChecked : 0);
}

void ModSourceSelector::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  int tag = 0;
  if (!ChosenLaneTag(selectedMenu, 0, kNumModSources - 1, tag)) return;
  // The tag is normalized over the six sources: tag 3 (Macro) is written as 3 / 5 = 0.6, which
  // reads back as 3 on a parameter spanning 0..5.
  SetValueFromUserInput(static_cast<double>(tag) / (kNumModSources - 1), 0);
}

void ModSourceSelector::Draw(frame::gfx::Graphics& g) {
  const int source = LaneParamIndex(*this, 0);
  // Only Off is drawn in the plain light colours; every other source gets the accent border and
  // primary text.
  const bool active = source != BK::BKModMatrix::kOff;
  DrawLaneSelectorPill(g, GetRECT(), IsHovered(), active ? Theme::kModAccent : Theme::kTextLight,
                       active ? Theme::kTextPrimary : Theme::kTextLight,
                       kModSourceNames[std::clamp(source, 0, kNumModSources - 1)]);
}

/*
 * Lets a lane pick its modulation destination from a menu grouped by category. Each item's tag is
 * the destination's parameter index, and -1 means none. The selection handler converts the tag
 * through the parameter's own mapping. Draw looks up the current index's name and shows it in the
 * accent colour when a destination is set.
 */
#include "editor/controls/mod_dest_selector.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "editor/controls/mod_lane_control.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using Item = frame::gfx::PopupMenu::Item;

constexpr int kNoDest = -1;

int CheckedIf(bool checked) { return checked ? Item::kChecked : Item::kNoFlags; }

}  // namespace

ModDestSelector::ModDestSelector(const frame::gfx::Rect& bounds, int paramIdx, LaneScrollFunc scroll)
    : ModLaneSelector(bounds, paramIdx, std::move(scroll)) {}

void ModDestSelector::BuildMenu(frame::gfx::PopupMenu& menu) {
  const int current = LaneParamIndex(*this, kNoDest);
  // AddItem numbers items given tag -1, so the tag is set afterwards.
  menu.AddItem("None", kNoDest, CheckedIf(current < 0))->SetTag(kNoDest);
  // Without a category table, only "None" is offered.
  for (int c = 0; mCategories && c < mNumCategories; ++c) {
    const ModDestCategory& category = mCategories[c];
    auto submenu = std::make_unique<frame::gfx::PopupMenu>(category.name, 0, false);
    for (int d = 0; d < category.numDests; ++d)
      submenu->AddItem(category.dests[d].name, category.dests[d].paramIdx,
                       CheckedIf(category.dests[d].paramIdx == current));
    menu.AddItem(category.name, std::move(submenu))->SetTag(kNoDest);
  }
}

void ModDestSelector::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  const frame::Param* param = GetParam();
  int tag = 0;
  // The accepted tag range is -1 up to the parameter's maximum; without a parameter the selection
  // is ignored.
  if (!param || !ChosenLaneTag(selectedMenu, kNoDest, static_cast<int>(param->GetMax()), tag)) return;
  // The normalised value as the parameter computes it: constrained, snapped, through its shape.
  SetValueFromUserInput(std::clamp(param->ToNormalized(param->Constrain(tag)), 0.0, 1.0), 0);
}

void ModDestSelector::Draw(frame::gfx::Graphics& g) {
  const int dest = LaneParamIndex(*this, kNoDest);
  // If the lookup finds no name for a set index, "None" is shown, still in the accent colour.
  const char* name = dest >= 0 ? ModDestName(mCategories, mNumCategories, dest) : nullptr;
  const bool active = dest >= 0;
  DrawLaneSelectorPill(g, GetRECT(), IsHovered(), active ? Theme::kModAccent : Theme::kTextLight,
                       active ? Theme::kTextPrimary : Theme::kTextLight, name ? name : "None");
}

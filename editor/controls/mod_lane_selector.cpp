/*
 * Input handling shared by the lane selectors, with the menu rebuilt on every press so it reflects
 * the current value; subclasses fill it in BuildMenu and take the choice in OnPopupMenuSelection.
 */
#include "editor/controls/mod_lane_selector.h"

#include "editor/controls/mod_lane_control.h"
#include "frame/gfx/graphics.h"

void ModLaneSelector::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  if (!GetUI()) return;
  // BuildMenu only appends, so the old items must go first.
  mMenu.Clear();
  BuildMenu(mMenu);
  GetUI()->CreatePopupMenu(*this, mMenu, GetRECT(), 0);
}

void ModLaneSelector::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) {
  if (mScroll) mScroll(d);
}

void ModLaneSelector::OnMouseOver(float x, float y, const frame::gfx::MouseMod&) {
  TrackLaneHover(*this, mHovered, x, y);
}

void ModLaneSelector::OnMouseOut() { ClearLaneHover(*this, mHovered); }

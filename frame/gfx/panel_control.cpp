/*
 * Fills its whole rectangle with the pattern's colour and is set to ignore the mouse.
 */
#include "frame/gfx/panel_control.h"

#include "frame/gfx/graphics.h"

namespace frame::gfx {

PanelControl::PanelControl(const Rect& bounds, const Pattern& pattern) : Control(bounds), mPattern(pattern) {
  SetIgnoreMouse(true);
}

void PanelControl::Draw(Graphics& g) { g.FillRect(mPattern.mColor, GetRECT()); }

}  // namespace frame::gfx

#pragma once

#include <functional>

#include "frame/gfx/color.h"
#include "frame/gfx/control.h"

namespace frame::gfx {
class Graphics;
class PopupMenu;
}  // namespace frame::gfx

// What the small controls of a modulation lane share: reading their parameter as an index, the
// hover flag, the wheel that scrolls the lanes instead of changing a value, taking a menu choice,
// and the rounded pill drawn by the source and destination selectors. Main thread only.

// Scrolls the MOD page's lanes by a wheel delta (notches, positive upwards). The lane controls
// that take the wheel are given one by the layout; without one the wheel does nothing.
using LaneScrollFunc = std::function<void(float delta)>;

// The control's parameter value rounded half away from zero; fallback without a parameter.
int LaneParamIndex(const frame::gfx::Control& control, int fallback);

// Sets the hover flag to whether (x, y) lies in the control's rectangle; redraws (without
// sending) only when the flag changes.
void TrackLaneHover(frame::gfx::Control& control, bool& hovered, float x, float y);
// Clears a set hover flag and redraws.
void ClearLaneHover(frame::gfx::Control& control, bool& hovered);

// The tag of the chosen item of a menu choice when it lies in minTag..maxTag; false for a
// dismissed menu, a chosen index outside the menu, a missing item or a tag out of range.
bool ChosenLaneTag(const frame::gfx::PopupMenu* menu, int minTag, int maxTag, int& tag);

// The pill of the source and destination selectors: rounded fill (hovered or not), a border
// that is thicker while hovered, the text centred at 14 px and the chevron in the border colour.
void DrawLaneSelectorPill(frame::gfx::Graphics& g, const frame::gfx::Rect& r, bool hovered,
                          const frame::gfx::Color& border, const frame::gfx::Color& textColor, const char* text);

/*
 * A dropdown control that opens a popup menu of fixed names for an enumerated parameter, and draws
 * itself as a layered rounded box with the current display text and an arrow. The menu is filled
 * once in the constructor. Each press ticks the entry that matches the parameter's current value
 * before opening the menu, and a selection is turned back into a normalised value by its index.
 * The hover state only changes the face shade, and only while the control is active.
 */
#include "editor/controls/enum_dropdown.h"

#include "editor/controls/enum_choice.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;

constexpr float kRadius = 6.5f;
constexpr float kInnerRadius = 6.0f;
constexpr float kInnerLine = 0.45f;
constexpr float kFaceInset = 1.5f;
constexpr float kFaceRadius = 5.5f;
constexpr float kTextSize = 14.0f;
constexpr float kTextLeft = 11.5f;
constexpr float kTextRight = 29.5f;  // room for the arrow
constexpr float kTextInsetY = 11.5f;
const Color kOuterBorder(220, 6, 6, 7);

struct DropdownColors {
  Color innerBorder;
  Color face;
  Color text;
  Color arrow;
};
const DropdownColors kActive = {{180, 60, 58, 54}, {255, 21, 21, 24}, {255, 228, 222, 212}, {255, 166, 160, 150}};
const DropdownColors kInactive = {{110, 42, 41, 39}, {255, 16, 16, 18}, {150, 132, 128, 122}, {110, 118, 114, 108}};

}  // namespace

EnumDropdown::EnumDropdown(const Rect& bounds, int paramIdx, const char* const* names)
    : Control(bounds, paramIdx), mMenu("", 0, false) {
  // Items are added until the null entry; a null names pointer leaves the menu empty.
  for (const char* const* name = names; name && *name; ++name) mMenu.AddItem(*name, -1);
}

void EnumDropdown::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  const frame::Param* param = GetParam();
  if (!param || !IsActive() || !GetUI()) return;
  // The ticks are reset on every press, so only the current value's entry is ticked, even after
  // earlier selections.
  const int current = EntryOfValue(param->Value(), mMenu.NItems());
  for (int i = 0; i < mMenu.NItems(); ++i) mMenu.GetItem(i)->SetChecked(i == current);
  GetUI()->CreatePopupMenu(*this, mMenu, GetRECT(), 0);
}

void EnumDropdown::OnMouseDblClick(float x, float y, const frame::gfx::MouseMod& mod) {
  if (!IsActive()) return;
  Control::OnMouseDblClick(x, y, mod);
}

void EnumDropdown::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  if (!selectedMenu) return;
  const int n = mMenu.NItems();
  const int chosen = selectedMenu->GetChosenItemIdx();
  // Out-of-range indices, such as a negative one, change nothing.
  if (chosen < 0 || chosen >= n) return;
  SetValue(EntryToNormalized(chosen, n));
  SetDirty(true);
}

void EnumDropdown::OnMouseOver(float, float, const frame::gfx::MouseMod&) {
  if (mHovered) return;
  mHovered = true;
  SetDirty(false);
}

void EnumDropdown::OnMouseOut() {
  if (!mHovered) return;
  mHovered = false;
  SetDirty(false);
}

void EnumDropdown::Draw(frame::gfx::Graphics& g) {
  const bool active = IsActive();
  const DropdownColors& colors = active ? kActive : kInactive;
  // h is 1 only when the control is both hovered and active, which brightens the fill by a few
  // steps; for example, 14 becomes 18.
  const int h = mHovered && active ? 1 : 0;
  const Rect& r = GetRECT();

  g.FillRoundRect(Color(255, 14 + 4 * h, 14 + 4 * h, 16 + 5 * h), r, kRadius);
  g.DrawRoundRect(kOuterBorder, r, kRadius, nullptr, 1.0f);
  g.DrawRoundRect(colors.innerBorder, r.GetPadded(-0.5f), kInnerRadius, nullptr, kInnerLine);
  g.FillRoundRect(colors.face, r.GetPadded(-kFaceInset), kFaceRadius);

  std::string text;
  CurrentDisplayText(GetParam(), text);
  const frame::gfx::Text style(kTextSize, colors.text, frame::gfx::kMonoFont, frame::gfx::EAlign::Near,
                               frame::gfx::EVAlign::Middle);
  g.DrawText(style, text.c_str(), Rect(r.L + kTextLeft, r.T + kTextInsetY, r.R - kTextRight, r.B - kTextInsetY));

  const float cy = r.MH();
  g.PathClear();
  // A downward triangle 6.8 wide and 4.2 tall, centred 14 pixels in from the right edge, inside
  // the margin kept free of text.
  g.PathTriangle(r.R - 17.4f, cy - 2.0f, r.R - 10.6f, cy - 2.0f, r.R - 14.0f, cy + 2.2f);
  g.PathFill(frame::gfx::Pattern(colors.arrow));
}

/*
 * Lays out and drives the header's preset strip from fixed offsets off its left edge, with the
 * arrows and chip as 18-pixel rows centred vertically. Presses are routed by x alone, either to
 * PresetBrowser's stepping or to a popup menu. That menu is rebuilt from PresetBrowser each time
 * it opens, and its chosen tag goes back to the browser. Draw records the name it drew, so IsDirty
 * can ask for a redraw when the browser's current name moves on.
 */
#include "editor/controls/preset_strip.h"

#include <memory>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

// Offsets from the strip's left edge.
constexpr float kPrevRight = 20.0f;  // a press left of this steps back
// The next arrow spans these two offsets; a press between them, ends included, steps forward.
constexpr float kNextLeft = 76.0f;
constexpr float kNextRight = 94.0f;
constexpr float kHalfButton = 9.0f;  // arrows and chip are 18 pixels high
constexpr float kTextSize = 11.0f;
constexpr float kCornerRadius = 4.0f;
constexpr float kOutline = 0.8f;

}  // namespace

PresetStrip::PresetStrip(const frame::gfx::Rect& bounds, TolvanePlugin* plugin)
    : frame::gfx::Control(bounds), mPlugin(plugin), mBrowser(plugin) {}

frame::gfx::Rect PresetStrip::PreviousArrowRect() const {
  const frame::gfx::Rect& r = GetRECT();
  return {r.L + 2.0f, r.MH() - kHalfButton, r.L + kPrevRight, r.MH() + kHalfButton};
}

frame::gfx::Rect PresetStrip::ChipRect() const {
  const frame::gfx::Rect& r = GetRECT();
  return {r.L + 22.0f, r.MH() - kHalfButton, r.L + 74.0f, r.MH() + kHalfButton};
}

frame::gfx::Rect PresetStrip::NextArrowRect() const {
  const frame::gfx::Rect& r = GetRECT();
  return {r.L + kNextLeft, r.MH() - kHalfButton, r.L + kNextRight, r.MH() + kHalfButton};
}

frame::gfx::Rect PresetStrip::NameRect() const {
  const frame::gfx::Rect& r = GetRECT();
  return {r.L + 98.0f, r.T + 2.0f, r.R - 2.0f, r.B - 2.0f};
}

// Only x decides. A press below kPrevRight steps back, including the two pixels left of the drawn
// arrow. One from 76 to 94 steps forward. Every other spot opens the menu: the chip, the name or
// the gaps between them.
void PresetStrip::OnMouseDown(float x, float, const frame::gfx::MouseMod&) {
  if (!mPlugin) return;
  const float left = GetRECT().L;
  if (x < left + kPrevRight) {
    mBrowser.StepPrevious();
  } else if (x >= left + kNextLeft && x <= left + kNextRight) {
    mBrowser.StepNext();
  } else {
    // The menu is rebuilt before each opening so its entries and ticks match the browser's state
    // at that moment.
    BuildMenu();
    if (GetUI()) GetUI()->CreatePopupMenu(*this, mMenu, GetRECT());
  }
  SetDirty(false);
}

// The hover flags follow the same x bands as presses, and only a changed flag causes a redraw.
void PresetStrip::OnMouseOver(float x, float, const frame::gfx::MouseMod&) {
  const float left = GetRECT().L;
  const bool hoverPrev = x < left + kPrevRight;
  const bool hoverNext = x > left + kNextLeft && x < left + kNextRight;
  if (hoverPrev == mHoverPrev && hoverNext == mHoverNext) return;
  mHoverPrev = hoverPrev;
  mHoverNext = hoverNext;
  SetDirty(false);
}

void PresetStrip::OnMouseOut() {
  if (!mHoverPrev && !mHoverNext) return;
  mHoverPrev = mHoverNext = false;
  SetDirty(false);
}

// The chosen item's tag is one PresetBrowser put into the menu through BuildMenu, so it is handed
// back unchanged.
void PresetStrip::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  if (!selectedMenu || !mPlugin) return;
  const frame::gfx::PopupMenu::Item* item = selectedMenu->GetChosenItem();
  if (!item) return;
  mBrowser.Choose(item->GetTag());
  SetDirty(false);
}

bool PresetStrip::IsDirty() { return frame::gfx::Control::IsDirty() || mBrowser.CurrentName() != mDrawnName; }

void PresetStrip::BuildMenu() {
  // Clearing first keeps entries from earlier openings out; each browser group becomes one
  // submenu, whose ownership passes to mMenu, and ticked items are shown checked.
  mMenu.Clear(true);
  for (const PresetBrowser::MenuGroup& group : mBrowser.BuildMenu()) {
    auto submenu = std::make_unique<frame::gfx::PopupMenu>();
    for (const PresetBrowser::MenuItem& item : group.items) {
      submenu->AddItem(item.name.c_str(), item.tag,
                       item.ticked ? frame::gfx::PopupMenu::Item::kChecked : frame::gfx::PopupMenu::Item::kNoFlags);
    }
    mMenu.AddItem(group.title.c_str(), std::move(submenu));
  }
}

void PresetStrip::Draw(frame::gfx::Graphics& g) {
  if (!mPlugin) return;
  DrawArrow(g, PreviousArrowRect(), true, mHoverPrev);
  DrawArrow(g, NextArrowRect(), false, mHoverNext);

  const frame::gfx::Rect chip = ChipRect();
  g.FillRoundRect(Theme::kChipBg, chip, kCornerRadius);
  g.DrawRoundRect(Theme::kChipBorder, chip, kCornerRadius, nullptr, kOutline);
  g.DrawText(frame::gfx::Text(kTextSize, Theme::kChipText, frame::gfx::kMonoFont), "PRESET", chip);

  // Names come from file names and may be of any length.
  const frame::gfx::Text nameStyle(kTextSize, Theme::kTextPrimary, frame::gfx::kMonoFont, frame::gfx::EAlign::Near,
                                   frame::gfx::EVAlign::Middle, frame::gfx::EOverflow::Ellipsis);
  // Stored here so IsDirty stops asking for a redraw once this name is on screen.
  mDrawnName = mBrowser.CurrentName();
  g.DrawText(nameStyle, mDrawnName.c_str(), NameRect());
}

void PresetStrip::DrawArrow(frame::gfx::Graphics& g, const frame::gfx::Rect& r, bool pointsLeft, bool hover) {
  g.FillRoundRect(hover ? Theme::kArrowHoverBg : Theme::kArrowBg, r, kCornerRadius);
  if (hover) g.DrawRoundRect(Theme::kChipBorder, r, kCornerRadius, nullptr, kOutline);
  const float cx = r.MW(), cy = r.MH();
  // The tip lies 3 pixels from the centre on the pointing side and the base is 10 pixels tall;
  // pointing left gives an apex at (cx - 3, cy) and base corners at x = cx + 3.
  const float tip = pointsLeft ? -3.0f : 3.0f;
  g.FillTriangle(hover ? Theme::kArrowHoverIcon : Theme::kArrowIcon, cx - tip, cy - 5.0f, cx + tip, cy, cx - tip,
                 cy + 5.0f);
}

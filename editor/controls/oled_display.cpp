/*
 * Draws the read-out inside DrawDimmedWhenDisabled. For an enumerated parameter it turns presses,
 * wheel notches and menu choices into entry indices through EntryOfValue, EntryToNormalized and
 * WrappedEntry. The fixed text and second line change only through their setters, which redraw
 * only on a real change. Value changes call SetDirty(true) so the new value is passed on, while
 * hover and text changes only repaint. The menu is rebuilt from the display texts before each
 * opening.
 */
#include "editor/controls/oled_display.h"

#include <algorithm>

#include "editor/controls/dimmed_layer.h"
#include "editor/controls/enum_choice.h"
#include "editor/theme.h"
#include "frame/gfx/graphics.h"
#include "frame/param.h"

namespace {

using frame::gfx::EAlign;
using frame::gfx::EVAlign;
using frame::gfx::Rect;

constexpr const char* kFont = frame::gfx::kMonoFont;
constexpr float kRadius = 8.0f;
constexpr float kCompactRadius = 4.0f;
constexpr float kInset = 5.0f;
constexpr float kCompactInset = 3.0f;
constexpr float kValueInset = 3.0f;  // further inset of an uncaptioned value
constexpr float kCompactValueInset = 1.0f;
constexpr float kTitleScale = 0.78f;
constexpr float kTitleShare = 0.3f;  // of the inner height, at the top
constexpr float kSubTextScale = 0.75f;
constexpr float kSubTextShare = 0.25f;  // of the inner height, at the bottom
constexpr float kGlyphFromRight = 9.0f;
constexpr float kGlyphHalfWidth = 3.0f;
constexpr float kGlyphClearance = 2.0f;  // between the value text's box and the glyph
constexpr float kHoverRadius = 5.0f;
constexpr float kHoverLine = 0.7f;
const frame::gfx::Color kHoverOutline(45, 232, 150, 30);

}  // namespace

OLEDDisplay::OLEDDisplay(const Rect& bounds, const char* title, float textSize, int paramIdx, const char* suffix)
    : Control(bounds, paramIdx), mTitle(title ? title : ""), mSuffix(suffix ? suffix : ""), mTextSize(textSize) {}

void OLEDDisplay::SetFixedText(const char* text) {
  // A null text counts as empty, so passing null clears it.
  const std::string value = text ? text : "";
  if (value == mFixedText) return;
  mFixedText = value;
  SetDirty(false);
}

void OLEDDisplay::SetSubText(const char* text) {
  const std::string value = text ? text : "";
  if (value == mSubText) return;
  mSubText = value;
  SetDirty(false);
}

std::string OLEDDisplay::ValueText() const {
  // A fixed text replaces both the value and the suffix.
  if (!mFixedText.empty()) return mFixedText;
  if (!GetParam()) return {};
  std::string text;
  CurrentDisplayText(GetParam(), text);
  return text + mSuffix;
}

// Only uncaptioned read-outs shrink; a captioned one only 20 px high still uses the full radius
// and insets.
bool OLEDDisplay::IsCompact() const { return mTitle.empty() && GetRECT().H() <= kCompactHeight; }

int OLEDDisplay::NumEntries() const {
  const frame::Param* param = GetParam();
  return param ? param->NDisplayTexts() : 0;
}

void OLEDDisplay::Draw(frame::gfx::Graphics& g) {
  DrawDimmedWhenDisabled(g, *this, [&] {
    const Rect& rect = GetRECT();
    const bool compact = IsCompact();
    const float radius = compact ? kCompactRadius : kRadius;
    g.FillRoundRect(Theme::kOLEDBg, rect, radius);
    g.DrawRoundRect(Theme::kOLEDBorder, rect, radius, nullptr, 1.0f);

    // Inset 5 px on each side, or 3 px in the compact form.
    const Rect inner = rect.GetPadded(compact ? -kCompactInset : -kInset);
    const float ih = inner.H();
    if (!mTitle.empty()) {
      const frame::gfx::Text style(kTitleScale * mTextSize, Theme::kOLEDTitle, kFont, EAlign::Near, EVAlign::Top);
      // The caption takes the top 30 % of the inner height; with an inner height of 40, that is a
      // 12 px band, and the value sits below it.
      g.DrawText(style, mTitle.c_str(), Rect(inner.L, inner.T, inner.R, inner.T + kTitleShare * ih));
    }
    const std::string value = ValueText();
    if (!value.empty()) {
      // An uncaptioned value gets the whole inner area less a further inset; a captioned one gets
      // the area below the caption band.
      Rect box = mTitle.empty() ? inner.GetPadded(compact ? -kCompactValueInset : -kValueInset)
                                : Rect(inner.L, inner.T + kTitleShare * ih, inner.R, inner.B);
      // Centred in the space left of the selector glyph, never reaching it.
      if (NumEntries() > 0) box.R = std::min(box.R, rect.R - kGlyphFromRight - kGlyphHalfWidth - kGlyphClearance);
      g.DrawText(frame::gfx::Text(mTextSize, Theme::kOLEDText, kFont), value.c_str(), box);
    }
    if (!mSubText.empty()) {
      const frame::gfx::Text style(kSubTextScale * mTextSize, Theme::kOLEDSubText, kFont, EAlign::Center,
                                   EVAlign::Bottom);
      // The second line sits at the bottom of the inner area, in its lowest 25 %.
      g.DrawText(style, mSubText.c_str(), Rect(inner.L, inner.B - kSubTextShare * ih, inner.R, inner.B));
    }
    // The glyph is drawn last, so it sits on top of everything else.
    if (NumEntries() > 0) DrawSelectorGlyph(g);
  });
}

void OLEDDisplay::DrawSelectorGlyph(frame::gfx::Graphics& g) const {
  const Rect& rect = GetRECT();
  // Two small triangles 9 px in from the right edge, pointing towards the centre line with their
  // tips 2 px apart; hovering brightens them and adds the outline.
  const float cx = rect.R - kGlyphFromRight;
  const float cy = rect.MH();
  const frame::gfx::Color& color = mHover ? Theme::kOLEDText : Theme::kOLEDSubText;
  const float w = kGlyphHalfWidth;
  g.FillTriangle(color, cx - w, cy - 5.0f, cx + w, cy - 5.0f, cx, cy - 1.0f);
  g.FillTriangle(color, cx - w, cy + 5.0f, cx + w, cy + 5.0f, cx, cy + 1.0f);
  if (mHover) g.DrawRoundRect(kHoverOutline, rect.GetPadded(-0.5f), kHoverRadius, nullptr, kHoverLine);
}

void OLEDDisplay::BuildMenu() {
  mMenu.Clear();
  const frame::Param* param = GetParam();
  const int n = NumEntries();
  // A missing parameter reads as 0; n is then 0, so no items are added.
  const int current = EntryOfValue(param ? param->Value() : 0.0, n);
  for (int i = 0; i < n; ++i) {
    const int flags = i == current ? frame::gfx::PopupMenu::Item::kChecked : frame::gfx::PopupMenu::Item::kNoFlags;
    // Tag -1, because OnPopupMenuSelection takes the choice by item index, which follows the order
    // of the display texts.
    mMenu.AddItem(param->GetDisplayTextAtIdx(i), -1, flags);
  }
}

void OLEDDisplay::OnMouseDown(float, float, const frame::gfx::MouseMod&) {
  // Unbound and non-enumerated read-outs ignore presses.
  if (NumEntries() == 0 || !GetUI()) return;
  BuildMenu();
  GetUI()->CreatePopupMenu(*this, mMenu, GetRECT());
}

void OLEDDisplay::OnPopupMenuSelection(frame::gfx::PopupMenu* selectedMenu, int) {
  const int n = NumEntries();
  if (!selectedMenu || n == 0) return;
  const int chosen = selectedMenu->GetChosenItemIdx();
  if (chosen < 0 || chosen >= n) return;
  // The entry is written as its normalized position, and SetDirty(true) passes it on.
  SetValue(EntryToNormalized(chosen, n));
  SetDirty(true);
}

void OLEDDisplay::OnMouseWheel(float, float, const frame::gfx::MouseMod&, float d) {
  const int n = NumEntries();
  // Fewer than two entries leave nothing to step to; two or more also guarantee a bound parameter,
  // since NumEntries is 0 without one.
  if (n < 2) return;
  // The sign of d picks the direction, and d = 0 counts as the negative direction; at either end
  // the step wraps round to the other end.
  const int next = WrappedEntry(EntryOfValue(GetParam()->Value(), n), n, d > 0.0f);
  SetValue(EntryToNormalized(next, n));
  SetDirty(true);
}

void OLEDDisplay::OnMouseOver(float, float, const frame::gfx::MouseMod&) {
  // Hover is tracked only for selectors, since all it changes is the glyph and the outline.
  if (NumEntries() == 0 || mHover) return;
  mHover = true;
  SetDirty(false);
}

void OLEDDisplay::OnMouseOut() {
  if (!mHover) return;
  mHover = false;
  SetDirty(false);
}

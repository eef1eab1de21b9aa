/*
 * Draws the three view tabs side by side at equal widths and records their rectangles, which the
 * press and hover handlers hit-test; each tab index maps to its view and label through two
 * parallel tables.
 */
#include "editor/controls/view_tab_bar.h"

#include <algorithm>

#include "editor/theme.h"
#include "frame/gfx/graphics.h"

namespace {

constexpr EViewTab kTabViews[ViewTabBar::kNumTabs] = {kViewMain, kViewFX, kViewMod};
constexpr const char* kTabLabels[ViewTabBar::kNumTabs] = {"MAIN", "FX", "MOD"};
constexpr float kLabelSize = 14.0f;
constexpr float kUnderlineHeight = 3.0f;
constexpr float kLabelBottomInset = 2.0f;  // the label sits just above the underline

}  // namespace

ViewTabBar::ViewTabBar(const frame::gfx::Rect& bounds, TabChangeFunc onTabChange, EViewTab activeTab)
    : frame::gfx::Control(bounds), mOnTabChange(std::move(onTabChange)), mActiveTab(activeTab) {}

// The inset is 18 % of a tab's width clamped to 8 to 18 pixels, and the width never drops below
// 16. A 300-pixel bar gives 100-pixel tabs, an 18-pixel pad and a width of 64; a 120-pixel bar
// gives an 8-pixel pad and a width of 24.
ViewTabBar::Underline ViewTabBar::UnderlineFor(float barWidth) {
  const float tabWidth = barWidth / kNumTabs;
  const float pad = std::clamp(0.18f * tabWidth, 8.0f, 18.0f);
  return {pad, std::max(tabWidth - 2.0f * pad, 16.0f)};
}

int ViewTabBar::TabAt(float x, float y) const {
  for (int i = 0; i < kNumTabs; ++i) {
    if (mTabRects[static_cast<size_t>(i)].Contains(x, y)) return i;
  }
  // -1 means no tab; until the first draw every stored rectangle is empty.
  return -1;
}

void ViewTabBar::OnMouseDown(float x, float y, const frame::gfx::MouseMod&) {
  const int tab = TabAt(x, y);
  if (tab < 0) return;
  mActiveTab = kTabViews[tab];
  if (mOnTabChange) mOnTabChange(mActiveTab);
  SetDirty(false);
}

void ViewTabBar::OnMouseOver(float x, float y, const frame::gfx::MouseMod&) {
  const int tab = TabAt(x, y);
  // Redraws only when the tab under the pointer changes, including changes to or from -1.
  if (tab == mHoverTab) return;
  mHoverTab = tab;
  SetDirty(false);
}

void ViewTabBar::OnMouseOut() {
  if (mHoverTab < 0) return;
  mHoverTab = -1;
  SetDirty(false);
}

void ViewTabBar::Draw(frame::gfx::Graphics& g) {
  const frame::gfx::Rect& r = GetRECT();
  const float tabWidth = r.W() / kNumTabs;
  const Underline underline = UnderlineFor(r.W());
  for (int i = 0; i < kNumTabs; ++i) {
    const float x = r.L + static_cast<float>(i) * tabWidth;
    mTabRects[static_cast<size_t>(i)] = {x, r.T, x + tabWidth, r.B};
    const bool active = kTabViews[i] == mActiveTab;
    if (active) {
      // Centres the underline in the tab; the offset equals the pad unless the 16-pixel minimum
      // width applies.
      const float left = x + (tabWidth - underline.width) / 2.0f;
      g.FillRoundRect(Theme::kAccentPrimary, {left, r.B - kUnderlineHeight, left + underline.width, r.B}, 1.5f);
    }
    // Active wins over hover, so hovering the active tab keeps the accent colour.
    const frame::gfx::Color& color = active           ? Theme::kAccentPrimary
                                     : i == mHoverTab ? Theme::kTextDim
                                                      : Theme::kTextMuted;
    g.DrawText(frame::gfx::Text(kLabelSize, color, frame::gfx::kMonoFont), kTabLabels[i],
               {x, r.T, x + tabWidth, r.B - kLabelBottomInset});
  }
}

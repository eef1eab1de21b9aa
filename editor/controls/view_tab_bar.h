#pragma once

#include <array>
#include <functional>

#include "frame/gfx/control.h"
#include "plugin/view_tab.h"

// The header's MAIN / FX / MOD tabs: three equal tabs, the active one underlined and lit, the one
// under the pointer lighter than the rest. A press on a tab makes it active and calls the
// tab-change function with its view, also when it was active already. The bar highlights the tab
// it was last pressed on and does not follow view changes made elsewhere. Redrawn only when a
// press or the pointer changes it; the hit rectangles come from the last draw, so a press before
// the first draw hits nothing.
class ViewTabBar : public frame::gfx::Control {
 public:
  using TabChangeFunc = std::function<void(EViewTab)>;
  static constexpr int kNumTabs = 3;

  ViewTabBar(const frame::gfx::Rect& bounds, TabChangeFunc onTabChange, EViewTab activeTab = kViewMain);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOver(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(frame::gfx::Graphics& g) override;

  EViewTab GetActiveTab() const { return mActiveTab; }
  int GetHoverTab() const { return mHoverTab; }

  // The geometry of a bar of the given width: inset of the underline from each tab edge and its
  // width.
  struct Underline {
    float pad;
    float width;
  };
  static Underline UnderlineFor(float barWidth);

 private:
  int TabAt(float x, float y) const;

  TabChangeFunc mOnTabChange;
  EViewTab mActiveTab;
  std::array<frame::gfx::Rect, kNumTabs> mTabRects{};
  int mHoverTab = -1;
};

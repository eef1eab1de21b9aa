#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/product_info.h"
#include "frame/gfx/control.h"

// The about and credits overlay: a dark scrim over the whole editor with a centred card holding
// an "About" tab (name, version, description, web and mail links, notice) and an "Open Source"
// tab (the credits, one 16-pixel row per line, scrolled by whole rows with the wheel over the
// card, with a small arrow under the last row while more lines follow). A click outside the card,
// on its close button or the Escape key closes it. Redrawn when it opens and when a tab or the
// scroll position changes. The hit rectangles come from the last draw.
class TolvaneAboutDialog : public frame::gfx::Control {
 public:
  enum class Tab { About, OpenSource };

  static constexpr float kCreditRowHeight = 16.0f;

  TolvaneAboutDialog(const frame::gfx::Rect& bounds, const BK::ProductInfo& info, std::function<void()> onClose);

  void OnMouseDown(float x, float y, const frame::gfx::MouseMod& mod) override;
  void OnMouseWheel(float x, float y, const frame::gfx::MouseMod& mod, float d) override;
  // Escape closes the overlay and is taken; every other key is passed on.
  bool OnKeyDown(float x, float y, const frame::KeyPress& key) override;
  void Draw(frame::gfx::Graphics& g) override;

  // Shows the overlay on its About tab with the credits at their first line.
  void Open();
  void Close();
  Tab GetTab() const { return mTab; }

  const frame::gfx::Rect& GetCardRect() const { return mCardRect; }
  const frame::gfx::Rect& GetCloseRect() const { return mCloseRect; }
  const frame::gfx::Rect& GetAboutTabRect() const { return mAboutTabRect; }
  const frame::gfx::Rect& GetOpenSourceTabRect() const { return mOpenSourceTabRect; }
  const frame::gfx::Rect& GetWebLinkRect() const { return mWebLinkRect; }
  const frame::gfx::Rect& GetMailLinkRect() const { return mMailLinkRect; }
  // The first credits line shown, and the lines drawn by the last draw of the credits.
  int GetCreditsScroll() const { return mCreditsScroll; }
  const std::vector<std::string>& GetVisibleCredits() const { return mVisibleCredits; }

  // The credits as lines: split at line feeds, empty lines kept, a last line without a line feed
  // kept when it is not empty.
  static std::vector<std::string> SplitLines(const char* text);
  // The credits text shown: the record's, or a built-in one when it has none.
  const char* CreditsText() const;
  // "About <name>" ("About" without a name), and "Version <version> (build <build>)" (without the
  // build part when there is no build; empty without a version), at most 127 characters.
  static std::string TitleLine(const BK::ProductInfo& info);
  static std::string VersionLine(const BK::ProductInfo& info);

 private:
  void DrawTab(frame::gfx::Graphics& g, Tab tab, const char* label, float x, float y, float w, float h,
               frame::gfx::Rect& rect);
  void DrawAboutTab(frame::gfx::Graphics& g, const frame::gfx::Rect& body);
  void DrawCreditsTab(frame::gfx::Graphics& g, const frame::gfx::Rect& body);
  int MaxCreditsScroll() const;

  BK::ProductInfo mInfo;
  std::function<void()> mCloseFunc;
  Tab mTab = Tab::About;
  frame::gfx::Rect mCardRect;
  frame::gfx::Rect mCloseRect;
  frame::gfx::Rect mAboutTabRect;
  frame::gfx::Rect mOpenSourceTabRect;
  frame::gfx::Rect mWebLinkRect;
  frame::gfx::Rect mMailLinkRect;
  frame::gfx::Rect mBodyRect;
  std::vector<std::string> mCreditLines;
  int mCreditsScroll = 0;
  int mCreditRows = 0;  // rows the body holds, from the last draw of the credits
  std::vector<std::string> mVisibleCredits;
};

/*
 * Implements the about overlay as a single control. Draw lays out the scrim, card, tabs and body
 * and stores every hit rectangle it draws, and the mouse handlers test those stored rectangles, so
 * input acts on the layout of the last draw. The credits are split into lines once, at
 * construction. The wheel moves a first-line index, which the credits draw clamps again against
 * the rows that fit.
 */
#include "editor/controls/tolvane_about_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/gfx/graphics.h"
#include "frame/gfx/key_codes.h"

namespace {

using frame::gfx::Color;
using frame::gfx::Rect;
using frame::gfx::Text;

constexpr const char* kFont = frame::gfx::kSansFont;

// The overlay's own colours (alpha, red, green, blue).
const Color kScrim{180, 0, 0, 0};
const Color kCardFill{255, 26, 26, 46};
const Color kCardBorder{255, 60, 60, 90};
const Color kTitleColor{255, 240, 240, 255};
const Color kCloseFill{255, 70, 70, 100};
const Color kCloseText{255, 220, 220, 240};
const Color kActiveTabFill{255, 42, 42, 66};
const Color kActiveTabUnderline{255, 68, 102, 170};
const Color kInactiveTabText{255, 170, 187, 204};
const Color kVersionColor{255, 204, 204, 238};
const Color kDescriptionColor{255, 170, 187, 204};
const Color kLinkColor{255, 102, 170, 255};
const Color kNoticeColor{255, 154, 168, 188};
const Color kCreditsColor{255, 204, 204, 238};
const Color kMoreBelowColor{255, 170, 187, 204};

constexpr float kCardHalfWidth = 230.0f;
constexpr float kCardHalfHeight = 190.0f;
constexpr float kCardRadius = 10.0f;
constexpr float kPadding = 18.0f;
constexpr float kTabRowOffset = 54.0f;
constexpr float kTabHeight = 28.0f;
constexpr float kBodyOffset = 96.0f;  // 14 pixels below the tab row
constexpr float kLineHeight = 22.0f;
constexpr float kGap = 12.0f;
constexpr size_t kVersionLineMax = 128;
// The mark under the last credits row while more lines follow: a small arrow pointing down.
constexpr float kMoreBelowHalfWidth = 5.0f;
constexpr float kMoreBelowHeight = 5.0f;
constexpr float kMoreBelowGap = 3.0f;  // below the last row

// Shown when the product record's credits are null or empty.
constexpr const char* kDefaultCredits =
    "This program is built on open-source libraries and typefaces.\n"
    "See the documentation that came with it for their licences.\n";

// Left-aligned, vertically centred text that ends in an ellipsis when it does not fit, used for
// the title and every body row.
Text LeftText(float size, const Color& color) {
  return Text(size, color, kFont, frame::gfx::EAlign::Near, frame::gfx::EVAlign::Middle,
              frame::gfx::EOverflow::Ellipsis);
}

bool NonEmpty(const char* s) { return s && *s; }

}  // namespace

TolvaneAboutDialog::TolvaneAboutDialog(const Rect& bounds, const BK::ProductInfo& info, std::function<void()> onClose)
    : frame::gfx::Control(bounds),
      mInfo(info),
      mCloseFunc(std::move(onClose)),
      mCreditLines(SplitLines(CreditsText())) {}

// Example: "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a"; a null or empty text gives no
// lines.
std::vector<std::string> TolvaneAboutDialog::SplitLines(const char* text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const char* TolvaneAboutDialog::CreditsText() const {
  return NonEmpty(mInfo.credits) ? mInfo.credits : kDefaultCredits;
}

std::string TolvaneAboutDialog::TitleLine(const BK::ProductInfo& info) {
  return info.name ? std::string("About ") + info.name : std::string("About");
}

std::string TolvaneAboutDialog::VersionLine(const BK::ProductInfo& info) {
  // Without a version there is nothing to show, so the result is empty even when a build is set.
  if (!info.version) return {};
  char line[kVersionLineMax];
  // snprintf stops at the buffer's end, so a long version or build is cut to at most 127
  // characters.
  if (NonEmpty(info.build))
    std::snprintf(line, sizeof line, "Version %s (build %s)", info.version, info.build);
  else
    std::snprintf(line, sizeof line, "Version %s", info.version);
  return line;
}

void TolvaneAboutDialog::Open() {
  Hide(false);
  mTab = Tab::About;
  mCreditsScroll = 0;
  SetDirty(false);
}

void TolvaneAboutDialog::Close() {
  Hide(true);
  if (mCloseFunc) mCloseFunc();
}

void TolvaneAboutDialog::OnMouseDown(float x, float y, const frame::gfx::MouseMod&) {
  // A press outside the card or on its close button closes the overlay; the tests below only see
  // presses inside the card.
  if (!mCardRect.Contains(x, y) || mCloseRect.Contains(x, y)) {
    Close();
    return;
  }
  if (mAboutTabRect.Contains(x, y)) {
    mTab = Tab::About;
    SetDirty(false);
    return;
  }
  if (mOpenSourceTabRect.Contains(x, y)) {
    mTab = Tab::OpenSource;
    SetDirty(false);
    return;
  }
  // Links act only on the About tab, since the credits draw empties their rectangles and the tab
  // may change before the next draw.
  if (mTab != Tab::About || !GetUI()) return;
  if (mWebLinkRect.Contains(x, y) && NonEmpty(mInfo.website)) {
    GetUI()->OpenURL(mInfo.website);
  } else if (mMailLinkRect.Contains(x, y) && NonEmpty(mInfo.email)) {
    // The address is prefixed with mailto: before it goes to OpenURL.
    GetUI()->OpenURL((std::string("mailto:") + mInfo.email).c_str());
  }
}

int TolvaneAboutDialog::MaxCreditsScroll() const {
  // The number of lines beyond one screen of rows, or zero when everything fits. Before the first
  // credits draw the row count is zero, so every line counts.
  return std::max(0, static_cast<int>(mCreditLines.size()) - mCreditRows);
}

void TolvaneAboutDialog::OnMouseWheel(float x, float y, const frame::gfx::MouseMod&, float d) {
  if (mTab != Tab::OpenSource || !mBodyRect.Contains(x, y) || d == 0.0f) return;
  // Whole rows: one per notch, at least one per event; upwards shows earlier lines.
  const int rows = std::max(1, static_cast<int>(std::lround(std::fabs(d))));
  const int scroll = std::clamp(mCreditsScroll + (d > 0.0f ? -rows : rows), 0, MaxCreditsScroll());
  // At either end the clamped value does not change, and no redraw is asked for.
  if (scroll == mCreditsScroll) return;
  mCreditsScroll = scroll;
  SetDirty(false);
}

bool TolvaneAboutDialog::OnKeyDown(float, float, const frame::KeyPress& key) {
  if (key.mVirtualKey != frame::gfx::kVK_ESCAPE) return false;
  Close();
  return true;
}

void TolvaneAboutDialog::Draw(frame::gfx::Graphics& g) {
  const Rect& r = GetRECT();
  g.FillRect(kScrim, r);

  mCardRect = {r.MW() - kCardHalfWidth, r.MH() - kCardHalfHeight, r.MW() + kCardHalfWidth, r.MH() + kCardHalfHeight};
  const Rect& c = mCardRect;
  g.FillRoundRect(kCardFill, c, kCardRadius);
  g.DrawRoundRect(kCardBorder, c, kCardRadius, nullptr, 1.0f);

  g.DrawText(LeftText(16.0f, kTitleColor), TitleLine(mInfo).c_str(),
             {c.L + kPadding, c.T + 18.0f, c.R - 46.0f, c.T + 42.0f});

  mCloseRect = {c.R - 40.0f, c.T + 18.0f, c.R - kPadding, c.T + 40.0f};
  g.FillRoundRect(kCloseFill, mCloseRect, 4.0f);
  g.DrawText(Text(13.0f, kCloseText, kFont), "x", mCloseRect);

  // Each tab is a third of the inner width and only two are drawn, so the last third of the row
  // stays empty; a 460-pixel card with 18-pixel padding gives 424 and tabs of about 141 pixels.
  const float tabWidth = ((c.R - kPadding) - (c.L + kPadding)) / 3.0f;
  DrawTab(g, Tab::About, "About", c.L + kPadding, c.T + kTabRowOffset, tabWidth, kTabHeight, mAboutTabRect);
  DrawTab(g, Tab::OpenSource, "Open Source", c.L + kPadding + tabWidth, c.T + kTabRowOffset, tabWidth, kTabHeight,
          mOpenSourceTabRect);

  mBodyRect = {c.L + kPadding, c.T + kBodyOffset, c.R - kPadding, c.B - kPadding};
  if (mTab == Tab::About) {
    DrawAboutTab(g, mBodyRect);
  } else {
    DrawCreditsTab(g, mBodyRect);
    // The About draw sets the link rectangles; clearing them here keeps an earlier About layout
    // from taking clicks.
    mWebLinkRect = {};
    mMailLinkRect = {};
  }
}

void TolvaneAboutDialog::DrawTab(frame::gfx::Graphics& g, Tab tab, const char* label, float x, float y, float w,
                                 float h, Rect& rect) {
  rect = {x, y, x + w, y + h};
  const bool current = tab == mTab;
  g.FillRoundRect(current ? kActiveTabFill : kCardFill, rect, 4.0f);
  if (current) g.FillRect(kActiveTabUnderline, {x, y + h - 2.0f, x + w, y + h});
  g.DrawText(Text(12.0f, current ? kTitleColor : kInactiveTabText, kFont), label, rect);
}

void TolvaneAboutDialog::DrawAboutTab(frame::gfx::Graphics& g, const Rect& body) {
  float y = body.T;
  // Draws one full-width row at y, moves y below it and returns the row, so a link's hit rectangle
  // is exactly its drawn row.
  const auto line = [&](const Text& style, const char* text, float height) {
    const Rect row{body.L, y, body.R, y + height};
    g.DrawText(style, text, row);
    y += height;
    return row;
  };
  if (mInfo.name) {
    g.DrawText(LeftText(20.0f, kTitleColor), mInfo.name, {body.L, y, body.R, y + 28.0f});
    y += 32.0f;
  }
  if (mInfo.version) line(LeftText(12.0f, kVersionColor), VersionLine(mInfo).c_str(), kLineHeight);
  if (NonEmpty(mInfo.description)) line(LeftText(12.0f, kDescriptionColor), mInfo.description, kLineHeight);
  y += kGap;
  // A missing link leaves an empty rectangle rather than the one from an earlier draw.
  mWebLinkRect = NonEmpty(mInfo.website) ? line(LeftText(12.0f, kLinkColor), mInfo.website, kLineHeight) : Rect{};
  mMailLinkRect = NonEmpty(mInfo.email) ? line(LeftText(12.0f, kLinkColor), mInfo.email, kLineHeight) : Rect{};
  if (mInfo.notice) {
    y += kGap;
    line(LeftText(11.0f, kNoticeColor), mInfo.notice, kLineHeight);
  }
}

void TolvaneAboutDialog::DrawCreditsTab(frame::gfx::Graphics& g, const Rect& body) {
  // Rows whose bottom stays at least 2 pixels inside the body.
  mCreditRows = std::max(0, static_cast<int>(std::floor((body.H() - 2.0f) / kCreditRowHeight)));
  // Clamped here because the wheel may have scrolled against an older row count.
  mCreditsScroll = std::clamp(mCreditsScroll, 0, MaxCreditsScroll());
  mVisibleCredits.clear();
  const Text style = LeftText(11.0f, kCreditsColor);
  float y = body.T;
  size_t i = static_cast<size_t>(mCreditsScroll);
  for (; i < mCreditLines.size(); ++i) {
    if (y + kCreditRowHeight > body.B - 2.0f) break;
    g.DrawText(style, mCreditLines[i].c_str(), {body.L, y, body.R, y + kCreditRowHeight});
    mVisibleCredits.push_back(mCreditLines[i]);
    y += kCreditRowHeight;
  }
  // Lines remain only when the loop stopped for lack of room. The arrow's apex points down, 3
  // pixels below the last row. With 16 rows, the arrow spans body offsets 259 to 264, inside the
  // 266-pixel body.
  if (i < mCreditLines.size()) {
    const float cx = body.MW(), top = y + kMoreBelowGap;
    g.FillTriangle(kMoreBelowColor, cx - kMoreBelowHalfWidth, top, cx + kMoreBelowHalfWidth, top, cx,
                   top + kMoreBelowHeight);
  }
}

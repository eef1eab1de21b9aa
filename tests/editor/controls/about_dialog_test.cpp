/*
 * Checks the about dialog's static text helpers against tables of inputs, then drives single
 * dialogs through the headless fixture. Make attaches each dialog hidden over the whole 900 x 640
 * context, with a close function that counts its calls in closes. Each test opens the dialog and
 * renders before it clicks, scrolls or types and reads back rects, tab and scroll state.
 */
#include "editor/controls/tolvane_about_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/gfx/key_codes.h"
#include "tests/editor/controls/control_fixture.h"

namespace {

using frame::gfx::Rect;
using tolvane::editor_test::ControlFixture;
using Lines = std::vector<std::string>;

// A trailing line feed ends the last line rather than starting an empty one, so "a\n\n" gives two
// lines and "\n" gives one empty line. Empty and null text give no lines.
TEST(AboutDialogTextTest, CreditsSplitAtLineFeedsKeepingEmptyLines) {
  const struct {
    const char* text;
    Lines lines;
  } cases[] = {
      {"a\n\nb\n", {"a", "", "b"}}, {"a\nb", {"a", "b"}},  // a last line without a line feed
      {"a\n\n", {"a", ""}},         {"\n", {""}},         {"", {}}, {nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(TolvaneAboutDialog::SplitLines(c.text), c.lines);
  }
}

// Fields are filled by position. A null first field drops the name from the title, and a null
// second field leaves the version line empty even with a build tag. An empty last field drops the
// "(build …)" suffix.
TEST(AboutDialogTextTest, TitleAndVersionLines) {
  const struct {
    BK::ProductInfo info;
    std::string title, version;
  } cases[] = {
      {{"Tolvane", "1.0.0-rc.4", nullptr, nullptr, nullptr, nullptr, nullptr, "dev"},
       "About Tolvane",
       "Version 1.0.0-rc.4 (build dev)"},
      {{"Tolvane", "2", nullptr, nullptr, nullptr, nullptr, nullptr, ""}, "About Tolvane", "Version 2"},
      {{nullptr, "2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "About", "Version 2"},
      {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "dev"}, "About", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TolvaneAboutDialog::TitleLine(c.info), c.title);
    EXPECT_EQ(TolvaneAboutDialog::VersionLine(c.info), c.version);
  }
  // A 300-character version still yields a line of only 127 characters.
  const std::string longVersion(300, '9');
  const BK::ProductInfo info{nullptr, longVersion.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, "dev"};
  EXPECT_EQ(TolvaneAboutDialog::VersionLine(info).size(), 127u);
}

class AboutDialogTest : public ControlFixture {
 protected:
  TolvaneAboutDialog* Make(const BK::ProductInfo& info) {
    auto* dialog = Attach(new TolvaneAboutDialog({0, 0, 900, 640}, info, [this] { ++closes; }));
    dialog->Hide(true);
    return dialog;
  }
  int closes = 0;
};

// Empty strings count as absent, so no link rects are laid out. With null credits, the Open Source
// tab shows the dialog's own CreditsText split into lines.
TEST_F(AboutDialogTest, EmptyRecordShowsNoLinksAndTheBuiltInCredits) {
  auto* dialog = Make({nullptr, nullptr, nullptr, "", "", "", nullptr, nullptr});
  dialog->Open();
  driver->Render();
  EXPECT_TRUE(dialog->GetWebLinkRect().Empty());
  EXPECT_TRUE(dialog->GetMailLinkRect().Empty());
  driver->Click(dialog->GetOpenSourceTabRect().MW(), dialog->GetOpenSourceTabRect().MH());
  driver->Render();
  EXPECT_EQ(dialog->GetVisibleCredits(), TolvaneAboutDialog::SplitLines(dialog->CreditsText()));
  EXPECT_FALSE(dialog->GetVisibleCredits().empty());
}

// A plain letter returns false, so the key can go on to other controls. Escape is consumed, hides
// the dialog and calls the close function exactly once.
TEST_F(AboutDialogTest, ClosingCallsTheCloseFunctionAndOtherKeysPassOn) {
  auto* dialog = Make({"X", "1", nullptr, nullptr, nullptr, nullptr, "a\nb\n", nullptr});
  dialog->Open();
  driver->Render();
  frame::KeyPress key;
  key.mVirtualKey = 'A';
  EXPECT_FALSE(dialog->OnKeyDown(0, 0, key));
  EXPECT_FALSE(dialog->IsHidden());
  key.mVirtualKey = frame::gfx::kVK_ESCAPE;
  EXPECT_TRUE(dialog->OnKeyDown(0, 0, key));
  EXPECT_TRUE(dialog->IsHidden());
  EXPECT_EQ(closes, 1);
}

// The dialog is shown with Hide(false) instead of Open and is never rendered. A click at the
// centre of its bounds must still hide it.
TEST_F(AboutDialogTest, ClickBeforeTheFirstDrawClosesIt) {
  auto* dialog = Make({"X", "1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  dialog->Hide(false);
  driver->Click(450, 320);
  EXPECT_TRUE(dialog->IsHidden());
}

TEST_F(AboutDialogTest, ShortCreditsDoNotScroll) {
  auto* dialog = Make({"X", "1", nullptr, nullptr, nullptr, nullptr, "a\n\nb\n", nullptr});
  dialog->Open();
  driver->Render();
  driver->Click(dialog->GetOpenSourceTabRect().MW(), dialog->GetOpenSourceTabRect().MH());
  driver->Render();
  driver->Wheel(450, 400, -3);
  driver->Render();
  EXPECT_EQ(dialog->GetCreditsScroll(), 0);
  EXPECT_EQ(dialog->GetVisibleCredits(), (Lines{"a", "", "b"}));
  // Nothing follows, so nothing under the three rows hints at more.
  const Rect& card = dialog->GetCardRect();
  const frame::gfx::Color cardFill(255, 26, 26, 46);
  // The region runs from under the three credit rows (the body starts 96 pixels below the card top
  // and 18 in from its sides) down to 12 pixels above the card bottom. Every pixel in it must be
  // plain card fill.
  EXPECT_EQ(Count({card.L + 18, card.T + 96 + 3 * TolvaneAboutDialog::kCreditRowHeight, card.R - 18, card.B - 12},
                  [&](const frame::gfx::Color& c) { return c != cardFill; }),
            0);
}

}  // namespace

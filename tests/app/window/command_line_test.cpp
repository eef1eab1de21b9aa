/*
 * Checks the main window's command-line parsing, its menus and its choice of audio configuration
 * tool. ParseCommandLine is fed argument vectors and its CommandLine fields are compared. The main
 * menu model is compared with the application menu resource, and the resource menu's entry and
 * pop-up counts are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/app_dialog.h"
#include "app/app_main.h"
#include "app/app_resources.h"

namespace {

// "--screenshot" takes the next argument as its path whatever it looks like, and a later
// "--screenshot" wins. A trailing one with no value changes nothing. Options are case-sensitive,
// only the first unknown option is kept, and plain arguments such as "file" and "-" are ignored.
TEST(AppCommandLine, ReadsItsOptionsAndIgnoresOtherArguments) {
  const struct {
    std::vector<const char*> args;
    const char* screenshot;
    bool noIO;
    bool help;
    const char* unknown;
  } cases[] = {
      {{"tolvane"}, "", false, false, ""},
      {{"tolvane", "--no-io"}, "", true, false, ""},
      {{"tolvane", "--screenshot", "a.png"}, "a.png", false, false, ""},
      {{"tolvane", "--screenshot", "--no-io"}, "--no-io", false, false, ""},  // the option becomes the path
      {{"tolvane", "--no-io", "--screenshot"}, "", true, false, ""},          // a trailing option is skipped
      {{"tolvane", "--screenshot", ""}, "", false, false, ""},
      {{"tolvane", "--screenshot", "", "--no-io"}, "", true, false, ""},
      {{"tolvane", "file", "-", "--screenshot", "b.png", "--screenshot", "c.png"}, "c.png", false, false, ""},
      {{"tolvane", "--help"}, "", false, true, ""},
      {{"tolvane", "--no-io", "-h"}, "", true, true, ""},
      {{"tolvane", "--screenshot", "-x"}, "-x", false, false, ""},  // a path, whatever it looks like
      {{"tolvane", "-x", "--NO-IO"}, "", false, false, "-x"},
      {{"tolvane", "--no-io", "--NO-IO", "--help"}, "", true, true, "--NO-IO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine options = ParseCommandLine(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(options.screenshotPath, c.screenshot);
    EXPECT_EQ(options.noIO, c.noIO);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.unknownOption, c.unknown);
  }
}

// The commands are gathered across both pop-ups in order, so the expected list also fixes which
// pop-up each command lives in: Preferences and Quit under File, About and the manual under Help.
TEST(AppMenu, MainMenuIsTheApplicationMenuWithCommandsForTheMainWindow) {
  const shell::MenuBarModel bar = BuildMainMenu();
  const shell::MenuBarModel application = shell::LoadMenu(ApplicationMenu());
  ASSERT_EQ(bar.size(), application.size());
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].title, "&File");
  EXPECT_EQ(bar[1].title, "&Help");
  std::vector<int> commands;
  for (const shell::Menu& menu : bar)
    for (const shell::MenuItem& item : menu.items) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<int>{ID_PREFERENCES, ID_QUIT, ID_ABOUT, ID_READ_MANUAL}));
  EXPECT_EQ(bar[0].items[0].text, "&Preferences...\tCtrl+,");
  EXPECT_EQ(bar[0].items[1].text, "&Quit\tCtrl+Q");
}

// Fourteen table entries, counting the pop-up and end markers, load into three pop-ups.
TEST(AppMenu, ResourceMenuHoldsItsFourteenEntries) {
  EXPECT_EQ(ResourceMenu().size(), 14u);
  EXPECT_EQ(shell::LoadMenu(ResourceMenu()).size(), 3u);
}

// Only PulseAudio and JACK have a tool, and a null driver name yields null rather than failing.
TEST(AppConfigTool, FitsTheDriver) {
  EXPECT_STREQ(AudioConfigToolFor("PulseAudio"), "pavucontrol");
  EXPECT_STREQ(AudioConfigToolFor("JACK"), "qjackctl");
  EXPECT_EQ(AudioConfigToolFor("ALSA"), nullptr);
  EXPECT_EQ(AudioConfigToolFor(nullptr), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/tolvane_about_dialog.h"
#include "editor/tolvane_config.h"

namespace {

const BK::ProductInfo& kInfo = TolvaneConfig::kProductInfo;

TEST(ProductInfoTest, FixedFieldsAndAddresses) {
  EXPECT_STREQ(kInfo.name, "Tolvane");
  EXPECT_STREQ(kInfo.version, "1.0.0-rc.4");
  EXPECT_STREQ(kInfo.build, "dev");
  ASSERT_TRUE(kInfo.notice && kInfo.website && kInfo.email && kInfo.description);
  EXPECT_EQ(std::string(kInfo.website).rfind("https://", 0), 0u);
  EXPECT_NE(std::string(kInfo.email).find('@'), std::string::npos);
  EXPECT_EQ(std::string(kInfo.email).find(':'), std::string::npos);  // the overlay adds "mailto:"
}

// The credits: a heading, an empty line, then three lines per project: "<name> - <home page>",
// "  <role> (<licence>)" and an empty line.
TEST(ProductInfoTest, CreditsFollowTheirLayout) {
  const auto lines = TolvaneAboutDialog::SplitLines(kInfo.credits);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Tolvane is built on the shoulders of giants.");
  EXPECT_EQ(lines[1], "");
  ASSERT_EQ((lines.size() - 2) % 3, 0u);
  std::vector<std::string> projects;
  for (size_t i = 2; i < lines.size(); i += 3) {
    SCOPED_TRACE(lines[i]);
    const size_t dash = lines[i].find(" - https://");
    ASSERT_NE(dash, std::string::npos);
    projects.push_back(lines[i].substr(0, dash));
    EXPECT_EQ(lines[i + 1].rfind("  ", 0), 0u);
    EXPECT_EQ(lines[i + 1].back(), ')');
    EXPECT_NE(lines[i + 1].find(" ("), std::string::npos);
    EXPECT_EQ(lines[i + 2], "");
  }
  // The libraries the program links for its own code and the typefaces it ships.
  EXPECT_EQ(projects, (std::vector<std::string>{"RtAudio", "RtMidi", "GTK", "GLib", "cairo", "FreeType", "Roboto",
                                                "JetBrains Mono"}));
}

}  // namespace

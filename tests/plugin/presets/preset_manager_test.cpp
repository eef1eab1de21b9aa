/*
 * Tests PresetManager, which places its preset root below the home folder and creates it with
 * Factory and User subfolders. It lists preset files as entries grouped into categories and keeps
 * a current entry index. The fixture points HOME at a TempDir and fixes the umask at 022, so each
 * test starts from an empty home and the expected folder mode 0755 does not depend on the
 * environment; TearDown restores both. Tests make their files first, then construct a manager and
 * read its entries and categories.
 */
#include "plugin/presets/preset_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "frame/home_folder.h"

#include "tests/plugin/presets/preset_test_support.h"

namespace brackwell::presets {
namespace {

namespace fs = std::filesystem;

// Where the tests expect the root below the home folder for the product name they pass.
const std::string kRootBelowHome = "/Library/Application Support/Brackwell/Tolvane/Presets";

// Points HOME at a fresh temporary folder (umask 022) for the test, and restores both after.
class PresetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mHome.Valid());
    // HOME may be unset; mSavedHome then stays empty and TearDown unsets HOME instead of setting
    // it to an empty string.
    if (const char* home = std::getenv("HOME")) mSavedHome = home;
    ::setenv("HOME", mHome.Path().c_str(), 1);
    // umask returns the previous mask, which TearDown puts back.
    mSavedUmask = ::umask(022);
  }

  void TearDown() override {
    ::umask(mSavedUmask);
    if (mSavedHome)
      ::setenv("HOME", mSavedHome->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  std::string Root() const { return mHome.Path() + kRootBelowHome; }

  // Makes a file (with its folders) below the preset root.
  void MakeFile(const std::string& relative) const {
    fs::create_directories(fs::path(Root() + "/" + relative).parent_path());
    // The contents are only the magic; listing goes by name and extension, so the bytes need not
    // form a valid preset.
    test::WriteFileBytes(Root() + "/" + relative, {'T', 'L', 'V', 'P'});
  }

  void MakeFolder(const std::string& relative) const { fs::create_directories(Root() + "/" + relative); }

  test::TempDir mHome;
  std::optional<std::string> mSavedHome;
  mode_t mSavedUmask = 022;
};

mode_t ModeOf(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return 0;
  // Only a folder gives its permission bits; a missing path or a file gives 0, so a check for 0755
  // also proves the path is a folder.
  return S_ISDIR(status.st_mode) ? (status.st_mode & 07777) : 0;
}

TEST_F(PresetManagerTest, FreshHomeGetsTheFolderTreeAndNoEntries) {
  const PresetManager manager("Tolvane", ".tlvp");
  EXPECT_EQ(manager.GetRoot(), Root());
  // Every missing folder on the way is made, 0755.
  for (const std::string& folder : {mHome.Path() + "/Library", mHome.Path() + "/Library/Application Support/Brackwell",
                                    Root(), Root() + "/Factory", Root() + "/User"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(ModeOf(folder), 0755u);
  }
  EXPECT_TRUE(manager.GetEntries().empty());
  EXPECT_TRUE(manager.GetCategories().empty());
  // With no entries the current index is -1.
  EXPECT_EQ(manager.GetCurrent(), -1);
  EXPECT_EQ(manager.GetProductName(), "Tolvane");
  EXPECT_EQ(manager.GetExtension(), ".tlvp");
}

struct ExpectedEntry {
  std::string name;
  std::string category;
  std::string path;  // below the root
  bool factory;
};

struct ExpectedCategory {
  std::string name;
  // Indices into GetEntries, in order.
  std::vector<int> entries;
};

struct ScanCase {
  const char* name;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<ExpectedEntry> entries;
  std::vector<ExpectedCategory> categories;
};

// Within Factory, then User, the folder's own files come first and then one category per
// subfolder, each sorted byte-wise: "B" before "a" and "10" before "9". A category is a run of
// consecutive entries, so Bells appears twice when both Factory and User have it, and an empty
// folder makes none. Names starting with a dot, other or upper-case extensions, and files two
// folders deep are not listed.
std::vector<ScanCase> ScanCases() {
  return {
      {"own files, then category folders",
       {"User/b.tlvp", "User/A.tlvp", "User/Bells/x.tlvp"},
       {},
       {{"A", "User", "User/A.tlvp", false},
        {"b", "User", "User/b.tlvp", false},
        {"x", "Bells", "User/Bells/x.tlvp", false}},
       {{"User", {0, 1}}, {"Bells", {2}}}},
      {"hidden names, other extensions and upper case are not listed",
       {"User/.hidden.tlvp", "User/notes.txt", "User/x.TLVP", "User/tlvp", "User/Bells/.y.tlvp", "User/Bells/y.tlvpx",
        "User/.Hidden/z.tlvp"},
       {},
       {},
       {}},
      {"one level of category folders; there names alone count",
       {"User/Bells/Deep/y.tlvp"},
       {"User/Bells/z.tlvp"},
       {{"z", "Bells", "User/Bells/z.tlvp", false}},
       {{"Bells", {0}}}},
      {"the name keeps every dot but the last",
       {"Factory/a.b.tlvp"},
       {},
       {{"a.b", "Factory", "Factory/a.b.tlvp", true}},
       {{"Factory", {0}}}},
      {"byte-wise order, Factory before User, runs not merged",
       {"User/Bells/u.tlvp", "User/9.tlvp", "User/10.tlvp", "Factory/Bells/f.tlvp", "Factory/a.tlvp", "Factory/B.tlvp",
        "Factory/Pads/p.tlvp"},
       {"Factory/Empty"},
       {{"B", "Factory", "Factory/B.tlvp", true},
        {"a", "Factory", "Factory/a.tlvp", true},
        {"f", "Bells", "Factory/Bells/f.tlvp", true},
        {"p", "Pads", "Factory/Pads/p.tlvp", true},
        {"10", "User", "User/10.tlvp", false},
        {"9", "User", "User/9.tlvp", false},
        {"u", "Bells", "User/Bells/u.tlvp", false}},
       {{"Factory", {0, 1}}, {"Bells", {2}}, {"Pads", {3}}, {"User", {4, 5}}, {"Bells", {6}}}},
      {"a folder named like a preset is a category folder",
       {"User/Keys.tlvp/k.tlvp"},
       {},
       {{"k", "Keys.tlvp", "User/Keys.tlvp/k.tlvp", false}},
       {{"Keys.tlvp", {0}}}},
  };
}

TEST_F(PresetManagerTest, ScanOrderAndCategories) {
  for (const ScanCase& c : ScanCases()) {
    SCOPED_TRACE(c.name);
    // Each case starts without the tree, and the manager creates it again.
    fs::remove_all(mHome.Path() + "/Library");
    for (const std::string& file : c.files) MakeFile(file);
    for (const std::string& folder : c.folders) MakeFolder(folder);

    const PresetManager manager("Tolvane", ".tlvp");
    ASSERT_EQ(manager.NEntries(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE(i);
      const PresetManager::Entry& entry = manager.GetEntries()[i];
      EXPECT_EQ(entry.name, c.entries[i].name);
      EXPECT_EQ(entry.category, c.entries[i].category);
      EXPECT_EQ(entry.path, Root() + "/" + c.entries[i].path);
      EXPECT_EQ(entry.factory, c.entries[i].factory);
    }
    ASSERT_EQ(manager.GetCategories().size(), c.categories.size());
    for (size_t i = 0; i < c.categories.size(); ++i) {
      EXPECT_EQ(manager.GetCategories()[i].name, c.categories[i].name);
      EXPECT_EQ(manager.GetCategories()[i].entries, c.categories[i].entries);
    }
    EXPECT_EQ(manager.GetCurrent(), -1);
  }
}

TEST_F(PresetManagerTest, LinksAreFollowedAndBrokenOnesSkipped) {
  MakeFile("elsewhere/real.tlvp");
  MakeFolder("User");
  // The link target lies outside Factory and User, so real.tlvp is listed only through the folder
  // link, in a category named after the link.
  fs::create_symlink(Root() + "/elsewhere/real.tlvp", Root() + "/User/linked.tlvp");
  fs::create_symlink(Root() + "/elsewhere/gone.tlvp", Root() + "/User/broken.tlvp");
  fs::create_directory_symlink(Root() + "/elsewhere", Root() + "/User/Linked Folder");

  const PresetManager manager("Tolvane", ".tlvp");
  // The file link and the file reached through the folder link are listed; the broken link is
  // skipped.
  ASSERT_EQ(manager.NEntries(), 2);
  EXPECT_EQ(manager.GetEntries()[0].name, "linked");
  EXPECT_EQ(manager.GetEntries()[0].category, "User");
  EXPECT_EQ(manager.GetEntries()[1].name, "real");
  EXPECT_EQ(manager.GetEntries()[1].category, "Linked Folder");
}

// A file or folder name that is not UTF-8 is shown with U+FFFD for its bad bytes; the path keeps
// them, so that the file still loads.
TEST_F(PresetManagerTest, NamesThatAreNotUtf8AreShownWithReplacementCharacters) {
  MakeFile("User/a_\xff\xfe.tlvp");
  MakeFile("User/Caf\xe9/b\xc3\xa9.tlvp");
  const PresetManager manager("Tolvane", ".tlvp");
  ASSERT_EQ(manager.NEntries(), 2);
  // Each of the two bad bytes becomes its own U+FFFD, the three bytes EF BF BD in UTF-8, while the
  // path keeps the raw bytes.
  EXPECT_EQ(manager.GetEntries()[0].name, "a_\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(manager.GetEntries()[0].path, Root() + "/User/a_\xff\xfe.tlvp");
  EXPECT_TRUE(fs::exists(manager.GetEntries()[0].path));
  // A valid two-byte UTF-8 sequence is kept as it is; only the lone byte in the folder name is
  // replaced.
  EXPECT_EQ(manager.GetEntries()[1].name, "b\xc3\xa9");
  EXPECT_EQ(manager.GetEntries()[1].category, "Caf\xEF\xBF\xBD");
  // Index 1, because User's own file forms category 0.
  EXPECT_EQ(manager.GetCategories()[1].name, "Caf\xEF\xBF\xBD");
}

TEST_F(PresetManagerTest, UnusableTreeYieldsNoEntries) {
  // The preset root is a file: nothing can be made below it and nothing is listed.
  fs::create_directories(fs::path(Root()).parent_path());
  test::WriteFileBytes(Root(), {1});
  const PresetManager manager("Tolvane", ".tlvp");
  EXPECT_EQ(manager.NEntries(), 0);
  EXPECT_TRUE(manager.GetCategories().empty());
}

TEST_F(PresetManagerTest, CurrentHoldsOnlyAnEntryIndex) {
  MakeFile("User/a.tlvp");
  MakeFile("User/b.tlvp");
  PresetManager manager("Tolvane", ".tlvp");
  // With two entries, 0 and 1 are valid; 2 and -5 are not and give -1 rather than a clamped index.
  for (const auto& [set, expected] : std::vector<std::pair<int, int>>{{1, 1}, {0, 0}, {2, -1}, {-5, -1}}) {
    manager.SetCurrent(set);
    EXPECT_EQ(manager.GetCurrent(), expected) << "set " << set;
  }
}

TEST(PresetManager, RootFollowsTheHomeFolder) {
  struct Case {
    std::string home;
    std::string root;
  };
  const Case cases[] = {
      {"/home/someone", "/home/someone/Library/Application Support/Brackwell/Tolvane/Presets"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    // An empty home gives an empty root, not a path relative to the current folder.
    EXPECT_EQ(PresetManager::GetPresetsRoot("Tolvane", c.home), c.root);
  }

  std::optional<std::string> saved;
  if (const char* home = std::getenv("HOME")) saved = home;
  // Covers HOME unset and HOME empty; without a fixture, the test saves and restores HOME itself.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(home ? "empty" : "unset");
    if (home)
      ::setenv("HOME", home, 1);
    else
      ::unsetenv("HOME");
    // Never a folder that every local user can write to.
    EXPECT_NE(PresetManager::GetPresetsRoot("Tolvane").rfind("/tmp/", 0), 0u);
    // The one-argument form must agree with the two-argument form given frame::HomeFolder().
    EXPECT_EQ(PresetManager::GetPresetsRoot("Tolvane"), PresetManager::GetPresetsRoot("Tolvane", frame::HomeFolder()));
  }
  if (saved)
    ::setenv("HOME", saved->c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST(PresetManager, WithoutARootNothingIsCreatedOrListed) {
  test::TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const fs::path savedFolder = fs::current_path();
  fs::current_path(dir.Path());  // a relative "Factory" or "User" must not appear here
  // An explicitly empty root.
  PresetManager manager("Tolvane", ".tlvp", "");
  EXPECT_EQ(manager.GetRoot(), "");
  EXPECT_EQ(manager.NEntries(), 0);
  EXPECT_TRUE(manager.GetCategories().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  fs::current_path(savedFolder);
}

TEST(PresetManager, MkdirRecursiveMakesEveryMissingFolder) {
  test::TempDir dir;
  ASSERT_TRUE(dir.Valid());
  const mode_t saved = ::umask(022);
  // Repeating "a/b/c" shows an existing path is accepted; the others cover doubled and trailing
  // slashes and names with a space or non-ASCII bytes.
  for (const std::string relative : {"a/b/c", "a/b/c", "x//y/", "with space/ü"}) {
    SCOPED_TRACE(relative);
    PresetManager::MkdirRecursive(dir.Path() + "/" + relative);
    EXPECT_EQ(ModeOf(dir.Path() + "/" + relative), 0755u);
  }
  // Intermediate folders get 0755 too, not only the leaf.
  EXPECT_EQ(ModeOf(dir.Path() + "/a/b"), 0755u);
  PresetManager::MkdirRecursive("");  // nothing to make
  ::umask(saved);
}

TEST(PresetManager, StripExtension) {
  // Cuts at the last dot whatever follows, so "a.b.tlvp" keeps "a.b", ".tlvp" leaves nothing, a
  // trailing dot is dropped and a name without a dot is unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"Pad.tlvp", "Pad"}, {"a.b.tlvp", "a.b"}, {"NoDot", "NoDot"}, {".tlvp", ""}, {"trailing.", "trailing"}, {"", ""},
  };
  for (const auto& [name, stripped] : cases) EXPECT_EQ(PresetManager::StripExtension(name), stripped) << name;
}

}  // namespace
}  // namespace brackwell::presets

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "frame/byte_chunk.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/tolvane_plugin.h"
#include "tests/plugin/tolvane_plugin_test_support.h"

namespace {

namespace fs = std::filesystem;
using tolvane::test::MakeTolvane;

// A fresh folder for one test, removed with everything in it.
class SaveFolder {
 public:
  SaveFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-save-XXXXXX").string();
    if (::mkdtemp(pattern.data())) mPath = pattern;
  }
  SaveFolder(const SaveFolder&) = delete;
  SaveFolder& operator=(const SaveFolder&) = delete;
  ~SaveFolder() {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
  }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  // Every name in the folder, sub-folders included, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(mPath))
      names.push_back(fs::relative(item.path(), mPath).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string mPath;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Limits the size of files this process may write, as a full disk does (root included), and
// ignores the signal that would otherwise end the process at the limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &mSaved);
    mSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = mSaved;
    limit.rlim_cur = bytes;
    mActive = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mSavedHandler);
  }
  bool Active() const { return mActive; }

 private:
  rlimit mSaved{};
  void (*mSavedHandler)(int) = nullptr;
  bool mActive = false;
};

TEST(TolvanePluginSave, ASaveIsOnDiskWhenItReturns) {
  SaveFolder folder;
  const auto plugin = MakeTolvane(48000.0, false);
  const std::string path = folder.File("saved.tlvp");
  ASSERT_TRUE(plugin->SaveProjectToFile(path.c_str()));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"saved.tlvp"});
  frame::ByteChunk expected;
  ASSERT_TRUE(plugin->SerializeParams(expected));
  const std::string bytes = Contents(path);
  ASSERT_EQ(bytes.size(), 8u + static_cast<size_t>(expected.Size()));
  EXPECT_EQ(bytes.substr(0, 4), "TLVP");
  EXPECT_EQ(bytes.substr(8), std::string(reinterpret_cast<const char*>(expected.GetData()), expected.Size()));
}

// Paths that cannot hold the file: the save says so and leaves nothing behind (root included).
TEST(TolvanePluginSave, ASaveThatCannotBeWrittenReportsFailure) {
  SaveFolder folder;
  fs::create_directory(folder.File("a folder"));
  std::ofstream(folder.File("plain file")) << "x";
  const std::vector<std::string> before = folder.Names();
  const auto plugin = MakeTolvane(48000.0, false);
  const std::string cases[] = {
      folder.File("missing folder/x.tlvp"),  // the folder does not exist
      folder.File("a folder"),               // the path names a folder
      folder.File("plain file/x.tlvp"),      // a file where a folder should be
      "",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(plugin->SaveProjectToFile(path.c_str()));
    EXPECT_EQ(folder.Names(), before);
  }
  EXPECT_FALSE(plugin->SaveProjectToFile(nullptr));
}

// A disk with no room for the file: the save fails, the older file stays whole, no temporary file
// is left.
TEST(TolvanePluginSave, AFullDiskKeepsTheOlderFile) {
  SaveFolder folder;
  const std::string path = folder.File("older.tlvp");
  std::ofstream(path) << "older";
  const auto plugin = MakeTolvane(48000.0, false);
  {
    FileSizeLimit full(100);
    if (!full.Active()) GTEST_SKIP() << "no file size limit can be set here";
    EXPECT_FALSE(plugin->SaveProjectToFile(path.c_str()));
  }
  EXPECT_EQ(Contents(path), "older");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"older.tlvp"});
}

// Deleting the plug-in waits for chunk files still being written, so a host that exits right
// after finds them all on disk and no temporary file left.
TEST(TolvanePluginSave, DeletingThePluginWaitsForWritesInFlight) {
  SaveFolder folder;
  auto plugin = MakeTolvane(48000.0, false);
  frame::ByteChunk chunk;
  ASSERT_TRUE(plugin->SerializeParams(chunk));
  constexpr int kWrites = 100;
  std::vector<std::string> expected;
  for (int i = 0; i < kWrites; ++i) {
    const std::string name = "async" + std::to_string(1000 + i) + ".tlvp";
    expected.push_back(name);
    ASSERT_TRUE(brackwell::presets::WriteChunkFileAsync(folder.File(name).c_str(), chunk,
                                                        brackwell::presets::kPresetFileMagic));
  }
  plugin.reset();
  EXPECT_EQ(brackwell::presets::ChunkFileWritesInFlight(), 0);
  EXPECT_EQ(folder.Names(), expected);
}

}  // namespace

/*
 * Tests resource look-up on a Linux file system: finding a file in a shared folder under HOME, and
 * the order in which LocateResource tries places. The fixture points HOME at a fresh temporary
 * folder holding Music/Sub/Resources, and restores HOME afterwards. One test also puts files in a
 * resources folder beside the test program. Those files are named with the process id and removed
 * in TearDown. Another test checks that relative names are not looked up in the current folder.
 */
#include "frame/resource_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace frame {
namespace {

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink does not terminate the text, so the returned length bounds the string. On failure the
  // path is empty, and so is the folder.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  return path.substr(0, path.rfind('/'));
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A HOME of its own with a shared resource folder, and a resource folder beside the test program.
class ResourcePaths : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so pattern then holds the new folder's name.
    char pattern[] = "/tmp/tolvane-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mHome = pattern;
    const char* oldHome = std::getenv("HOME");
    mHadHome = oldHome != nullptr;
    // Whether HOME existed is kept separately, so TearDown can unset it instead of setting an
    // empty value.
    if (oldHome) mOldHome = oldHome;
    setenv("HOME", mHome.c_str(), 1);
    mShared = mHome + "/Music/Sub/Resources";
    // The path is quoted for the shell; mkdir -p makes every missing folder along it.
    ASSERT_EQ(system(("mkdir -p '" + mShared + "'").c_str()), 0);
  }

  // The resource folder beside the test program. Only one test uses it, so that tests run in
  // parallel processes never share it; it is removed again when this test made it.
  void MakeResourceFolder() {
    mBundle = ExecutableFolder() + "/resources";
    // mkdir returns 0 only when it made the folder, so a folder that was already there is left in
    // place by TearDown.
    mCreatedBundle = mkdir(mBundle.c_str(), 0755) == 0;
    mUnique = "tolvane-test-" + std::to_string(getpid());
  }

  void TearDown() override {
    if (!mBundle.empty()) {
      // Only this process's two files are removed. rmdir then succeeds only if the folder is
      // empty.
      std::remove((mBundle + "/" + mUnique + ".ttf").c_str());
      std::remove((mBundle + "/" + mUnique + "-both.ttf").c_str());
    }
    if (mCreatedBundle) rmdir(mBundle.c_str());
    ASSERT_EQ(system(("rm -rf '" + mHome + "'").c_str()), 0);
    if (mHadHome)
      setenv("HOME", mOldHome.c_str(), 1);
    else
      unsetenv("HOME");
  }

  std::string mHome, mOldHome, mShared, mBundle, mUnique;
  bool mHadHome = false;
  bool mCreatedBundle = false;
};

TEST_F(ResourcePaths, SharedLocationNeedsTheExtensionAndTheSubPath) {
  Touch(mShared + "/Font.ttf");
  struct Case {
    const char* fileName;
    const char* type;
    const char* subPath;
    bool found;
  };
  // The file is expected under HOME/Music/<subPath>/Resources, so a null or different subPath
  // finds nothing. Any folder part of fileName is ignored. Each found case expects the path of
  // Font.ttf as it exists on disk.
  const Case cases[] = {
      {"Font.ttf", "ttf", "Sub", true},
      {"Font.TTF", "ttf", "Sub", true},  // the extension is compared without regard to case
      {"some/folder/Font.ttf", "ttf", "Sub", true},
      {"Font.ttf", "otf", "Sub", false},
      {"Font", "ttf", "Sub", false},  // no "." : the whole name is the extension
      {"Font.ttf", "ttf", nullptr, false},
      {"Font.ttf", "ttf", "Other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Starting from "stale" shows that the result is cleared when nothing is found.
    std::string result = "stale";
    EXPECT_EQ(GetResourcePathFromSharedLocation(c.fileName, c.type, result, c.subPath), c.found);
    EXPECT_EQ(result, c.found ? mShared + "/Font.ttf" : "");
  }
}

TEST_F(ResourcePaths, LookUpOrderIsResourceFolderThenSharedThenPlainPath) {
  MakeResourceFolder();
  Touch(mBundle + "/" + mUnique + ".ttf");
  Touch(mBundle + "/" + mUnique + "-both.ttf");
  Touch(mShared + "/" + mUnique + "-both.ttf");
  Touch(mShared + "/SharedOnly.ttf");
  Touch(mHome + "/plainfile");

  EXPECT_EQ(GetResourceFolder(), mBundle);
  struct Case {
    std::string fileName;
    std::string result;  // empty: not found
  };
  // A file present in both places comes from the resource folder, which is tried first. A name
  // found in neither, but given as an existing full path, is returned as it is.
  const Case cases[] = {
      {mUnique + ".ttf", mBundle + "/" + mUnique + ".ttf"},
      {mUnique + ".TTF", mBundle + "/" + mUnique + ".ttf"},
      {mUnique + "-both.ttf", mBundle + "/" + mUnique + "-both.ttf"},
      {"SharedOnly.ttf", mShared + "/SharedOnly.ttf"},
      {mHome + "/plainfile", mHome + "/plainfile"},  // no extension, but an existing path
      {"Missing.ttf", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    std::string result;
    EXPECT_EQ(LocateResource(c.fileName.c_str(), "ttf", result, "com.brackwell.tolvane", nullptr, "Sub"),
              !c.result.empty());
    if (!c.result.empty()) {
      EXPECT_EQ(result, c.result);
    }
  }
  std::string result;
  EXPECT_FALSE(LocateResource(nullptr, "ttf", result, nullptr, nullptr, "Sub"));
}

TEST_F(ResourcePaths, NothingIsReadFromTheCurrentFolder) {
  Touch(mHome + "/Planted.ttf");
  // getcwd with a null buffer allocates the text, which is freed after changing back to that
  // folder.
  char* oldCwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(mHome.c_str()), 0);
  std::string result;
  for (const char* name : {"Planted.ttf", "./Planted.ttf"}) {
    SCOPED_TRACE(name);
    // Both the bare and the ./ forms fail, although the file sits in the current folder.
    EXPECT_FALSE(LocateResource(name, "ttf", result, "", nullptr, "Sub"));
  }
  // The same file given by its absolute path is found.
  EXPECT_TRUE(LocateResource((mHome + "/Planted.ttf").c_str(), "ttf", result, "", nullptr, "Sub"));
  ASSERT_EQ(chdir(oldCwd), 0);
  free(oldCwd);
}

}  // namespace
}  // namespace frame

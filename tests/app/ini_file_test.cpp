/*
 * Tests IniDocument, which Parse builds from text, Get and Set query and change, Serialize turns
 * back into text, and Load and Save read from and write to disk, along with MakeFolders. Parsing
 * rules come from tables of one-line cases. Round trips check that every value Set accepts
 * survives Serialize and Parse. The on-disk fixture gives each test its own folder under /tmp and
 * checks how Save handles file modes, links, pipes, devices and leftovers at its temporary name.
 * One test times parsing to catch quadratic growth.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/app/read_file.h"

namespace frame {
namespace {

TEST(IniDocument, ParsesAsThePrivateProfileFunctionsDo) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  // Each case parses its text and reads one key. nullopt means Get finds nothing. A repeated key
  // keeps its first value, and a line without "=" is skipped.
  const Case cases[] = {
      {"[audio]\nindev= Mic\n", "audio", "indev", " Mic"},      // a leading blank stays
      {"[audio]\nindev=Mic  \t\r\n", "audio", "indev", "Mic"},  // trailing blanks and CR go
      {"[AUDIO]\nInDev=x\n", "audio", "indev", "x"},            // names match in any case
      {" [ audio ] \n  indev \t=x\n", "audio", "indev", "x"},   // blanks around names
      {"[audio]\nname=a=b\n", "audio", "name", "a=b"},          // split at the first "="
      {"[audio]\nindev=\n", "audio", "indev", ""},              // an empty value is a value
      {"indev=x\n[audio]\n", "audio", "indev", std::nullopt},   // keys before a section
      {"[audio]\nindev=first\nINDEV=second\n", "audio", "indev", "first"},
      {"[audio]\nnot a key\nsr=48000", "audio", "sr", "48000"},  // no final line end
      {"[audio\nsr=1\n", "audio", "sr", std::nullopt},           // broken section line
      {"[midi]\nsr=1\n", "audio", "sr", std::nullopt},
      {"\xEF\xBB\xBF[audio]\nsr=1\n", "audio", "sr", "1"},          // a byte-order mark is skipped
      {"[audio]\n\xEF\xBB\xBFsr=1\n", "audio", "\xEF\xBB\xBFsr", "1"},  // only at the start
      {"[audio]\nbuffer = 256\n", "audio", "buffer", " 256"},       // blanks after "=" stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IniDocument::Parse(c.text).Get(c.section, c.key), c.expected);
  }
}

// 300 characters, so the value is not cut to a short fixed length on reading.
TEST(IniDocument, ReadsLongValuesWhole) {
  const std::string name(300, 'n');
  EXPECT_EQ(IniDocument::Parse("[audio]\nindev=" + name + "\n").Get("audio", "indev"), name);
}

TEST(IniDocument, WritesSortedSectionsAndKeysKeepingUnknownOnes) {
  IniDocument ini = IniDocument::Parse("[zeta]\nb=2\na=1\n[Midi]\nOutdev=x\n");
  EXPECT_TRUE(ini.Set("audio", "sr", "48000"));
  EXPECT_TRUE(ini.Set("audio", "buffer", "64"));
  EXPECT_TRUE(ini.Set("midi", "indev", "off"));
  // Sections and keys come out in case-insensitive order (audio, Midi, zeta; buffer before sr;
  // indev before Outdev), with a blank line after each section. A section set under another case
  // keeps the case it was read with, as Midi shows.
  EXPECT_EQ(ini.Serialize(),
            "[audio]\nbuffer=64\nsr=48000\n\n"
            "[Midi]\nindev=off\nOutdev=x\n\n"
            "[zeta]\na=1\nb=2\n\n");
}

TEST(IniDocument, SetReportsChangesAndRefusesWhatCannotBeOneLine) {
  IniDocument ini = IniDocument::Parse("[audio]\nindev= Mic\n");
  EXPECT_FALSE(ini.Set("AUDIO", "InDev", " Mic"));  // equal value: nothing to write
  EXPECT_TRUE(ini.Set("audio", "indev", "Mic"));
  // Set must refuse any value with a line break, any key with "=", a line break or a leading
  // blank, any section with "]", and any empty name. Each refusal returns false and leaves the
  // stored value as it was, which the final Get confirms.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {{"audio", "indev", "a\nb"}, {"audio", "indev", "a\rb"}, {"audio", "in=dev", "x"},
                 {"au]dio", "indev", "x"},   {"", "indev", "x"},         {"audio", "", "x"},
                 {"audio", " indev", "x"},   {"audio", "in\ndev", "x"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.section) + "/" + r.key + "/" + r.value);
    EXPECT_FALSE(ini.Set(r.section, r.key, r.value));
  }
  EXPECT_EQ(ini.Get("audio", "indev"), "Mic");
}

TEST(IniDocument, RoundTripsEveryWrittenValue) {
  const struct {
    const char* key;
    const char* value;
  } entries[] = {{"a", " Built-in Output"}, {"b", "system"}, {"c", ""}, {"d", "a=b"}, {"e", "[x]"}, {"f", "ünïcode"}};
  IniDocument ini;
  for (const auto& entry : entries) ini.Set("s", entry.key, entry.value);
  const IniDocument back = IniDocument::Parse(ini.Serialize());
  for (const auto& entry : entries) EXPECT_EQ(back.Get("s", entry.key), entry.value);
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path. TearDown
    // removes that folder with everything in it.
    char pattern[] = "/tmp/ini_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(mFolder); }
  std::string mFolder;
};

TEST_F(IniFileOnDisk, SaveReplacesTheFileAndLeavesNoTemporary) {
  const std::string path = mFolder + "/settings.ini";
  IniDocument ini;
  ini.Set("audio", "sr", "48000");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadFile(path), "[audio]\nsr=48000\n\n");
  // This is the name Save writes before replacing the file; a successful save must leave nothing
  // there.
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/.settings.ini.new"));
  EXPECT_EQ(IniDocument::Load(path).Get("audio", "sr"), "48000");
}

TEST_F(IniFileOnDisk, SaveKeepsTheModeOfTheFileItReplaces) {
  const std::string path = mFolder + "/settings.ini";
  // After the first round, ofstream rewrites the existing file and keeps its mode, and chmod then
  // sets the mode under test. Save must give the replacement the same permission bits, compared
  // under 07777.
  for (const mode_t mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(mode);
    std::ofstream(path) << "[audio]\nsr=1\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    IniDocument ini = IniDocument::Load(path);
    ini.Set("audio", "sr", std::to_string(mode));
    ASSERT_TRUE(ini.Save(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(IniDocument::Load(path).Get("audio", "sr"), std::to_string(mode));
  }
}

TEST_F(IniFileOnDisk, SaveFollowsASymbolicLink) {
  std::filesystem::create_directory(mFolder + "/real");
  const std::string target = mFolder + "/real/settings.ini";
  std::ofstream(target) << "[audio]\nsr=1\n";
  const std::string link = mFolder + "/settings.ini";
  // The link holds a relative path, which is resolved against the link's own folder. Save must
  // write through to the target and leave the link a link instead of replacing it with a plain
  // file.
  ASSERT_EQ(symlink("real/settings.ini", link.c_str()), 0);
  IniDocument ini = IniDocument::Load(link);
  ini.Set("audio", "sr", "2");
  ASSERT_TRUE(ini.Save(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[audio]\nsr=2\n\n");
}

TEST_F(IniFileOnDisk, LoadReadsOnlyRegularFilesAndNeverWaits) {
  const std::string fifo = mFolder + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    std::string path;
    bool readable;
  } cases[] = {{fifo, false}, {"/dev/zero", false}, {mFolder, false}, {mFolder + "/plain.ini", true}};
  std::ofstream(mFolder + "/plain.ini") << "[audio]\nsr=1\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A load that waited for a writer on the pipe would never come back.
    EXPECT_EQ(IniDocument::Load(c.path).Get("audio", "sr").has_value(), c.readable);
  }
}

// A document of n keys in one section and n / 5 sections of one key each.
std::string ManyKeys(int n) {
  std::string text = "[audio]\n";
  for (int i = 0; i < n; ++i) text += "key" + std::to_string(i) + "=value\n";
  text += "sr=48000\n";
  // Sections are named s0, s1 and so on, each with key k; with n = 100000 the last one is s19999.
  for (int i = 0; i < n / 5; ++i) text += "[s" + std::to_string(i) + "]\nk=v\n";
  return text;
}

// The processor time this thread spends parsing each text once, all documents kept until the
// end (so that the memory they take weighs alike), the least of three runs: the time that other
// programs on the machine take does not count.
double ParseSeconds(const std::vector<std::string>& texts) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    std::vector<IniDocument> documents;
    documents.reserve(texts.size());
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (const std::string& text : texts) documents.push_back(IniDocument::Parse(text));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The lookups run after the clock stops, so they add nothing to the measured time.
    for (const IniDocument& ini : documents) EXPECT_EQ(ini.Get("audio", "sr"), "48000");
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    // The first run sets best, and each later run can only lower it.
    best = run == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

TEST_F(IniFileOnDisk, AHundredThousandKeysParseInLinearTime) {
  // One document of 100000 keys against eight of 12500: linear parsing takes about as long for
  // both (a little more for the one: its larger tables fit no cache), quadratic eight times as long.
  const std::string large = ManyKeys(100000);
  const double eightSmall = ParseSeconds(std::vector<std::string>(8, ManyKeys(12500)));
  const double oneLarge = ParseSeconds({large});
  // The bound of 5 lies between the ratio of about 1 that linear parsing gives and the ratio of
  // about 8 that quadratic parsing would give.
  EXPECT_LT(oneLarge, 5 * eightSmall) << "eight small documents " << eightSmall << " s, one large " << oneLarge << " s";
  const IniDocument ini = IniDocument::Parse(large);
  // Asking for S19999 and K finds s19999 and k, so case-insensitive lookup also holds in a
  // document this large.
  EXPECT_EQ(ini.Get("S19999", "K"), "v");
  EXPECT_EQ(ini.Get("audio", "key99999"), "value");
}

TEST_F(IniFileOnDisk, SaveRefusesALinkToAnythingButARegularFile) {
  const std::string fifo = mFolder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(mFolder + "/folder");
  IniDocument ini;
  ini.Set("audio", "sr", "1");
  // The targets are a fifo, a character device and a directory. Save must fail for each, keep the
  // link, and never turn the target into a regular file.
  for (const std::string& target : {fifo, std::string("/dev/null"), mFolder + "/folder"}) {
    SCOPED_TRACE(target);
    const std::string link = mFolder + "/settings.ini";
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(ini.Save(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::is_regular_file(target));
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // A link to a file that does not exist yet makes that file.
  std::filesystem::remove(mFolder + "/settings.ini");
  // A dangling relative link: Save creates new.ini beside it.
  ASSERT_EQ(symlink("new.ini", (mFolder + "/settings.ini").c_str()), 0);
  EXPECT_TRUE(ini.Save(mFolder + "/settings.ini"));
  EXPECT_EQ(ReadFile(mFolder + "/new.ini"), "[audio]\nsr=1\n\n");
}

TEST_F(IniFileOnDisk, AnythingAtTheTemporaryNameIsReplacedNeverWrittenThrough) {
  const std::string path = mFolder + "/settings.ini";
  const std::string temporary = mFolder + "/.settings.ini.new";
  const std::string other = mFolder + "/other";
  IniDocument ini;
  ini.Set("audio", "sr", "2");
  const struct {
    const char* name;
    int (*plant)(const char* target, const char* at);
  } cases[] = {{"a hard link", &link}, {"a symbolic link", &symlink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(other) << "keep me";
    std::filesystem::remove(temporary);
    // Puts other at the temporary name. Save must replace that entry, not write through it, so
    // other keeps "keep me". Checking with symlink_status means even a dangling link left at the
    // temporary name would fail the test.
    ASSERT_EQ(c.plant(other.c_str(), temporary.c_str()), 0);
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(ReadFile(other), "keep me");
    EXPECT_EQ(ReadFile(path), "[audio]\nsr=2\n\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  }
  // A stale temporary file from an interrupted write is no obstacle either.
  std::ofstream(temporary) << "stale";
  // The stale file sits at the temporary name; Save must still succeed, and the saved text must
  // not carry the stale content.
  ini.Set("audio", "sr", "3");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadFile(path), "[audio]\nsr=3\n\n");
}

TEST_F(IniFileOnDisk, SaveIntoAMissingFolderFailsAndLoadOfAMissingFileIsEmpty) {
  IniDocument ini;
  ini.Set("audio", "sr", "1");
  EXPECT_FALSE(ini.Save(mFolder + "/missing/settings.ini"));
  // Load of a missing file gives an empty document, so Get returns an empty optional, which
  // converts to false.
  EXPECT_FALSE(IniDocument::Load(mFolder + "/none.ini").Get("audio", "sr"));
}

TEST_F(IniFileOnDisk, MakeFoldersCreatesEveryMissingParent) {
  const std::string deep = mFolder + "/a/b/c";
  EXPECT_TRUE(MakeFolders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(MakeFolders(deep));  // already there
  std::ofstream(mFolder + "/file") << "x";
  // A path that runs through a regular file can never be made, so MakeFolders reports false.
  EXPECT_FALSE(MakeFolders(mFolder + "/file/sub"));
}

}  // namespace
}  // namespace frame

#pragma once

#include <string>
#include <vector>

namespace brackwell::presets {

// The user's preset folder tree and the preset files found in it:
//
//   <HOME>/Library/Application Support/Brackwell/<product>/Presets/Factory/...
//   <HOME>/Library/Application Support/Brackwell/<product>/Presets/User/...
//
// Each of Factory and User holds preset files and one level of category folders with more files.
// The constructor creates the folders when they are missing and lists the files once; files added
// later are seen at the next start. File contents are never read here. Without a home folder
// (see frame::HomeFolder) the root is empty: nothing is created and nothing is listed. Main thread only.
class PresetManager {
 public:
  struct Entry {
    // The names are shown: bytes of a file or folder name that are not UTF-8 read as U+FFFD.
    std::string name;      // file name without its extension
    std::string category;  // "Factory" or "User" for files directly in those folders, else the category folder's name
    std::string path;      // folder + "/" + file name, byte for byte
    bool factory = false;  // found under the Factory folder
  };

  // A run of neighbouring entries of one category.
  struct Category {
    std::string name;
    std::vector<int> entries;  // indices into the entry list, ascending
  };

  // extension: the suffix a file name must end with to be listed (byte-exact, e.g. ".tlvp").
  PresetManager(std::string productName, std::string extension);
  // The same with the root given: an empty root creates and lists nothing.
  PresetManager(std::string productName, std::string extension, std::string root);

  // home + "/Library/Application Support/Brackwell/" + productName + "/Presets", with home from
  // frame::HomeFolder(); empty when there is no home folder.
  static std::string GetPresetsRoot(const std::string& productName);
  static std::string GetPresetsRoot(const std::string& productName, const std::string& home);

  // Creates every missing folder along path with mode 0755 (before the umask), like mkdir -p.
  // Errors are ignored; an empty path creates nothing.
  static void MkdirRecursive(const std::string& path);

  // The part of fileName before its last "."; the whole name when it has none.
  static std::string StripExtension(const std::string& fileName);

  // Creates the root, Factory and User folders when they are missing; nothing without a root.
  void EnsureDirectories();

  const std::string& GetProductName() const { return mProductName; }
  const std::string& GetExtension() const { return mExtension; }
  const std::string& GetRoot() const { return mRoot; }
  // Every preset file found: Factory's own files, then its category folders in name order with
  // their files in name order, then the same for User.
  const std::vector<Entry>& GetEntries() const { return mEntries; }
  const std::vector<Category>& GetCategories() const { return mCategories; }
  int NEntries() const { return static_cast<int>(mEntries.size()); }

  // Index of the preset loaded last, -1 for none. The preset strip sets it after a file has been
  // loaded; an index outside the entry list is stored as -1.
  int GetCurrent() const { return mCurrent; }
  void SetCurrent(int index) { mCurrent = index >= 0 && index < NEntries() ? index : -1; }

 private:
  void scan();
  void ScanDirectory(const std::string& dir, bool factory);
  void RebuildCategories();

  std::string mProductName;
  std::string mExtension;
  std::string mRoot;
  std::vector<Entry> mEntries;
  std::vector<Category> mCategories;
  int mCurrent = -1;
};

}  // namespace brackwell::presets

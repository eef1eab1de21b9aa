/*
 * Builds the list of preset files under a root with Factory and User folders: the constructor
 * creates missing folders, then scan fills the entry list and groups it into categories.
 * ScanDirectory stats each name to tell category folders from files, takes a folder's own files
 * first and then each category folder's files, sorting each group byte-wise. RebuildCategories
 * relies on that order, because it opens a new category only where the name differs from the
 * previous entry's. Folders that cannot be opened are passed over silently.
 */
#include "plugin/presets/preset_manager.h"

#include <algorithm>
#include <utility>

#include "frame/home_folder.h"
#include "frame/utf8_text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace brackwell::presets {

namespace {

constexpr mode_t kFolderMode = 0755;

// An empty suffix matches every name; a name shorter than the suffix never matches.
bool EndsWith(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The visible names in a folder (those not beginning with "."); false when it cannot be opened.
bool ListFolder(const std::string& dir, std::vector<std::string>& names) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return false;
  while (const dirent* item = ::readdir(folder)) {
    if (item->d_name[0] != '.') names.emplace_back(item->d_name);
  }
  ::closedir(folder);
  return true;
}

}  // namespace

PresetManager::PresetManager(std::string productName, std::string extension)
    : PresetManager(productName, std::move(extension), GetPresetsRoot(productName)) {}

PresetManager::PresetManager(std::string productName, std::string extension, std::string root)
    : mProductName(std::move(productName)), mExtension(std::move(extension)), mRoot(std::move(root)) {
  // Folders are created before the scan so that it finds them; both steps do nothing when the root
  // is empty.
  EnsureDirectories();
  scan();
}

std::string PresetManager::GetPresetsRoot(const std::string& productName) {
  return GetPresetsRoot(productName, frame::HomeFolder());
}

std::string PresetManager::GetPresetsRoot(const std::string& productName, const std::string& home) {
  // An empty root makes EnsureDirectories and scan return at once, so nothing is created or
  // listed.
  if (home.empty()) return {};
  return home + "/Library/Application Support/Brackwell/" + productName + "/Presets";
}

void PresetManager::MkdirRecursive(const std::string& path) {
  // Every prefix that ends at a "/", then the whole path: "/a/b" makes "/", "/a/" and "/a/b".
  std::string prefix;
  prefix.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    prefix.push_back(path[i]);
    if (path[i] == '/' || i + 1 == path.size()) ::mkdir(prefix.c_str(), kFolderMode);  // exists, no permission: ignored
  }
}

std::string PresetManager::StripExtension(const std::string& fileName) {
  // Only the last dot counts: "Bass.v2.tlvp" gives "Bass.v2".
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void PresetManager::EnsureDirectories() {
  if (mRoot.empty()) return;
  MkdirRecursive(mRoot);
  MkdirRecursive(mRoot + "/Factory");
  MkdirRecursive(mRoot + "/User");
}

void PresetManager::scan() {
  mEntries.clear();
  mCategories.clear();
  // Both lists are cleared before this check, so an empty root leaves them empty rather than
  // stale.
  if (mRoot.empty()) return;
  // Factory before User gives the entry order that GetEntries promises.
  ScanDirectory(mRoot + "/Factory", true);
  ScanDirectory(mRoot + "/User", false);
  RebuildCategories();
}

void PresetManager::ScanDirectory(const std::string& dir, bool factory) {
  std::vector<std::string> names;
  if (!ListFolder(dir, names)) return;

  std::vector<std::string> files;
  std::vector<std::string> folders;
  for (std::string& name : names) {
    struct stat status;
    if (::stat((dir + "/" + name).c_str(), &status) != 0)  // follows links; a broken link is skipped
      continue;
    // Anything that is not a folder counts as a file when its name ends with the extension, so a
    // matching FIFO or device is listed too.
    if (S_ISDIR(status.st_mode))
      folders.push_back(std::move(name));
    else if (EndsWith(name, mExtension))
      files.push_back(std::move(name));
  }
  // std::string orders byte-wise (as unsigned char), so "B" < "a" and "10" < "9".
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());

  // Files directly in Factory or User take that folder's name as their category.
  const std::string ownCategory = factory ? "Factory" : "User";
  for (const std::string& file : files)
    mEntries.push_back({frame::ValidUtf8(StripExtension(file)), ownCategory, dir + "/" + file, factory});

  for (const std::string& folder : folders) {
    const std::string folderPath = dir + "/" + folder;
    std::vector<std::string> inner;
    // A category folder that cannot be opened is skipped; the other folders are still listed.
    if (!ListFolder(folderPath, inner)) continue;
    // Names only, no status: whatever ends with the extension is listed, a folder too.
    std::vector<std::string> presetNames;
    for (std::string& name : inner) {
      if (EndsWith(name, mExtension)) presetNames.push_back(std::move(name));
    }
    std::sort(presetNames.begin(), presetNames.end());
    for (const std::string& name : presetNames)
      mEntries.push_back({frame::ValidUtf8(StripExtension(name)), frame::ValidUtf8(folder), folderPath + "/" + name, factory});
  }
}

void PresetManager::RebuildCategories() {
  mCategories.clear();
  for (size_t i = 0; i < mEntries.size(); ++i) {
    // Categories are runs, not unique names: Factory/Bass and User/Bass, both holding files, give
    // two categories named "Bass".
    if (i == 0 || mEntries[i].category != mEntries[i - 1].category) mCategories.push_back({mEntries[i].category, {}});
    mCategories.back().entries.push_back(static_cast<int>(i));
  }
}

}  // namespace brackwell::presets

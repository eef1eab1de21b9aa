/*
 * Offers either the factory preset table or the preset manager's files, deciding which at every
 * call from whether the manager holds any entries. CurrentName, Step, Choose and BuildMenu all
 * branch on IsFileMode. Their file branches load through LoadFile, which records the entry as
 * current only after the plug-in accepts the file.
 */
#include "editor/preset_browser.h"

#include "frame/app_host_link.h"
#include "frame/utf8_text.h"
#include "plugin/factory_presets.h"
#include "plugin/tolvane_plugin.h"

namespace {

constexpr int kLastFactoryPreset = kNumFactoryPresets - 1;

// The last part of a path, shown as text.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return frame::ValidUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool PresetBrowser::IsFileMode() const { return mPlugin && mPlugin->mPresetManager.NEntries() > 0; }

std::string PresetBrowser::CurrentName() const {
  if (!mPlugin) return {};
  if (IsFileMode()) {
    const auto& manager = mPlugin->mPresetManager;
    const int current = manager.GetCurrent();
    return current >= 0 && current < manager.NEntries() ? manager.GetEntries()[static_cast<size_t>(current)].name
                                                        : "Default";
  }
  const int current = mPlugin->mCurrentFactoryPreset.load(std::memory_order_acquire);
  // Any index outside the table, such as one left negative before any preset was applied, shows
  // "Init".
  return current >= 0 && current <= kLastFactoryPreset ? kTolvaneFactoryPresets[current].name : "Init";
}

void PresetBrowser::Step(int direction) {
  if (!mPlugin) return;
  if (!IsFileMode()) {
    // From the preset applied last, not from one still waiting for the audio thread.
    const int current = mPlugin->mCurrentFactoryPreset.load(std::memory_order_acquire);
    // Wraps at both ends: backwards from 0 goes to the last preset, and forwards from the last
    // goes to 0.
    if (direction < 0)
      mPlugin->ApplyFactoryPreset(current > 0 ? current - 1 : kLastFactoryPreset);
    else
      mPlugin->ApplyFactoryPreset(current < kLastFactoryPreset ? current + 1 : 0);
    return;
  }
  const int n = mPlugin->mPresetManager.NEntries();
  const int current = mPlugin->mPresetManager.GetCurrent();
  // The first candidate wraps too. With n = 5, current 0 stepping back gives 4 and current 4
  // stepping forward gives 0; a current of -1 gives 4 backwards and 0 forwards.
  int candidate = direction < 0 ? (current > 0 ? current - 1 : n - 1) : (current + 1) % n;
  // Tries each entry at most once, so if every file fails the current entry stays.
  for (int tried = 0; tried < n; ++tried) {
    if (LoadFile(candidate)) return;
    // Adding n keeps the operand non-negative: 0 - 1 + 5 = 4.
    candidate = (candidate + direction + n) % n;
  }
}

void PresetBrowser::Choose(int tag) {
  if (!mPlugin) return;
  if (!IsFileMode()) {
    if (tag >= 0 && tag <= kLastFactoryPreset) mPlugin->ApplyFactoryPreset(tag);
    return;
  }
  if (tag < 0 || tag >= mPlugin->mPresetManager.NEntries()) return;
  // A file chosen by name that does not load is told about; the sound and the name stay.
  std::string why;
  if (!LoadFile(tag, &why)) {
    const std::string& path = mPlugin->mPresetManager.GetEntries()[static_cast<size_t>(tag)].path;
    frame::ShowUserMessage("The preset file \"" + FileName(path) + "\" cannot be loaded: " + why + ".", "Error");
  }
}

bool PresetBrowser::LoadFile(int entry, std::string* why) {
  auto& manager = mPlugin->mPresetManager;
  if (!mPlugin->LoadProjectFromFile(manager.GetEntries()[static_cast<size_t>(entry)].path.c_str(), why)) return false;
  // Set only after a successful load, so a failed file leaves the current entry as it was.
  manager.SetCurrent(entry);
  return true;
}

std::vector<PresetBrowser::MenuGroup> PresetBrowser::BuildMenu() const {
  std::vector<MenuGroup> groups;
  if (!mPlugin) return groups;
  if (!IsFileMode()) {
    const int current = mPlugin->mCurrentFactoryPreset.load(std::memory_order_acquire);
    const char* previousCategory = nullptr;
    for (int i = 0; i < kNumFactoryPresets; ++i) {
      const FactoryPreset& preset = kTolvaneFactoryPresets[i];
      // A new group starts whenever the category differs from the previous record, so categories
      // A, A, B, A give three groups.
      if (!previousCategory || std::string(previousCategory) != preset.category)
        groups.push_back({preset.category, {}});
      previousCategory = preset.category;
      groups.back().items.push_back({preset.name, i, i == current});
    }
    return groups;
  }
  const auto& manager = mPlugin->mPresetManager;
  for (const auto& category : manager.GetCategories()) {
    MenuGroup group{category.name, {}};
    for (const int entry : category.entries) {
      // Category entries outside the manager's list are skipped rather than indexed.
      if (entry < 0 || entry >= manager.NEntries()) continue;
      group.items.push_back(
          {manager.GetEntries()[static_cast<size_t>(entry)].name, entry, entry == manager.GetCurrent()});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

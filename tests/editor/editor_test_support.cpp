/*
 * Provides a throwaway home folder and a freshly reset plug-in for the editor tests. TemporaryHome
 * points HOME at a new temporary folder on construction. On destruction it restores or unsets HOME
 * and deletes the folder. While it exists, it writes valid or deliberately broken preset files
 * beneath the preset root. MakePlugin has to be called while the TemporaryHome is alive, so the
 * plug-in scans that folder.
 */
#include "tests/editor/editor_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "frame/byte_chunk.h"
#include "frame/instance_info.h"
#include "frame/param.h"
#include "plugin/factory_presets.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/presets/preset_manager.h"

namespace tolvane::editor_test {

TemporaryHome::TemporaryHome() {
  if (const char* home = std::getenv("HOME")) {
    mOldHome = home;
    mHadHome = true;
  }
  // mkdtemp replaces the trailing XXXXXX in place. If it fails, mPath stays empty and the
  // destructor deletes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-editor-XXXXXX").string();
  if (::mkdtemp(pattern.data())) mPath = pattern;
  ::setenv("HOME", mPath.c_str(), 1);
}

// HOME is put back exactly: restored when it existed before, unset when it did not.
TemporaryHome::~TemporaryHome() {
  if (mHadHome)
    ::setenv("HOME", mOldHome.c_str(), 1);
  else
    ::unsetenv("HOME");
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}

std::string TemporaryHome::PresetsRoot() const { return brackwell::presets::PresetManager::GetPresetsRoot("Tolvane"); }

void TemporaryHome::WritePreset(const std::string& relativePath, int factoryPreset) const {
  const std::filesystem::path path = PresetsRoot() + "/" + relativePath;
  std::filesystem::create_directories(path.parent_path());
  frame::ByteChunk chunk;
  // Each of the preset's values is written in order as a double.
  for (const double value : kTolvaneFactoryPresets[factoryPreset].values) chunk.Put(&value);
  brackwell::presets::WriteChunkFile(path.c_str(), chunk, brackwell::presets::kPresetFileMagic);
}

void TemporaryHome::WriteBrokenPreset(const std::string& relativePath) const {
  const std::filesystem::path path = PresetsRoot() + "/" + relativePath;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // plug-in reads it.
  std::ofstream(path, std::ios::binary) << "not a preset";
}

std::unique_ptr<TolvanePlugin> MakePlugin() {
  auto plugin = std::make_unique<TolvanePlugin>(frame::InstanceInfo{});
  // Puts every parameter at its default and passes it on before any editor is built.
  plugin->OnParamReset(frame::kReset);
  return plugin;
}

}  // namespace tolvane::editor_test

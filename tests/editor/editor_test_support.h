#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/tolvane_plugin.h"

namespace tolvane::editor_test {

// A fresh folder standing in for HOME while it lives (HOME is restored afterwards), so that a
// plug-in constructed meanwhile finds the preset folders of this home only.
class TemporaryHome {
 public:
  TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  ~TemporaryHome();

  const std::string& Path() const { return mPath; }
  // The preset folder of the plug-in's files: <HOME>/.../Tolvane/Presets.
  std::string PresetsRoot() const;
  // Writes a valid preset file holding the values of a factory preset at
  // PresetsRoot()/relativePath; the folders on the way are created.
  void WritePreset(const std::string& relativePath, int factoryPreset) const;
  // Writes a file with the preset extension that is not a preset.
  void WriteBrokenPreset(const std::string& relativePath) const;

 private:
  std::string mPath;
  std::string mOldHome;
  bool mHadHome = false;
};

// A plug-in as the stand-alone host has it before any audio runs: constructed under the current
// HOME, every parameter at its default and passed to the engine.
std::unique_ptr<TolvanePlugin> MakePlugin();

}  // namespace tolvane::editor_test

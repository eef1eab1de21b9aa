#include "plugin/tolvane_plugin.h"

#include <mutex>

#include "frame/make_plugin.h"
#include "plugin/model_tables.h"
#include "plugin/presets/chunk_file.h"
#include "plugin/tolvane_params.h"

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 8;

}  // namespace

namespace frame {

AppPlugin* MakePlugin(const InstanceInfo& info) {
  // Serialises plug-in creation; held while the object is constructed. When the constructor
  // throws, new releases the memory and the guard unlocks before the exception leaves.
  static std::mutex sCreationMutex;
  const std::lock_guard<std::mutex> lock(sCreationMutex);
  return new TolvanePlugin(info);
}

}  // namespace frame

frame::Config TolvanePlugin::MakeConfig() {
  frame::Config config;
  config.paramCount = kNumTolvaneParams;
  config.presetCount = 1;
  config.channelIO = "2-2";
  config.pluginName = "Tolvane";
  config.productName = "Tolvane";
  config.makerName = "Brackwell";
  config.version = frame::PackVersion(kVersionMajor, kVersionMinor, kVersionPatch);
  config.uniqueId = frame::FourCharCode("Tlvn");
  config.makerId = frame::FourCharCode("Brkw");
  config.latency = 0;
  config.midiIn = true;
  config.midiOut = false;
  config.mpe = false;
  config.stateChunks = true;
  config.plugKind = frame::kPlugKindInstrument;
  config.hasEditor = true;
  config.editorWidth = 900;
  config.editorHeight = 640;
  config.minWidth = 600;
  config.maxWidth = 4096;
  config.minHeight = 500;
  config.maxHeight = 4096;
  config.hostResize = true;
  config.bundleId = "com.brackwell.tolvane";
  config.appGroupId = "group.com.brackwell.tolvane";
  return config;
}

TolvanePlugin::TolvanePlugin(const frame::InstanceInfo& info)
    : frame::AppPlugin(info, MakeConfig()), mPresetManager("Tolvane", brackwell::presets::kPresetFileExtension) {
  // The engine, the member values and the preset manager are set up by the member initialisers
  // above, in declaration order. The engine receives no parameter value here: the host's
  // start-up pass and OnReset write them.
  mAboutDialog = nullptr;
  InitTolvaneParams(*this, mDelaySyncOn);
  mMakeGraphicsFunc = [this]() { return MakeEditorGraphics(); };
  mLayoutFunc = [this](frame::gfx::Graphics* graphics) { LayoutEditor(graphics); };
}

TolvanePlugin::~TolvanePlugin() {
  // Chunk files still being written hold no reference to the plug-in, but a host that deletes the
  // plug-in and exits at once would cut them off: give them a bounded time to land.
  brackwell::presets::WaitForChunkFileWrites();
}

const char* TolvanePlugin::GetCurrentModelName() const {
  const int model = mCurrentModel.load(std::memory_order_relaxed);
  return model >= 0 && model < kNumModels ? kModelTable[model].name : "Unknown";
}

std::vector<std::string> TolvanePlugin::GetAvailableInputSources() const { return {"Stereo Input"}; }

std::string TolvanePlugin::GetCurrentInputSourceName() const { return "Stereo Input"; }

void TolvanePlugin::SetInputSourceByName(const std::string&) {}

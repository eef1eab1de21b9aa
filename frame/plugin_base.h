#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/byte_chunk.h"
#include "frame/frame_types.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "frame/preset.h"

namespace frame {

// The format-independent plug-in base: the plug-in's identity (names, ids, version), the host's
// identity once it has announced itself, the preset list, and reading and writing the state.
// The state is the value of every parameter, in index order, as 8-byte little-endian doubles.
class PluginBase : public gfx::GraphicsEditorDelegate {
 public:
  PluginBase(int nParams, int nPresets);
  ~PluginBase() override;

  virtual void InformHostOfParameterDetailsChange() {}
  // Forward to SerializeParams and UnserializeParams.
  virtual bool SerializeState(ByteChunk& chunk) const;
  virtual int UnserializeState(const ByteChunk& chunk, int startPos);
  virtual bool SerializeVST3CtrlrState(ByteChunk& chunk) const;
  virtual int UnserializeVST3CtrlrState(const ByteChunk& chunk, int startPos);
  virtual void OnPresetsModified() {}
  virtual void InformHostOfPresetChange() {}

  // Appends every parameter's stored value in index order. False when an append fails.
  bool SerializeParams(ByteChunk& chunk) const;
  // Reads one value per parameter from startPos: stepped values snap to the step, every value is
  // clamped and stored. A chunk holding a value that is not finite is refused whole: nothing is
  // stored, nobody is notified and the result is -1. Reading stops at the first value the chunk
  // does not hold in full; the values before it stay applied. Then OnParamReset(kPresetRecall).
  // Returns the position after the last value read, -1 when the chunk ended early or was refused,
  // or startPos when there was nothing to read (no parameters, or a negative startPos).
  int UnserializeParams(const ByteChunk& chunk, int startPos);

  // The packed version 0xMMMMmmpp, or with decimal major x 10000 + minor x 100 + patch.
  int GetPluginVersion(bool decimal) const;
  const std::string& GetPluginName() const { return mPluginName; }
  const std::string& GetProductName() const { return mProductName; }
  const std::string& GetMakerName() const { return mMakerName; }
  int GetUniqueId() const { return mUniqueId; }
  int GetMakerId() const { return mMakerId; }
  int GetHostVersion() const { return mHostVersion; }
  // The host id that SetHost found (-1 until then, 0 for an unknown host).
  int GetHost() const { return mHost; }
  const std::string& GetHostName() const { return mHostName; }
  EAPI GetAPI() const { return mAPI; }
  const std::string& GetBundleId() const { return mBundleId; }
  const std::string& GetAppGroupId() const { return mAppGroupId; }
  bool HasUI() const { return mHasUI; }
  bool GetHostResizeEnabled() const { return mHostResize; }
  bool DoesStateChunks() const { return mStateChunks; }
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  const Preset* GetPreset(int idx) const {
    return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
  }

 protected:
  bool mStateChunks = false;
  std::string mPluginName;
  std::string mProductName;
  std::string mMakerName;
  int mUniqueId = 0;
  int mMakerId = 0;
  int mVersion = 0;
  int mHostVersion = 0;
  int mHost = -1;
  std::string mHostName;
  EAPI mAPI = kAPIApp;
  std::string mBundleId;
  std::string mAppGroupId;
  bool mHasUI = false;
  bool mHostResize = false;
  std::vector<std::unique_ptr<Preset>> mPresets;
};

}  // namespace frame

/*
 * Writes the state as one double per parameter in index order and reads it back, then resets the
 * parameters as a preset recall. Also keeps the preset list and converts the packed plug-in
 * version.
 */
#include "frame/plugin_base.h"

#include <algorithm>
#include <cmath>

namespace frame {

PluginBase::PluginBase(int nParams, int nPresets) : gfx::GraphicsEditorDelegate(nParams) {
  // Each preset slot starts default-constructed.
  for (int i = 0; i < nPresets; ++i) mPresets.push_back(std::make_unique<Preset>());
}

PluginBase::~PluginBase() = default;

bool PluginBase::SerializeState(ByteChunk& chunk) const { return SerializeParams(chunk); }

int PluginBase::UnserializeState(const ByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

bool PluginBase::SerializeVST3CtrlrState(ByteChunk&) const { return true; }

int PluginBase::UnserializeVST3CtrlrState(const ByteChunk&, int startPos) { return startPos; }

bool PluginBase::SerializeParams(ByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) {
    const double value = GetParam(i)->Value();
    // A Put result of zero or less counts as failure. The values already appended stay in the
    // chunk.
    if (chunk.Put(&value) <= 0) return false;
  }
  return true;
}

int PluginBase::UnserializeParams(const ByteChunk& chunk, int startPos) {
  int pos = startPos;
  if (NParams() > 0 && startPos >= 0) {
    // A chunk with any value that is not finite is refused whole: nothing is stored.
    int scan = startPos;
    // This pass only checks values; it stores nothing. A chunk that is too short ends the scan
    // without refusing it, and the second pass then stores what the chunk does hold.
    for (int i = 0; i < NParams(); ++i) {
      double value = 0.0;
      scan = chunk.Get(&value, scan);
      if (scan < 0) break;
      if (!std::isfinite(value)) return -1;
    }

    for (int i = 0; i < NParams(); ++i) {
      double value = 0.0;
      pos = chunk.Get(&value, pos);
      if (pos < 0) break;
      GetParam(i)->Set(value);  // snap, clamp, atomic store
    }
  }
  // This runs after a partial read or when there was nothing to read, but not after a refusal,
  // which returns before this point.
  OnParamReset(kPresetRecall);
  return pos;
}

int PluginBase::GetPluginVersion(bool decimal) const {
  if (!decimal) return mVersion;
  // Example: 0x00010203 gives major 1, minor 2, patch 3, and with decimal 10000 + 200 + 3 = 10203.
  const int major = (mVersion >> 16) & 0xFFFF;
  const int minor = (mVersion >> 8) & 0xFF;
  const int patch = mVersion & 0xFF;
  return major * 10000 + minor * 100 + patch;
}

}  // namespace frame

#pragma once

#include <cstdint>

#include "frame/frame_types.h"

namespace frame {

// Packs a four-character code with its first character in the most significant byte.
constexpr int FourCharCode(const char (&code)[5]) {
  return static_cast<int>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                          (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                          static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}

// Packs a version as 0xMMMMmmpp: major in the upper 16 bits, minor and patch one byte each.
constexpr int PackVersion(int major, int minor, int patch) {
  return static_cast<int>((static_cast<uint32_t>(major) << 16) | ((static_cast<uint32_t>(minor) & 0xFF) << 8) |
                          (static_cast<uint32_t>(patch) & 0xFF));
}

// The configuration record a plug-in hands to its frame. Fields in the order the frame reads them;
// strings are not owned and may be null (read as empty).
struct Config {
  int paramCount = 0;
  int presetCount = 1;
  const char* channelIO = "2-2";  // channel configurations, e.g. "2-2" or "1-1 2-2"
  const char* pluginName = "";
  const char* productName = "";
  const char* makerName = "";
  int version = 0;  // packed 0xMMMMmmpp
  int uniqueId = 0;
  int makerId = 0;
  int latency = 0;  // frames
  bool midiIn = false;
  bool midiOut = false;
  bool mpe = false;
  bool stateChunks = false;
  int plugKind = kPlugKindEffect;
  bool hasEditor = false;
  int editorWidth = 0;
  int editorHeight = 0;
  int minWidth = 10;
  int maxWidth = 100000;
  int minHeight = 10;
  int maxHeight = 100000;
  bool hostResize = false;
  const char* bundleId = "";
  const char* appGroupId = "";
};

}  // namespace frame

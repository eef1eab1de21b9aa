/*
 * Loads a preset file in two stages, the chunk-file layer and then the check of the state it
 * holds, filling a local buffer first.
 */
#include "plugin/presets/preset_file.h"

#include <utility>

#include "plugin/presets/chunk_file.h"
#include "plugin/presets/state_chunk.h"

namespace brackwell::presets {

bool ReadPresetFile(const char* path, frame::ByteChunk& chunk, int nParams, std::string* why) {
  frame::ByteChunk local;
  if (!ReadChunkFile(path, kPresetFileMagic, local, kMaxPresetChunkSize, why)) return false;
  if (!CheckStateChunk(local, 0, nParams)) {
    if (why) *why = "it is damaged: it holds a setting that is not a number";
    return false;
  }
  // Moved only after both checks pass, so a refused file leaves chunk as it was.
  chunk = std::move(local);
  return true;
}

}  // namespace brackwell::presets

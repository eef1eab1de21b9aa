#include "plugin/presets/preset_file.h"

#include <utility>

#include "plugin/presets/chunk_file.h"
#include "plugin/presets/state_chunk.h"

namespace brackwell::presets {

bool ReadPresetFile(const char* path, frame::ByteChunk& chunk, int nParams) {
  frame::ByteChunk local;
  if (!ReadChunkFile(path, kPresetFileMagic, local, kMaxPresetChunkSize)) return false;
  if (!CheckStateChunk(local, 0, nParams)) return false;
  chunk = std::move(local);
  return true;
}

}  // namespace brackwell::presets

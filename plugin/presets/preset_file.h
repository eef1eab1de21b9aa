#pragma once

#include <string>

#include "frame/byte_chunk.h"

namespace brackwell::presets {

// Reads a preset file (a "TLVP" chunk file of at most 10 MiB holding a state chunk) into chunk and
// checks the state for nParams parameters. Only a file that passes every check replaces chunk's
// contents; any other file returns false and leaves chunk exactly as it was, so the caller may
// pass the buffer it means to hand over next while another buffer is still in use. why, when
// given, says what is wrong with a file that is refused (see ReadChunkFile). Main thread.
bool ReadPresetFile(const char* path, frame::ByteChunk& chunk, int nParams, std::string* why = nullptr);

}  // namespace brackwell::presets

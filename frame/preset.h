#pragma once

#include <string>

#include "frame/byte_chunk.h"

namespace frame {

// One entry of the plug-in base's preset list: a name and a state chunk. The stand-alone program
// keeps a single entry named "empty" and never reads it.
struct Preset {
  std::string mName = "empty";
  ByteChunk mChunk;
};

}  // namespace frame

#pragma once

#include <cstdint>
#include <vector>

namespace fxblock {

// How a block effect is run: its rate, channel counts and the longest block it is handed.
// The auxiliary channel lists exist for effects with side inputs or outputs; the reverbs here
// keep them empty, so copying a configuration never allocates.
struct Config {
  double sampleRate = 48000.0;
  uint64_t inputChannels = 2;
  uint64_t outputChannels = 2;
  std::vector<uint64_t> auxInputs;
  std::vector<uint64_t> auxOutputs;
  uint64_t maxBlockLength = 256;

  bool operator==(const Config&) const = default;
};

}  // namespace fxblock

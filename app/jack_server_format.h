#pragma once

#include <cstdint>

namespace frame {

// Asks the running default JACK server for its sample rate and period (frames per cycle) through
// the client kept for looking at it; never starts a server. False when no server answers.
bool ReadJackServerFormat(uint32_t& sampleRate, uint32_t& period);

}  // namespace frame

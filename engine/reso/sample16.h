#pragma once

#include <cstdint>

namespace reso {

// Storage rule of the engine's 16-bit delay memories: a sample is scaled by 2^15, clamped to the
// int16 range and truncated toward zero; a stored word reads back as signed x 2^-15.
inline int16_t FloatToSample16(float x) {
  float scaled = x * 32768.0f;
  if (!(scaled > -32768.0f)) scaled = -32768.0f;  // also catches NaN
  if (scaled > 32767.0f) scaled = 32767.0f;
  return static_cast<int16_t>(scaled);
}

inline float Sample16ToFloat(int16_t word) { return static_cast<float>(word) * (1.0f / 32768.0f); }

}  // namespace reso

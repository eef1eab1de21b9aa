#pragma once

#include <cstdint>

#include "engine/reso/float_lanes.h"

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

namespace reso {

// A 16-bit delay memory of kSize words (a power of two) used as a ring: every position wraps
// modulo kSize, so negative positions and offsets past the end read and write inside the memory.
// The memory is owned by the caller; these helpers only apply the storage rule above.
template <uint32_t kSize>
struct Sample16Ring {
  static_assert(kSize > 0 && (kSize & (kSize - 1)) == 0, "size must be a power of two");
  static constexpr uint32_t kMask = kSize - 1;

  static uint32_t Wrap(int32_t position) { return static_cast<uint32_t>(position) & kMask; }

  static void Clear(uint16_t* memory) {
    for (uint32_t i = 0; i < kSize; ++i) memory[i] = 0;
  }

  // Zeroes count <= kSize words from position on, wrapping: as writing 0.0f at each.
  static void ClearRun(uint16_t* memory, int32_t position, uint32_t count) {
    const uint32_t start = Wrap(position);
    const uint32_t before_end = count < kSize - start ? count : kSize - start;
    __builtin_memset(memory + start, 0, before_end * sizeof(uint16_t));
    __builtin_memset(memory, 0, (count - before_end) * sizeof(uint16_t));
  }

  static void Write(uint16_t* memory, int32_t position, float x) {
    memory[Wrap(position)] = static_cast<uint16_t>(FloatToSample16(x));
  }

  static float Read(const uint16_t* memory, int32_t position) {
    return Sample16ToFloat(static_cast<int16_t>(memory[Wrap(position)]));
  }

  // Linear interpolation at a real, non-negative offset o = i + t from position:
  // a + (b - a) t with a, b the words at offsets i and i + 1.
  static float ReadLinear(const uint16_t* memory, int32_t position, float offset) {
    const int32_t i = static_cast<int32_t>(offset);
    const float t = offset - static_cast<float>(i);
    const float a = Read(memory, position + i);
    const float b = Read(memory, position + i + 1);
    return a + (b - a) * t;
  }

  // ReadLinear at four positions and offsets, lane by lane, with the same bits.
  static Float4 ReadLinear(const uint16_t* memory, Int4 position, Float4 offset) {
    const Int4 i = __builtin_convertvector(offset, Int4);
    const Float4 t = offset - __builtin_convertvector(i, Float4);
    const Int4 at = position + i;
    Float4 a, b;
    for (int lane = 0; lane < 4; ++lane) {
      a[lane] = Read(memory, at[lane]);
      b[lane] = Read(memory, at[lane] + 1);
    }
    return a + (b - a) * t;
  }
};

}  // namespace reso

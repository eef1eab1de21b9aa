/*
 * Implements ByteChunk's storage over a std::vector. Reserve rounds capacity up to whole 4096-byte
 * steps and turns allocation failures into false. PutBytes and Resize call it before the vector
 * grows, so a failed allocation leaves the stored bytes as they were.
 */
#include "frame/byte_chunk.h"

#include <new>
#include <stdexcept>

namespace frame {

bool ByteChunk::Reserve(size_t newSize) {
  if (newSize <= mBytes.capacity()) return true;
  // Rounds up to whole steps: for 5000 bytes, (5000 + 4095) / 4096 = 2 steps, so 8192 bytes are
  // reserved.
  const size_t steps = (newSize + kGranularity - 1) / kGranularity;
  try {
    mBytes.reserve(steps * kGranularity);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

int ByteChunk::PutBytes(const void* data, int size) {
  // Null data or a non-positive size appends nothing and reports the current size.
  if (size <= 0 || !data) return Size();
  const size_t newSize = mBytes.size() + static_cast<size_t>(size);
  // Size() returns an int, so the total is capped at INT32_MAX; any failure returns 0.
  if (newSize > static_cast<size_t>(INT32_MAX) || !Reserve(newSize)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
  return Size();
}

int ByteChunk::GetBytes(void* data, int size, int startPos) const {
  if (startPos < 0 || size < 0) return -1;
  // Negatives are rejected first and the sum is taken in size_t, so it cannot wrap the way an int
  // sum could.
  const size_t end = static_cast<size_t>(startPos) + static_cast<size_t>(size);
  if (end > mBytes.size()) return -1;
  // A zero-size read skips memcpy, so data may be null in that case.
  if (size > 0) std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
  return static_cast<int>(end);
}

int ByteChunk::PutChunk(const ByteChunk& other) {
  if (other.mBytes.empty()) return Size();
  // Copy first: other may be this chunk.
  const std::vector<uint8_t> bytes = other.mBytes;
  return PutBytes(bytes.data(), static_cast<int>(bytes.size()));
}

int ByteChunk::Resize(int newSize) {
  if (newSize < 0) newSize = 0;
  if (!Reserve(static_cast<size_t>(newSize))) return Size();
  mBytes.resize(static_cast<size_t>(newSize), 0);
  return Size();
}

// Swapping with an empty vector releases the capacity, which clear() would keep.
void ByteChunk::Clear() { std::vector<uint8_t>().swap(mBytes); }

}  // namespace frame

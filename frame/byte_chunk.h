#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace frame {

// A growable byte buffer for serialised state. Values are appended at the end and read from a
// byte position; arithmetic values are stored little-endian, whatever the machine's byte order.
// Storage grows in steps of 4096 bytes.
class ByteChunk {
 public:
  static constexpr int kGranularity = 4096;

  // Appends size bytes; returns the new size, or 0 when the bytes could not be stored.
  int PutBytes(const void* data, int size);

  // Copies size bytes from startPos into data. Returns the position after them, or -1 when the
  // chunk does not hold them all (data is then left unchanged).
  int GetBytes(void* data, int size, int startPos) const;

  template <typename T>
  int Put(const T* value) {
    static_assert(std::is_arithmetic_v<T>);
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, value, sizeof(T));
    ToLittleEndian(bytes, sizeof(T));
    return PutBytes(bytes, static_cast<int>(sizeof(T)));
  }

  template <typename T>
  int Get(T* value, int startPos) const {
    static_assert(std::is_arithmetic_v<T>);
    uint8_t bytes[sizeof(T)];
    const int pos = GetBytes(bytes, static_cast<int>(sizeof(T)), startPos);
    if (pos < 0) return -1;
    ToLittleEndian(bytes, sizeof(T));
    std::memcpy(value, bytes, sizeof(T));
    return pos;
  }

  // Appends another chunk's bytes; returns the new size.
  int PutChunk(const ByteChunk& other);

  // Sets the size to newSize bytes (new bytes are zero); returns the new size.
  int Resize(int newSize);

  // Empties the chunk and releases its storage.
  void Clear();

  int Size() const { return static_cast<int>(mBytes.size()); }
  uint8_t* GetData() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.empty() ? nullptr : mBytes.data(); }

  bool IsEqual(const ByteChunk& other) const { return mBytes == other.mBytes; }

 private:
  // Swaps the bytes of one value into little-endian order (a no-op on little-endian machines;
  // the swap is its own inverse, so it also converts back).
  static void ToLittleEndian(uint8_t* bytes, size_t size) {
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = 0; i < size / 2; ++i) std::swap(bytes[i], bytes[size - 1 - i]);
    } else {
      (void)bytes;
      (void)size;
    }
  }

  // Makes room for newSize bytes, growing the storage in whole steps of kGranularity.
  bool Reserve(size_t newSize);

  std::vector<uint8_t> mBytes;
};

}  // namespace frame

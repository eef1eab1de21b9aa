#pragma once

#include <cstdint>
#include <cstring>

namespace frame {

// A system-exclusive message as it is passed through the frame's interfaces: a view of bytes
// that somebody else owns.
struct SysEx {
  int mOffset = 0;
  int mSize = 0;
  const uint8_t* mData = nullptr;
};

// A system-exclusive message as it travels through the queues: a fixed-size record, so that
// pushing and popping it never allocates. Longer messages cannot be carried.
struct SysExData {
  static constexpr int kMaxBytes = 512;

  int mOffset = 0;
  int mSize = 0;
  uint8_t mData[kMaxBytes] = {};

  // Fills the record from a message. Sizes outside 0..kMaxBytes are refused before anything is
  // copied (false, record unchanged); a null data pointer gives zero bytes.
  bool Set(int offset, int size, const void* data) {
    if (size < 0 || size > kMaxBytes) return false;
    mOffset = offset;
    mSize = size;
    if (data)
      std::memcpy(mData, data, static_cast<size_t>(size));
    else
      std::memset(mData, 0, sizeof(mData));
    return true;
  }

  // The record's bytes as a view; a size that cannot be valid gives an empty view.
  SysEx View() const {
    if (mSize < 0 || mSize > kMaxBytes) return SysEx{mOffset, 0, mData};
    return SysEx{mOffset, mSize, mData};
  }
};

static_assert(sizeof(SysExData) == 520, "one queue record: offset, size and 512 data bytes");

}  // namespace frame

/*
 * Checks that a ByteChunk appends values as raw bytes, reads them back by offset, appends another
 * chunk and empties completely.
 */
#include "frame/byte_chunk.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace frame {
namespace {

TEST(ByteChunk, StoresDoublesLittleEndianAndReadsThemBack) {
  ByteChunk chunk;
  const double one = 1.0;
  const double minusTwo = -2.0;
  // Put returns the size after appending, 8 bytes per double, so 8 then 16.
  EXPECT_EQ(chunk.Put(&one), 8);
  EXPECT_EQ(chunk.Put(&minusTwo), 16);
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(chunk.GetData()[i], expected[i]) << i;

  double value = 0.0;
  // Reading at offset 8 yields the second double and returns the offset just past it, 16.
  EXPECT_EQ(chunk.Get(&value, 8), 16);
  EXPECT_EQ(value, -2.0);
  // Reads that the chunk cannot serve in full fail and leave the value alone.
  value = 7.0;
  EXPECT_EQ(chunk.Get(&value, 9), -1);
  EXPECT_EQ(chunk.Get(&value, -1), -1);
  EXPECT_EQ(value, 7.0);

  int32_t length = 832;
  ByteChunk other;
  other.Put(&length);
  // The other chunk holds one 4-byte int32, so 16 + 4 = 20.
  EXPECT_EQ(chunk.PutChunk(other), 20);
  chunk.Clear();
  EXPECT_EQ(chunk.Size(), 0);
  EXPECT_EQ(chunk.GetData(), nullptr);
}

}  // namespace
}  // namespace frame

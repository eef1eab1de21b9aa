#include "plugin/presets/pending_chunk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "tests/plugin/presets/preset_test_support.h"

namespace brackwell::presets {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ChunkOf;

TEST(PendingChunk, HandsOverTheNewestChunkOnce) {
  PendingChunk pending;
  EXPECT_FALSE(pending.IsPending());
  EXPECT_EQ(pending.Acquire(), nullptr);

  frame::ByteChunk first = ChunkOf({1, 2, 3});
  pending.Publish(std::move(first));
  EXPECT_EQ(first.Size(), 0);
  EXPECT_TRUE(pending.IsPending());

  // A second chunk before the audio side took the first replaces it.
  pending.Publish(ChunkOf({4, 5}));
  const frame::ByteChunk* taken = pending.Acquire();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(BytesOf(*taken), Bytes({4, 5}));
  EXPECT_FALSE(pending.IsPending());

  // Published while the audio side reads: the chunk being read stays as it is.
  pending.Publish(ChunkOf({6}));
  pending.Publish(ChunkOf({7, 7}));
  EXPECT_EQ(BytesOf(*taken), Bytes({4, 5}));
  pending.Release();

  const frame::ByteChunk* next = pending.Acquire();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(BytesOf(*next), Bytes({7, 7}));
  pending.Release();
  EXPECT_EQ(pending.Acquire(), nullptr);

  // Discard drops a chunk that was not taken yet.
  pending.Publish(ChunkOf({8}));
  EXPECT_TRUE(pending.Discard());
  EXPECT_FALSE(pending.Discard());
  EXPECT_EQ(pending.Acquire(), nullptr);
}

// Chunk n holds n as four bytes, then 60 + n % 200 bytes of the value n % 256. The reader checks
// that every chunk it takes is whole and that the sequence only grows (newer chunks replace older
// ones, none comes back).
frame::ByteChunk SequenceChunk(int n) {
  frame::ByteChunk chunk;
  const auto raw = static_cast<uint32_t>(n);
  chunk.Put(&raw);
  chunk.Resize(4 + 60 + n % 200);
  std::memset(chunk.GetData() + 4, n % 256, static_cast<size_t>(chunk.Size() - 4));
  return chunk;
}

bool IsWholeSequenceChunk(const frame::ByteChunk& chunk, int& n) {
  uint32_t raw = 0;
  if (chunk.Get(&raw, 0) != 4) return false;
  n = static_cast<int>(raw);
  if (chunk.Size() != 4 + 60 + n % 200) return false;
  for (int i = 4; i < chunk.Size(); ++i) {
    if (chunk.GetData()[i] != n % 256) return false;
  }
  return true;
}

TEST(PendingChunk, CrossThreadReaderNeverSeesATornChunk) {
  PendingChunk pending;
  constexpr int kChunks = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  std::atomic<int> lastSeen{-1};

  std::thread audio([&] {
    int last = -1;
    for (;;) {
      const bool finished = done.load(std::memory_order_acquire);
      if (const frame::ByteChunk* chunk = pending.Acquire()) {
        int n = -1;
        if (!IsWholeSequenceChunk(*chunk, n))
          torn.fetch_add(1);
        else if (n <= last)
          backwards.fetch_add(1);
        else
          last = n;
        pending.Release();
      } else if (finished) {
        break;
      }
    }
    lastSeen.store(last);
  });

  for (int n = 0; n < kChunks; ++n) {
    pending.Publish(SequenceChunk(n));
    if (n % 64 == 0) std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  audio.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(lastSeen.load(), kChunks - 1);  // the newest chunk always arrives
  EXPECT_FALSE(pending.IsPending());
}

}  // namespace
}  // namespace brackwell::presets

#pragma once

#include <array>
#include <atomic>

#include "frame/byte_chunk.h"

namespace brackwell::presets {

// Lock-free hand-off of a state chunk from the main thread (one producer) to the audio thread (one
// consumer), over two buffers. The main thread never writes a buffer that the audio thread may be
// reading: it fills the buffer that is neither being read nor about to be, or takes back a chunk
// that is pending but not yet taken and fills that one. A newer chunk therefore replaces a pending
// one, and publishing never has to wait or fail.
//
// One atomic word holds which buffer is pending and which the audio thread is reading. Every
// change of it is a read-modify-write, so a release by either side reaches the other's next
// acquire.
//
//   main thread:  Publish(std::move(chunk))            (allocation and freeing happen here only)
//   audio thread: if (const frame::ByteChunk* c = Acquire()) { ...read *c...; Release(); }
class PendingChunk {
 public:
  PendingChunk() = default;
  PendingChunk(const PendingChunk&) = delete;
  PendingChunk& operator=(const PendingChunk&) = delete;

  // Main thread: makes chunk the pending chunk (its storage is taken over; chunk is left empty).
  void Publish(frame::ByteChunk&& chunk);

  // Main thread: drops a chunk that is pending and not yet taken. True when one was dropped.
  bool Discard();

  // Audio thread: takes the pending chunk, or returns null when none is pending. The chunk stays
  // valid and unchanged until Release.
  const frame::ByteChunk* Acquire();

  // Audio thread: done with the chunk that Acquire returned.
  void Release();

  // Any thread: a chunk waits to be taken.
  bool IsPending() const { return PendingIndex(mState.load(std::memory_order_acquire)) >= 0; }

 private:
  // The word: bits 0-1 the pending buffer + 1, bits 2-3 the buffer being read + 1 (0 = none).
  static constexpr int kPendingMask = 0x3;
  static constexpr int kReadingShift = 2;
  static constexpr int kReadingMask = 0x3 << kReadingShift;

  static int PendingIndex(int state) { return (state & kPendingMask) - 1; }
  static int ReadingIndex(int state) { return ((state & kReadingMask) >> kReadingShift) - 1; }
  static int MakeState(int pending, int reading) { return (pending + 1) | ((reading + 1) << kReadingShift); }

  std::array<frame::ByteChunk, 2> mBuffers;
  std::atomic<int> mState{0};
};

}  // namespace brackwell::presets

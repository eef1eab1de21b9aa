#include "plugin/presets/pending_chunk.h"

#include <utility>

namespace brackwell::presets {

void PendingChunk::Publish(frame::ByteChunk&& chunk) {
  // Choose a buffer the audio thread cannot touch: a pending chunk taken back before the audio
  // thread took it, else the buffer it is not reading. Only this thread makes a chunk pending, so
  // once nothing is pending the audio thread starts no new read until the store below.
  int state = mState.load(std::memory_order_acquire);
  int target = 0;
  for (;;) {
    const int pending = PendingIndex(state);
    const int reading = ReadingIndex(state);
    if (pending < 0) {
      target = reading == 0 ? 1 : 0;
      break;
    }
    if (mState.compare_exchange_weak(state, MakeState(-1, reading), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      target = pending;
      break;
    }
  }

  mBuffers[static_cast<size_t>(target)] = std::move(chunk);
  chunk.Clear();

  // Publish, keeping whatever the audio thread has set or cleared meanwhile.
  state = mState.load(std::memory_order_relaxed);
  while (!mState.compare_exchange_weak(state, MakeState(target, ReadingIndex(state)), std::memory_order_release,
                                       std::memory_order_relaxed)) {
  }
}

bool PendingChunk::Discard() {
  const int before = mState.fetch_and(~kPendingMask, std::memory_order_acq_rel);
  return PendingIndex(before) >= 0;
}

const frame::ByteChunk* PendingChunk::Acquire() {
  int state = mState.load(std::memory_order_acquire);
  for (;;) {
    const int reading = ReadingIndex(state);
    if (reading >= 0) return &mBuffers[static_cast<size_t>(reading)];  // still held from an Acquire without Release
    const int pending = PendingIndex(state);
    if (pending < 0) return nullptr;
    if (mState.compare_exchange_weak(state, MakeState(-1, pending), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      return &mBuffers[static_cast<size_t>(pending)];
  }
}

void PendingChunk::Release() { mState.fetch_and(~kReadingMask, std::memory_order_release); }

}  // namespace brackwell::presets

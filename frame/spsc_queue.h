#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace frame {

// A fixed-capacity ring of records for exactly one producer thread and one consumer thread.
// C slots hold at most C - 1 records: the ring is full when advancing the write index would make
// it equal to the read index. The storage is allocated once, at construction; Push and Pop copy
// one record and are wait-free. Each index is written only by its own side (the producer owns the
// write index, the consumer the read index) with release semantics and read by the other side
// with acquire semantics, so a record is complete before the other side can see it.
template <typename T>
class SpscQueue {
 public:
  // slots: the ring's size C; at least 1 (a ring of 1 slot is always full).
  explicit SpscQueue(size_t slots) : mSlots(std::max<size_t>(slots, 1)), mStorage(new T[mSlots]()) {}

  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer side. False when the ring is full; the element is then dropped.
  bool Push(const T& element) {
    const size_t write = mWrite.load(std::memory_order_relaxed);
    const size_t next = (write + 1) % mSlots;
    if (next == mRead.load(std::memory_order_acquire)) return false;
    mStorage[write] = element;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side. False when the ring is empty.
  bool Pop(T& element) {
    const size_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire)) return false;
    element = mStorage[read];
    mRead.store((read + 1) % mSlots, std::memory_order_release);
    return true;
  }

  // The number of records waiting. Exact when called from either side while the other side is
  // idle; otherwise a snapshot that the other side may already have changed.
  size_t ElementsAvailable() const {
    const size_t write = mWrite.load(std::memory_order_acquire);
    const size_t read = mRead.load(std::memory_order_acquire);
    return write >= read ? write - read : write - read + mSlots;
  }

  size_t Slots() const { return mSlots; }
  size_t Capacity() const { return mSlots - 1; }

 private:
  const size_t mSlots;
  std::unique_ptr<T[]> mStorage;
  // The two indices live on separate cache lines so that the producer and the consumer do not
  // invalidate each other's line on every push and pop.
  alignas(64) std::atomic<size_t> mWrite{0};
  alignas(64) std::atomic<size_t> mRead{0};
};

}  // namespace frame

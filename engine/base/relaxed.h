#pragma once

#include <atomic>

namespace BK {

// A setting that one thread writes and another reads while it runs: a single value, stored and
// loaded whole with relaxed ordering. On x86-64 each access is one plain move; the wrapper only
// makes the sharing explicit (and race-free for ThreadSanitizer). It carries no ordering, so it
// suits values that are meaningful on their own; sets of values that must change together are
// published differently (see ModeRouter).
template <typename T>
class Relaxed {
 public:
  constexpr Relaxed(T value = T{}) noexcept : mValue(value) {}
  Relaxed(const Relaxed& other) noexcept : mValue(other.load()) {}
  Relaxed& operator=(const Relaxed& other) noexcept {
    store(other.load());
    return *this;
  }
  Relaxed& operator=(T value) noexcept {
    store(value);
    return *this;
  }

  operator T() const noexcept { return load(); }
  T load() const noexcept { return mValue.load(std::memory_order_relaxed); }
  void store(T value) noexcept { mValue.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> mValue;
  static_assert(std::atomic<T>::is_always_lock_free, "a shared setting must never take a lock");
};

}  // namespace BK

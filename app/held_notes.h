#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace frame {

// The notes that one MIDI input has started and not yet ended, by channel and key. The input's
// thread records its channel messages; the main thread takes the held notes when their source
// has gone, to end them itself. Lock-free: one bit per note.
class HeldNotes {
 public:
  // Input thread: a note-on with a velocity holds its note; a note-off, or a note-on of velocity
  // 0, ends it. Other messages change nothing.
  void Record(uint8_t status, uint8_t key, uint8_t velocity);

  // Main thread: hands each held note to release, channel by channel and key by key, and forgets
  // the notes it took. A note that release refuses (false) stays held and ends the round. True
  // when no note is left held.
  template <typename Release>
  bool ReleaseAll(Release&& release) {
    for (size_t word = 0; word < mBits.size(); ++word) {
      uint64_t bits = mBits[word].exchange(0, std::memory_order_acq_rel);
      while (bits) {
        const int bit = __builtin_ctzll(bits);
        const int note = static_cast<int>(word) * 64 + bit;
        if (!release(static_cast<uint8_t>(note / 128), static_cast<uint8_t>(note % 128))) {
          mBits[word].fetch_or(bits, std::memory_order_acq_rel);  // the rest stays for the next round
          return false;
        }
        bits &= bits - 1;
      }
    }
    return true;
  }

 private:
  std::array<std::atomic<uint64_t>, 16 * 128 / 64> mBits{};
};

}  // namespace frame

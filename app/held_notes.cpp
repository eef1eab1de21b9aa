/*
 * Keeps one bit per channel and key: note-on sets it, and note-off or a zero-velocity note-on
 * clears it.
 */
#include "app/held_notes.h"

namespace frame {

void HeldNotes::Record(uint8_t status, uint8_t key, uint8_t velocity) {
  const uint8_t kind = status & 0xF0;
  if ((kind != 0x80 && kind != 0x90) || key > 127) return;
  // Channel 2, key 60 gives note 316: word 4, bit 60.
  const int note = (status & 0x0F) * 128 + key;
  const uint64_t bit = uint64_t{1} << (note % 64);
  if (kind == 0x90 && velocity > 0)
    mBits[static_cast<size_t>(note / 64)].fetch_or(bit, std::memory_order_acq_rel);
  else
    mBits[static_cast<size_t>(note / 64)].fetch_and(~bit, std::memory_order_acq_rel);
}

}  // namespace frame

/*
 * Builds BKModMatrix slot records for the modulation tests: MakeSlot fills the routing fields, and
 * the LFO and envelope helpers start from it with their own source, then set only their timing and
 * shape fields.
 */
#pragma once

#include "engine/modulation/bk_mod_matrix.h"

namespace mod_test {

// A slot record with the given source and destination and an amount of 1; the rest at defaults.
inline BK::BKModMatrix::Slot MakeSlot(int source, int destination, float amount = 1.0f, int curve = 0) {
  BK::BKModMatrix::Slot slot;
  slot.source = source;
  slot.destination = destination;
  slot.amount = amount;
  slot.curve = curve;
  return slot;
}

// Keeps MakeSlot's amount of 1 and curve 0; depth and retrigger stay at the Slot's defaults.
inline BK::BKModMatrix::Slot MakeLFOSlot(int destination, float rate, int shape, bool sync = false) {
  BK::BKModMatrix::Slot slot = MakeSlot(BK::BKModMatrix::kLFO, destination);
  slot.lfoRate = rate;
  slot.lfoShape = shape;
  slot.lfoSync = sync;
  return slot;
}

inline BK::BKModMatrix::Slot MakeEnvelopeSlot(int destination, float attack, float decay, float sustain,
                                              float release) {
  BK::BKModMatrix::Slot slot = MakeSlot(BK::BKModMatrix::kEnvelope, destination);
  slot.envAttack = attack;
  slot.envDecay = decay;
  slot.envSustain = sustain;
  slot.envRelease = release;
  return slot;
}

}  // namespace mod_test

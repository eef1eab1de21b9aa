#pragma once

#include <cstdint>

namespace reso {

// What is played in one chunk, as the voice hands it to an engine part. Pitches are in
// semitones, MIDI numbering, at the engine's fixed 48000 Hz rate.
struct PerformanceState {
  uint8_t strum;             // a new note starts in this chunk
  uint8_t internal_exciter;  // the part adds its own excitation; the input is a pre-filtered impulse source
  float tonic;               // added to every note of the part
  float note;
  float fm;       // added to every note of the part
  int32_t chord;  // 0..10
};

}  // namespace reso

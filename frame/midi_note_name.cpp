#include "frame/midi_note_name.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace frame {

namespace {

// Pitches are limited to this many notes either side of 0 before conversion to int, so that any
// finite value names some note instead of overflowing.
constexpr double kPitchLimit = 1.0e9;

// The octave of note 0; with it note 60 lies in octave 3.
constexpr int kOctaveOfNoteZero = -2;

}  // namespace

void MidiNoteName(double midiPitch, std::string& noteName) {
  if (!std::isfinite(midiPitch)) {
    noteName.clear();
    return;
  }
  const int note = static_cast<int>(std::round(std::clamp(midiPitch, -kPitchLimit, kPitchLimit)));
  // Floor division and modulo, so that negative notes name their pitch class and octave too.
  const int pitchClass = ((note % kNumNoteNames) + kNumNoteNames) % kNumNoteNames;
  const int octave = (note - pitchClass) / kNumNoteNames + kOctaveOfNoteZero;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%s%i", kNoteNames[pitchClass], octave);
  noteName = buffer;
}

}  // namespace frame

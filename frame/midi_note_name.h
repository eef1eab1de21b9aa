#pragma once

#include <string>

namespace frame {

// Names of the twelve pitch classes from C, two characters each: a natural note carries a
// trailing space, so names line up in a column ("C ", "C#", ...).
inline constexpr int kNumNoteNames = 12;
inline constexpr const char* kNoteNames[kNumNoteNames] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                                          "F#", "G ", "G#", "A ", "A#", "B "};

// The name of a MIDI pitch without cents: the pitch rounded to the nearest note (halves away
// from zero), then its pitch-class name followed by its octave, with note 60 named "C 3".
// Notes below 0 keep counting down ("B -3" is note -1). A pitch that is not finite gives "".
void MidiNoteName(double midiPitch, std::string& noteName);

}  // namespace frame

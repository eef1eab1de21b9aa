#pragma once

#include "plugin/tolvane_param_ids.h"

// Read-only name tables shared by the parameter table and the editor.

// One of the twelve models: the name the editor shows, a two-letter code and the model index
// the voice receives (0..5 the resonator part, 6..11 the string-synth part).
struct ModelInfo {
  const char* name;
  const char* code;
  int engineModel;
};

inline constexpr int kNumModels = 12;

inline constexpr ModelInfo kModelTable[kNumModels] = {
    {"Modal", "MD", 0},
    {"Sympathetic", "SS", 1},
    {"String", "ST", 2},
    {"FM Voice", "FM", 3},
    {"Symp Quant", "SQ", 4},
    {"String + Reverb", "SR", 5},
    {"StrSyn Formant", "F1", 6},
    {"StrSyn Chorus", "CH", 7},
    {"StrSyn Reverb", "RV", 8},
    {"StrSyn Formant 2", "F2", 9},
    {"StrSyn Ensemble", "EN", 10},
    {"StrSyn Reverb 2", "R2", 11},
};

// Chord i of the voice is name i. The list ends with a null entry.
inline constexpr int kNumChords = 11;
inline constexpr const char* kChordNames[kNumChords + 1] = {
    "Octave", "5th", "sus4", "Minor", "m7", "m9", "m11", "69", "M9", "M7", "Major", nullptr,
};

// The exciter modes; "External" switches the internal exciter off. The list ends with a null entry.
inline constexpr int kNumExciterModes = 7;
inline constexpr const char* kExciterModeNames[kNumExciterModes + 1] = {
    "Classic", "Mallet", "Plectrum", "Particles", "Flow", "Noise", "External", nullptr,
};

// The modulation slots' names, used to build the slot parameters' names.
inline constexpr const char* kModSlotNames[kNumModSlots] = {"Mod 1", "Mod 2", "Mod 3", "Mod 4", "Mod 5"};

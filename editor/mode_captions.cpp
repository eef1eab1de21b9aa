/*
 * Maps a mode parameter's integer value to rows of fixed caption tables. A mode out of range is
 * clamped to the first or last row, so every call returns an entry with static lifetime.
 */
#include "editor/mode_captions.h"

#include <algorithm>
#include <array>

#include "plugin/model_tables.h"

namespace {

constexpr std::array<const char*, kNumExciterModes> kHardnessLabels = {
    "Hardness", "Damping", "Release", "Decay", "Density", "Resonance", "",
};
constexpr std::array<const char*, kNumExciterModes> kFrictionLabels = {
    "Friction", "Timbre", "Timbre", "Timbre", "Timbre", "Cutoff", "",
};

// Must equal the row count of kModes.
constexpr int kNumReverbModes = 3;
constexpr std::array<ReverbModeCaptions, kNumReverbModes> kModes = {{
    {"SIZE", "DAMP", "DIFFUSE", false},   // "Misty"
    {"TIME", "COLOR", "DIFFUSE", false},  // "Cloudy"
    {"SIZE", "DAMP", "WIDTH", true},      // "Stormy"
}};

// Pins index into 0..count-1: with count 7, index 9 gives 6 and index -2 gives 0.
size_t ClampedIndex(int index, size_t count) {
  return static_cast<size_t>(std::clamp(index, 0, static_cast<int>(count) - 1));
}

}  // namespace

const char* ExciterHardnessCaption(int exciterMode) {
  return kHardnessLabels[ClampedIndex(exciterMode, kHardnessLabels.size())];
}

const char* ExciterFrictionCaption(int exciterMode) {
  return kFrictionLabels[ClampedIndex(exciterMode, kFrictionLabels.size())];
}

const ReverbModeCaptions& ReverbCaptionsFor(int reverbMode) { return kModes[ClampedIndex(reverbMode, kModes.size())]; }

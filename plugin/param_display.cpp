#include "plugin/param_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/sync_divisions.h"
#include "frame/midi_note_name.h"

namespace {

// Display texts are at most 31 characters and a terminating zero.
constexpr size_t kTextBufferSize = 32;

// "Frequency" 0 (no transposition) is shown as MIDI note 48: C in octave 2.
constexpr double kPitchOfZeroOctaves = 48.0;

// The tempo division that a synced control selects at position x = (value - min) / range: the
// same index the delay and the modulation matrix derive from it. x is limited in double before
// it is narrowed to float (positions beyond 0..1 select the end divisions anyway); NaN selects
// the first division.
const char* SyncDivisionLabel(double x) {
  if (std::isnan(x)) x = 0.0;
  const float position = static_cast<float>(std::clamp(x, -1.0, 2.0));
  return BK::kSyncDivisions[BK::SyncDivisionIndex(position)].label;
}

}  // namespace

void FormatPitchAsNote(double value, std::string& text) {
  frame::MidiNoteName(12.0 * value + kPitchOfZeroOctaves, text);
}

void FormatPercent(double value, std::string& text) {
  char buffer[kTextBufferSize];
  std::snprintf(buffer, sizeof(buffer), "%.0f%%", 100.0 * value);
  text = buffer;
}

void FormatDelayTime(double value, bool delaySyncOn, std::string& text) {
  if (delaySyncOn) {
    // Position of the value in the 1..2000 ms range.
    text = SyncDivisionLabel((value - 1.0) / 1999.0);
    return;
  }
  char buffer[kTextBufferSize];
  std::snprintf(buffer, sizeof(buffer), "%.0f ms", value);
  text = buffer;
}

void FormatLFORate(double value, double lfoSyncValue, std::string& text) {
  if (lfoSyncValue >= 0.5) {
    // Position of the value in the 0.01..3 Hz range.
    text = SyncDivisionLabel((value - 0.01) / 2.99);
    return;
  }
  char buffer[kTextBufferSize];
  std::snprintf(buffer, sizeof(buffer), "%.2f Hz", value);
  text = buffer;
}

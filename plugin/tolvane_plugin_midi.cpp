// MIDI note handling: note-on and note-off for the voice and the modulation matrix.

#include "plugin/tolvane_plugin.h"

namespace {

// A data byte with its top bit set is a status byte out of place: the message is corrupt.
bool HasValidDataBytes(const frame::MidiMsg& msg) { return ((msg.mData1 | msg.mData2) & 0x80) == 0; }

constexpr float kMaxVelocity = 127.0f;

}  // namespace

void TolvanePlugin::ProcessMidiMsg(const frame::MidiMsg& msg) {
  if (!HasValidDataBytes(msg)) return;  // ignored whole: neither played nor passed on

  // Channel and sample offset are not used: every message of a block takes effect at its start.
  const int kind = msg.Kind();
  const int note = msg.NoteNumber();
  const int velocity = msg.Velocity();
  if (kind == frame::MidiMsg::kNoteOn && velocity > 0) {
    mVoice.NoteOn(note, velocity);
    // The matrix's "Velocity" source takes the plain velocity, without the voice's lower limit.
    mModMatrix.NoteOn(static_cast<float>(velocity) / kMaxVelocity);
  } else if (kind == frame::MidiMsg::kNoteOff || kind == frame::MidiMsg::kNoteOn) {
    mVoice.NoteOff(note);
    mModMatrix.NoteOff();
  }
  SendMidiMsg(msg);
}

#pragma once

#include <cstdint>

namespace frame {

// One MIDI channel message with its sample offset inside the block it belongs to.
struct MidiMsg {
  int32_t mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  enum EKind {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14
  };

  // The channel-message kind: the status byte's high nibble for status bytes 0x80..0xEF,
  // otherwise kNone (data bytes in the status position, system messages).
  int Kind() const {
    const int high = mStatus >> 4;
    return (mStatus & 0x80) && high != 0xF ? high : kNone;
  }

  // The note number of note and polyphonic-pressure messages, else -1.
  int NoteNumber() const {
    const int kind = Kind();
    return kind == kNoteOff || kind == kNoteOn || kind == kPolyAftertouch ? mData1 : -1;
  }

  // The velocity of note-on and note-off messages, else -1.
  int Velocity() const {
    const int kind = Kind();
    return kind == kNoteOff || kind == kNoteOn ? mData2 : -1;
  }
};

}  // namespace frame

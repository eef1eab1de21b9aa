#pragma once

#include <array>
#include <functional>

#include "frame/key_press.h"
#include "frame/midi_msg.h"

namespace frame::gfx {

class Graphics;

// Plays notes from the computer keyboard: A W S E D F T G Y H U J K O L are the semitones 0..14
// above the note of "A" (48 at start), Z and X shift it an octave down or up (24..96), releasing
// every held note. Note-on velocity 127, note-off velocity 0, channel 1, offset 0; messages go
// through the delegate's SendMidiMsgFromUI, then to the callback. Every key is reported handled.
// The octave and the held keys are one process-wide state, kept while the program runs.
class QwertyNoteKeyHandler {
 public:
  struct State {
    int mBase = 48;
    std::array<bool, 128> mKeysDown{};
  };

  QwertyNoteKeyHandler(Graphics& graphics, std::function<void(const MidiMsg&)> callback);
  bool operator()(const KeyPress& key, bool isUp);

  // Sends a note-off for every held note, lowest first, and forgets them.
  void ReleaseAll();

  static State& SharedState();
  // The semitone of a key code above the note of "A", or -1 for a key without a note.
  static int SemitoneOfKey(int virtualKey);

 private:
  void Send(const MidiMsg& msg);

  Graphics* mGraphics;
  std::function<void(const MidiMsg&)> mCallback;
};

}  // namespace frame::gfx

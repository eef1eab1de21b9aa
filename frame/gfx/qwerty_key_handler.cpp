/*
 * Turns computer-key events into MIDI notes against one process-wide state, the base note and the
 * held notes, which every handler shares. A Z or X press moves the base an octave and releases all
 * held notes. A note key sets or clears its held flag and sends the matching message to the
 * delegate and then to the callback.
 */
#include "frame/gfx/qwerty_key_handler.h"

#include <algorithm>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics.h"

namespace frame::gfx {

namespace {

constexpr int kLowestBase = 24;
constexpr int kHighestBase = 96;
constexpr int kOctave = 12;

MidiMsg NoteMsg(int note, bool on) {
  MidiMsg msg;
  msg.mStatus = on ? 0x90 : 0x80;
  msg.mData1 = static_cast<uint8_t>(note);
  msg.mData2 = on ? 127 : 0;
  return msg;
}

}  // namespace

QwertyNoteKeyHandler::QwertyNoteKeyHandler(Graphics& graphics, std::function<void(const MidiMsg&)> callback)
    : mGraphics(&graphics), mCallback(std::move(callback)) {}

QwertyNoteKeyHandler::State& QwertyNoteKeyHandler::SharedState() {
  static State state;
  return state;
}

int QwertyNoteKeyHandler::SemitoneOfKey(int virtualKey) {
  static constexpr char kKeys[] = "AWSEDFTGYHUJKOL";
  for (int i = 0; kKeys[i]; ++i)
    if (kKeys[i] == virtualKey) return i;
  return -1;
}

void QwertyNoteKeyHandler::Send(const MidiMsg& msg) {
  mGraphics->GetDelegate().SendMidiMsgFromUI(msg);
  if (mCallback) mCallback(msg);
}

void QwertyNoteKeyHandler::ReleaseAll() {
  State& state = SharedState();
  for (int n = 0; n < 128; ++n) {
    if (!state.mKeysDown[static_cast<size_t>(n)]) continue;
    state.mKeysDown[static_cast<size_t>(n)] = false;
    Send(NoteMsg(n, false));
  }
}

bool QwertyNoteKeyHandler::operator()(const KeyPress& key, bool isUp) {
  State& state = SharedState();
  if (key.mVirtualKey == 'Z' || key.mVirtualKey == 'X') {
    if (isUp) return true;
    if (key.mVirtualKey == 'Z') {
      // Example: base 48 becomes 36, while base 24 stays 24, because the max lifts it to 36 before
      // the octave is subtracted.
      state.mBase = std::min(std::max(state.mBase, kLowestBase + kOctave) - kOctave, kHighestBase);
    } else {
      state.mBase = std::min(std::max(state.mBase, kOctave), kHighestBase - kOctave) + kOctave;
    }
    ReleaseAll();
    return true;
  }
  const int semitone = SemitoneOfKey(key.mVirtualKey);
  if (semitone < 0) return true;
  const int note = state.mBase + semitone;
  bool& down = state.mKeysDown[static_cast<size_t>(note)];
  // The held flag filters out key auto-repeat and any release whose press was not seen, such as a
  // key held across an octave change, whose release maps to an unheld note.
  if (down == !isUp) return true;  // repeated press, or release of a key not held
  down = !isUp;
  Send(NoteMsg(note, !isUp));
  return true;
}

}  // namespace frame::gfx

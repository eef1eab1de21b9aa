/*
 * Draws a strip of piano keys from mMinNote to mMaxNote and turns mouse presses into MIDI note
 * messages sent through the editor delegate. Layout spreads the white keys evenly over the bounds
 * and centres each black key on the boundary before it. Black keys overlap white ones, so
 * hit-testing tries black keys first and drawing paints them last. The mouse holds at most one
 * note (mMouseNote), while incoming MIDI can mark any key in range. Both paths share mNoteDown for
 * drawing, and hover highlighting is kept apart and cleared by a press.
 */
#include "frame/gfx/keyboard_control.h"

#include <algorithm>
#include <cmath>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics.h"

namespace frame::gfx {

namespace {

constexpr float kBlackKeyWidth = 0.6f;   // of a white key's width
constexpr float kBlackKeyHeight = 0.6f;  // of the strip's height
constexpr float kKeyRadius = 3.0f;       // corner radius of rounded keys
constexpr int kMinVelocity = 20;         // a press at the very top of a key

MidiMsg NoteMsg(int note, bool on, int velocity) {
  MidiMsg msg;
  // Note-on 0x90 or note-off 0x80 with the channel bits 0; a note-off always carries velocity 0.
  msg.mStatus = on ? 0x90 : 0x80;
  msg.mData1 = static_cast<uint8_t>(note);
  msg.mData2 = static_cast<uint8_t>(on ? velocity : 0);
  return msg;
}

}  // namespace

KeyboardControl::KeyboardControl(const Rect& bounds, int minNote, int maxNote, bool roundedKeys, const Color& wkColor,
                                 const Color& bkColor, const Color& pkColor, const Color& frColor, const Color& hkColor)
    : Control(bounds),
      mMinNote(std::clamp(minNote, 0, kNumNotes - 1)),
      mMaxNote(std::clamp(maxNote, mMinNote, kNumNotes - 1)),
      mRoundedKeys(roundedKeys),
      mWKColor(wkColor),
      mBKColor(bkColor),
      mPKColor(pkColor),
      mFRColor(frColor),
      mHKColor(hkColor) {
  Layout();
}

bool KeyboardControl::IsBlackKey(int note) {
  // Pitch class kept in 0 to 11 even for negative input: -1 gives 11. Classes 1, 3, 6, 8 and 10
  // are the sharps C#, D#, F#, G# and A#.
  const int pc = ((note % 12) + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

void KeyboardControl::OnResize() { Layout(); }

void KeyboardControl::Layout() {
  // Notes outside the range keep empty rectangles.
  mKeyRects.fill({});
  const Rect& r = GetRECT();
  int whiteKeys = 0;
  for (int n = mMinNote; n <= mMaxNote; ++n)
    if (!IsBlackKey(n)) ++whiteKeys;
  // A range with no white key, such as a single black note, lays out nothing.
  if (whiteKeys == 0) return;
  const float w = r.W() / static_cast<float>(whiteKeys);
  float x = r.L;
  for (int n = mMinNote; n <= mMaxNote; ++n) {
    if (IsBlackKey(n)) {
      const float bw = w * kBlackKeyWidth;
      // x is the left edge of the next white key, so the black key is centred on the boundary
      // between its neighbours. With 10-pixel white keys it is 6 wide, from x - 3 to x + 3, and
      // 60% of the strip's height.
      mKeyRects[static_cast<size_t>(n)] = {x - 0.5f * bw, r.T, x + 0.5f * bw, r.T + r.H() * kBlackKeyHeight};
    } else {
      mKeyRects[static_cast<size_t>(n)] = {x, r.T, x + w, r.B};
      x += w;
    }
  }
}

Rect KeyboardControl::GetKeyRect(int note) const {
  return note >= mMinNote && note <= mMaxNote ? mKeyRects[static_cast<size_t>(note)] : Rect{};
}

int KeyboardControl::GetNoteAt(float x, float y) const {
  // Black keys are tried first because they lie over the upper parts of the white keys.
  for (int n = mMinNote; n <= mMaxNote; ++n)
    if (IsBlackKey(n) && mKeyRects[static_cast<size_t>(n)].Contains(x, y)) return n;
  for (int n = mMinNote; n <= mMaxNote; ++n)
    if (!IsBlackKey(n) && mKeyRects[static_cast<size_t>(n)].Contains(x, y)) return n;
  return -1;
}

void KeyboardControl::Draw(Graphics& g) {
  const float radius = mRoundedKeys ? kKeyRadius : 0.0f;
  auto drawKey = [&](int n) {
    const Rect key = mKeyRects[static_cast<size_t>(n)];
    const bool black = IsBlackKey(n);
    Color color = black ? mBKColor : mWKColor;
    if (mNoteDown[static_cast<size_t>(n)]) color = mPKColor;
    if (mRoundedKeys) {
      // Only the lower corners are rounded: the top edge meets the strip's frame.
      g.FillRect(color, {key.L, key.T, key.R, key.B - radius});
      // A rounded rectangle 2r tall at the bottom overlaps the square part by r and supplies the
      // rounded lower corners.
      g.FillRoundRect(color, {key.L, key.B - 2.0f * radius, key.R, key.B}, radius);
    } else {
      g.FillRect(color, key);
    }
    // The hover tint is painted over the key, and not on a key that is down.
    if (n == mHoverNote && !mNoteDown[static_cast<size_t>(n)]) g.FillRect(mHKColor, key);
    if (black) {
      g.DrawRect(mFRColor, key, nullptr, 1.0f);
    } else {
      // White keys draw only their right edge, as the separator to the next key.
      g.DrawLine(mFRColor, key.R, key.T, key.R, key.B, nullptr, 1.0f);
    }
  };
  // White keys first, so the black keys paint over them.
  for (int n = mMinNote; n <= mMaxNote; ++n)
    if (!IsBlackKey(n)) drawKey(n);
  for (int n = mMinNote; n <= mMaxNote; ++n)
    if (IsBlackKey(n)) drawKey(n);
  // The half-pixel offset centres the 1-pixel top line on a pixel row.
  g.DrawLine(mFRColor, GetRECT().L, GetRECT().T + 0.5f, GetRECT().R, GetRECT().T + 0.5f, nullptr, 1.0f);
}

void KeyboardControl::PressKey(int note, float y) {
  // -1 from GetNoteAt, a press beside every key, plays nothing.
  if (note < 0) return;
  const Rect key = GetKeyRect(note);
  // Velocity grows with how far down the key the press lands: the top edge gives 20, the bottom
  // 127, and halfway 20 + lround(0.5 × 107) = 74. A key with no height counts as fully down.
  const float depth = key.H() > 0.0f ? std::clamp((y - key.T) / key.H(), 0.0f, 1.0f) : 1.0f;
  const int velocity = std::clamp(kMinVelocity + static_cast<int>(std::lround(depth * (127 - kMinVelocity))), 1, 127);
  mMouseNote = note;
  mNoteDown[static_cast<size_t>(note)] = true;
  if (EditorDelegate* delegate = GetDelegate()) delegate->SendMidiMsgFromUI(NoteMsg(note, true, velocity));
  SetDirty(false);
}

void KeyboardControl::ReleaseMouseNote() {
  if (mMouseNote < 0) return;
  mNoteDown[static_cast<size_t>(mMouseNote)] = false;
  if (EditorDelegate* delegate = GetDelegate()) delegate->SendMidiMsgFromUI(NoteMsg(mMouseNote, false, 0));
  mMouseNote = -1;
  SetDirty(false);
}

// The hover highlight ends with a press: while the mouse plays (a glissando too) only the key it
// holds is marked, and after the release the key under the pointer is highlighted again.
void KeyboardControl::OnMouseDown(float x, float y, const MouseMod&) {
  if (mHoverNote >= 0) {
    mHoverNote = -1;
    SetDirty(false);
  }
  // Releasing first means a new press never leaves an earlier mouse note sounding.
  ReleaseMouseNote();
  PressKey(GetNoteAt(x, y), y);
}

// A quick second press plays the key again.
void KeyboardControl::OnMouseDblClick(float x, float y, const MouseMod& mod) { OnMouseDown(x, y, mod); }

void KeyboardControl::OnMouseUp(float, float, const MouseMod&) { ReleaseMouseNote(); }

void KeyboardControl::OnMouseDrag(float x, float y, float, float, const MouseMod&) {
  const int note = GetNoteAt(x, y);
  // Dragging within one key sends nothing. Moving onto another key releases the old note and
  // presses the new one, with velocity from the new y. Moving off the keys only releases.
  if (note == mMouseNote) return;
  ReleaseMouseNote();
  PressKey(note, y);
}

void KeyboardControl::OnMouseOver(float x, float y, const MouseMod&) {
  const int note = GetNoteAt(x, y);
  if (note == mHoverNote) return;
  mHoverNote = note;
  SetDirty(false);
}

void KeyboardControl::OnMouseOut() {
  if (mHoverNote < 0) return;
  mHoverNote = -1;
  SetDirty(false);
}

void KeyboardControl::OnMidi(const MidiMsg& msg) {
  const int note = msg.NoteNumber();
  // Negative note numbers and poly aftertouch are ignored.
  if (note < 0 || msg.Kind() == MidiMsg::kPolyAftertouch) return;
  // A note-on with velocity 0 counts as a release, as MIDI treats it; any other kind with a note
  // marks it up.
  SetNoteFromMidi(note, msg.Kind() == MidiMsg::kNoteOn && msg.mData2 > 0);
}

void KeyboardControl::SetNoteFromMidi(int note, bool played) {
  if (note < mMinNote || note > mMaxNote) return;
  mNoteDown[static_cast<size_t>(note)] = played;
  SetDirty(false);
}

void KeyboardControl::ClearNotesFromMidi() {
  mNoteDown.fill(false);
  SetDirty(false);
}

bool KeyboardControl::IsNoteDown(int note) const {
  // Checked against the whole array rather than the playable range, so notes outside the range
  // just read their stored state.
  return note >= 0 && note < kNumNotes && mNoteDown[static_cast<size_t>(note)];
}

}  // namespace frame::gfx

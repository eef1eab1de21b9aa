#pragma once

#include <array>

#include "frame/gfx/control.h"
#include "frame/gfx/color.h"

namespace frame::gfx {

// An on-screen piano keyboard over a range of notes. Clicked keys send note-on and note-off
// messages through the delegate's SendMidiMsgFromUI (velocity from how low on the key the press
// is); dragging across keys plays the keys passed over. Keys are shown pressed while clicked,
// while a note arrives through the editor's MIDI path (OnMidi), or when set with SetNoteFromMidi.
// The key under the pointer is highlighted, except while a press or a drag plays.
class KeyboardControl : public Control {
 public:
  static constexpr int kNumNotes = 128;

  KeyboardControl(const Rect& bounds, int minNote = 48, int maxNote = 72, bool roundedKeys = false,
                  const Color& wkColor = COLOR_WHITE, const Color& bkColor = COLOR_BLACK,
                  const Color& pkColor = COLOR_GRAY, const Color& frColor = COLOR_BLACK,
                  const Color& hkColor = DEFAULT_HLCOLOR);

  void Draw(Graphics& g) override;
  void OnMouseDown(float x, float y, const MouseMod& mod) override;
  void OnMouseUp(float x, float y, const MouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const MouseMod& mod) override;
  void OnMouseOver(float x, float y, const MouseMod& mod) override;
  void OnMouseOut() override;
  void OnMidi(const MidiMsg& msg) override;
  bool WantsMidi() const override { return true; }
  void OnResize() override;

  // Shows the key of note pressed or released (notes outside the range are ignored); redraws.
  void SetNoteFromMidi(int note, bool played);
  void ClearNotesFromMidi();
  bool IsNoteDown(int note) const;
  int GetMinNote() const { return mMinNote; }
  int GetMaxNote() const { return mMaxNote; }
  // The note of the key at the point (black keys above white ones), or -1.
  int GetNoteAt(float x, float y) const;
  // The rectangle of a note's key (empty outside the range).
  Rect GetKeyRect(int note) const;
  static bool IsBlackKey(int note);

 private:
  void PressKey(int note, float y);
  void ReleaseMouseNote();
  void Layout();

  int mMinNote;
  int mMaxNote;
  bool mRoundedKeys;
  Color mWKColor, mBKColor, mPKColor, mFRColor, mHKColor;
  std::array<bool, kNumNotes> mNoteDown{};
  int mMouseNote = -1;  // note held by the mouse
  int mHoverNote = -1;
  std::array<Rect, kNumNotes> mKeyRects{};
};

}  // namespace frame::gfx

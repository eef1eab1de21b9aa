/*
 * Implements the delegate that owns the graphics context while the editor is open. OpenWindow
 * makes the context through the make-graphics function, opens its view and lays it out;
 * CloseWindow releases it. Parameter values, control messages, MIDI, keys and the screen scale
 * reach the context only while it exists. Editor state is empty: saving reports success, and
 * loading consumes no bytes.
 */
#include "frame/gfx/graphics_editor_delegate.h"

#include "frame/gfx/graphics.h"

namespace frame::gfx {

GraphicsEditorDelegate::GraphicsEditorDelegate(int nParams) : EditorDelegate(nParams) {}

GraphicsEditorDelegate::~GraphicsEditorDelegate() {
  // The context goes first: its controls may still refer to the editor functions' captures.
  mGraphics.reset();
  mUI = nullptr;
  mLayoutFunc = nullptr;
  mMakeGraphicsFunc = nullptr;
}

void* GraphicsEditorDelegate::OpenWindow(void* parent) {
  if (!mGraphics) {
    mUI = CreateGraphics();
    mGraphics.reset(mUI);  // held through its frame base: the frame links no drawing code
  }
  if (!mGraphics) return nullptr;
  // The layout runs after the view opens, and OnUIOpen runs after the layout, so the controls the
  // layout adds exist when OnUIOpen sends them values.
  void* view = mGraphics->OpenWindow(parent);
  LayoutUI(mUI);
  OnUIOpen();
  return view;
}

void GraphicsEditorDelegate::CloseWindow() {
  if (!mGraphics) return;
  mGraphics->CloseWindow();
  OnUIClose();
  mGraphics.reset();
  // mUI points at the object just released, so it is cleared too.
  mUI = nullptr;
}

bool GraphicsEditorDelegate::OnKeyDown(const KeyPress& key) { return mGraphics ? mGraphics->OnKeyDown(key) : false; }

bool GraphicsEditorDelegate::OnKeyUp(const KeyPress& key) { return mGraphics ? mGraphics->OnKeyUp(key) : false; }

void GraphicsEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue) {
  if (mGraphics) mGraphics->SetControlValueFromDelegate(ctrlTag, normalizedValue);
}

void GraphicsEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) {
  if (mGraphics) mGraphics->SendControlMsgFromDelegate(ctrlTag, msgTag, dataSize, data);
}

void GraphicsEditorDelegate::SendMidiMsgFromDelegate(const MidiMsg& msg) {
  if (mGraphics) mGraphics->ForwardMidiMsg(msg);
  EditorDelegate::SendMidiMsgFromDelegate(msg);
}

void GraphicsEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  if (mGraphics) mGraphics->SetParameterValueFromDelegate(paramIdx, value, normalized);
  EditorDelegate::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

bool GraphicsEditorDelegate::SerializeEditorState(ByteChunk&) const { return true; }

// Returning startPos unchanged means no bytes were read, so the next reader starts at the same
// position.
int GraphicsEditorDelegate::UnserializeEditorState(const ByteChunk&, int startPos) { return startPos; }

void GraphicsEditorDelegate::SetScreenScale(float scale) {
  if (mGraphics) mGraphics->SetScreenScale(scale);
}

Graphics* GraphicsEditorDelegate::CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }

void GraphicsEditorDelegate::LayoutUI(Graphics* graphics) {
  if (mLayoutFunc && graphics) mLayoutFunc(graphics);
}

}  // namespace frame::gfx

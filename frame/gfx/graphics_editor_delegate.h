#pragma once

#include <functional>
#include <memory>

#include "frame/editor_delegate.h"
#include "frame/gfx/graphics_base.h"

namespace frame::gfx {

class Graphics;

// The GUI toolkit's layer of the plug-in's class chain: it holds the plug-in's make-graphics and
// layout functions and, while the editor is open, the graphics context, and it routes the
// delegate's parameter values, control messages, MIDI and keys to that context. Main thread only.
class GraphicsEditorDelegate : public EditorDelegate {
 public:
  using MakeGraphicsFunc = std::function<Graphics*()>;
  using LayoutGraphicsFunc = std::function<void(Graphics*)>;

  explicit GraphicsEditorDelegate(int nParams);
  ~GraphicsEditorDelegate() override;

  // Opening: the graphics context is made through CreateGraphics (unless one is open already),
  // opens its view in parent, LayoutUI fills it, then OnUIOpen sends every parameter's value to
  // the controls. Returns the view (null for a headless context or when no context was made).
  void* OpenWindow(void* parent) override;
  // Closing: the context closes its view, OnUIClose runs, and the context is released.
  void CloseWindow() override;
  bool OnKeyDown(const KeyPress& key) override;
  bool OnKeyUp(const KeyPress& key) override;
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr) override;
  // The editor's MIDI controls see the message, then OnMidiMsgUI.
  void SendMidiMsgFromDelegate(const MidiMsg& msg) override;
  // The controls of the parameter take the value, then OnParamChangeUI(paramIdx, kDelegate).
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  bool SerializeEditorState(ByteChunk& chunk) const override;
  int UnserializeEditorState(const ByteChunk& chunk, int startPos) override;
  void SetScreenScale(float scale) override;

  // The context from the make-graphics function; null when none is installed.
  virtual Graphics* CreateGraphics();
  // Runs the layout function on the context, when one is installed.
  virtual void LayoutUI(Graphics* graphics);

  // The open editor's graphics context, null while no editor is open.
  Graphics* GetUI() const { return mUI; }
  // The same context as the frame sees it (size, scale and the delegate's hooks only); code of the
  // plug-in core uses this, so that it needs no drawing library.
  GraphicsBase* GetUIBase() const { return mGraphics.get(); }

  // Installed by the plug-in's constructor; run only when the editor opens.
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutGraphicsFunc mLayoutFunc;

 private:
  std::unique_ptr<GraphicsBase> mGraphics;
  Graphics* mUI = nullptr;  // mGraphics as the toolkit's context
};

}  // namespace frame::gfx

#pragma once

#include <memory>
#include <vector>

#include "frame/frame_types.h"
#include "frame/key_press.h"
#include "frame/midi_msg.h"
#include "frame/param.h"
#include "frame/sysex.h"

namespace frame {

class ByteChunk;

// The root of the plug-in's class chain, seen from its editor: it owns the parameter list and the
// editor's size limits, and carries the traffic between parameters and editor. The virtual
// operations are declared in the order of the chain's table; the delegate-to-editor ones
// ("...FromDelegate") run on the main thread and end in the plug-in's UI handlers, the
// editor-to-delegate ones ("...FromUI") are implemented by the API base.
class EditorDelegate {
 public:
  explicit EditorDelegate(int nParams);
  EditorDelegate(const EditorDelegate&) = delete;
  EditorDelegate& operator=(const EditorDelegate&) = delete;
  virtual ~EditorDelegate();

  // Editor window. The GUI toolkit's delegate supplies these.
  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow() {}
  virtual void OnParentWindowResize(int width, int height);

  // Sends every parameter's normalised value to the editor (the editor has just opened).
  virtual void OnUIOpen();
  virtual void OnUIClose() {}

  // Calls OnParamChange(paramIdx).
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  virtual void OnParamChange(int paramIdx);
  virtual void OnParamChangeUI(int paramIdx, EParamSource source = kUnknown);
  // For every parameter in index order: OnParamChange(i, source, -1), then OnParamChangeUI(i, source).
  virtual void OnParamReset(EParamSource source);
  virtual void OnMidiMsgUI(const MidiMsg& msg);
  virtual void OnSysexMsgUI(const SysEx& msg);
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data);
  // The same as OnUIOpen.
  virtual void OnRestoreState();
  virtual bool OnKeyDown(const KeyPress& key);
  virtual bool OnKeyUp(const KeyPress& key);

  // Delegate to editor.
  virtual void SendControlValueFromDelegate(int ctrlTag, double normalizedValue);
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* data = nullptr);
  // Calls OnMessage(msgTag, -1, dataSize, data).
  virtual void SendArbitraryMsgFromDelegate(int msgTag, int dataSize = 0, const void* data = nullptr);
  // Calls OnMidiMsgUI.
  virtual void SendMidiMsgFromDelegate(const MidiMsg& msg);
  // Calls OnSysexMsgUI.
  virtual void SendSysexMsgFromDelegate(const SysEx& msg);
  // Calls OnParamChangeUI(paramIdx, kDelegate).
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // Editor to delegate.
  virtual void DirtyParametersFromUI() {}
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx);
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx);
  virtual bool EditorResizeFromUI(int width, int height, bool needsPlatformResize);
  virtual void SendMidiMsgFromUI(const MidiMsg& msg);
  virtual bool SendSysexMsgFromUI(const SysEx& msg);
  virtual void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0, const void* data = nullptr);
  virtual bool DeferMidiMsg(const MidiMsg& msg);
  virtual bool DeferSysexMsg(const SysEx& msg);

  // True when width and height are inside the limits; otherwise both are clamped into them and
  // the result is false.
  virtual bool ConstrainEditorResize(int& width, int& height) const;
  virtual bool SerializeEditorState(ByteChunk& chunk) const;
  virtual int UnserializeEditorState(const ByteChunk& chunk, int startPos);
  virtual void SetScreenScale(float scale);

  int NParams() const { return static_cast<int>(mParams.size()); }
  // The parameter at an index, or null outside 0..NParams() - 1.
  Param* GetParam(int paramIdx) {
    return ValidParamIdx(paramIdx) ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
  }
  const Param* GetParam(int paramIdx) const {
    return ValidParamIdx(paramIdx) ? mParams[static_cast<size_t>(paramIdx)].get() : nullptr;
  }
  bool ValidParamIdx(int paramIdx) const { return paramIdx >= 0 && paramIdx < NParams(); }

  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  void SetEditorSize(int width, int height);
  // Stores the limits; each pair is stored smaller first.
  void SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }

 private:
  std::vector<std::unique_ptr<Param>> mParams;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  int mMinWidth = 10;
  int mMaxWidth = 100000;
  int mMinHeight = 10;
  int mMaxHeight = 100000;
};

}  // namespace frame

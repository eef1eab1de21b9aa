/*
 * Supplies the delegate's default behaviour, where most hooks do nothing or return false.
 * SendParameterValueFromUI stores a normalised value and then calls OnParamChangeUI with kUI.
 * Opening the UI or restoring state sends every parameter out through
 * SendParameterValueFromDelegate, whose default only calls OnParamChangeUI with kDelegate. The
 * size limits are kept ordered, smaller first, which ConstrainEditorResize's clamps rely on.
 */
#include "frame/editor_delegate.h"

#include <algorithm>
#include <utility>

namespace frame {

EditorDelegate::EditorDelegate(int nParams) {
  // A negative count gives no parameters. Each Param is allocated once, so a pointer from GetParam
  // stays valid for the delegate's lifetime.
  const int count = std::max(nParams, 0);
  mParams.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) mParams.push_back(std::make_unique<Param>());
}

EditorDelegate::~EditorDelegate() = default;

void* EditorDelegate::OpenWindow(void*) { return nullptr; }

void EditorDelegate::OnParentWindowResize(int, int) {}

void EditorDelegate::OnUIOpen() {
  // Values go out normalised (true), but the default receiver ignores the value and only calls
  // OnParamChangeUI.
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

// The source and the sample offset are dropped here.
void EditorDelegate::OnParamChange(int paramIdx, EParamSource, int) { OnParamChange(paramIdx); }

void EditorDelegate::OnParamChange(int) {}

void EditorDelegate::OnParamChangeUI(int, EParamSource) {}

void EditorDelegate::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) {
    // The -1 offset marks a change with no position inside an audio block.
    OnParamChange(i, source, -1);
    OnParamChangeUI(i, source);
  }
}

void EditorDelegate::OnMidiMsgUI(const MidiMsg&) {}

void EditorDelegate::OnSysexMsgUI(const SysEx&) {}

bool EditorDelegate::OnMessage(int, int, int, const void*) { return false; }

void EditorDelegate::OnRestoreState() { OnUIOpen(); }

bool EditorDelegate::OnKeyDown(const KeyPress&) { return false; }

bool EditorDelegate::OnKeyUp(const KeyPress&) { return false; }

void EditorDelegate::SendControlValueFromDelegate(int, double) {}

void EditorDelegate::SendControlMsgFromDelegate(int, int, int, const void*) {}

void EditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) {
  // ctrlTag -1 marks a message not addressed to any control.
  OnMessage(msgTag, -1, dataSize, data);
}

void EditorDelegate::SendMidiMsgFromDelegate(const MidiMsg& msg) { OnMidiMsgUI(msg); }

void EditorDelegate::SendSysexMsgFromDelegate(const SysEx& msg) { OnSysexMsgUI(msg); }

void EditorDelegate::SendParameterValueFromDelegate(int paramIdx, double, bool) {
  OnParamChangeUI(paramIdx, kDelegate);
}

void EditorDelegate::BeginInformHostOfParamChangeFromUI(int) {}

void EditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  // An index outside the list is ignored silently, with no handler called.
  if (Param* param = GetParam(paramIdx)) {
    param->SetNormalized(normalizedValue);
    OnParamChangeUI(paramIdx, kUI);
  }
}

void EditorDelegate::EndInformHostOfParamChangeFromUI(int) {}

bool EditorDelegate::EditorResizeFromUI(int, int, bool) { return false; }

void EditorDelegate::SendMidiMsgFromUI(const MidiMsg&) {}

bool EditorDelegate::SendSysexMsgFromUI(const SysEx&) { return false; }

void EditorDelegate::SendArbitraryMsgFromUI(int, int, int, const void*) {}

bool EditorDelegate::DeferMidiMsg(const MidiMsg&) { return false; }

bool EditorDelegate::DeferSysexMsg(const SysEx&) { return false; }

bool EditorDelegate::ConstrainEditorResize(int& width, int& height) const {
  // A size inside the limits is left untouched.
  if (width >= mMinWidth && width <= mMaxWidth && height >= mMinHeight && height <= mMaxHeight) return true;
  // Worked case: a width of 5 with limits 10..100000 becomes 10 and the result is false.
  // std::clamp needs low <= high, which SetEditorSizeLimits and the default limits guarantee.
  width = std::clamp(width, mMinWidth, mMaxWidth);
  height = std::clamp(height, mMinHeight, mMaxHeight);
  return false;
}

bool EditorDelegate::SerializeEditorState(ByteChunk&) const { return true; }

// The default reads nothing and returns startPos, so the caller goes on reading from the same
// position.
int EditorDelegate::UnserializeEditorState(const ByteChunk&, int startPos) { return startPos; }

void EditorDelegate::SetScreenScale(float) {}

void EditorDelegate::SetEditorSize(int width, int height) {
  // The size is stored as given, without checking it against the limits.
  mEditorWidth = width;
  mEditorHeight = height;
}

void EditorDelegate::SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight) {
  // Swapped arguments are put in order: (800, 400, ...) stores a width range of 400..800.
  mMinWidth = std::min(minWidth, maxWidth);
  mMaxWidth = std::max(minWidth, maxWidth);
  mMinHeight = std::min(minHeight, maxHeight);
  mMaxHeight = std::max(minHeight, maxHeight);
}

}  // namespace frame

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/gfx/graphics.h"
#include "frame/gfx/graphics_editor_delegate.h"
#include "frame/gfx/headless_driver.h"
#include "frame/param.h"

namespace frame::gfx::test {

// An editor delegate with four parameters that records what the editor sends it:
// 0 "Level" double 0..1, 1 "Steps" int 0..4, 2 "Mode" enum of 3, 3 "Gain" double -12..12 dB.
class RecordingDelegate : public GraphicsEditorDelegate {
 public:
  RecordingDelegate();

  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendMidiMsgFromUI(const MidiMsg& msg) override;
  bool EditorResizeFromUI(int width, int height, bool needsPlatformResize) override;

  std::vector<std::string> mLog;
  std::vector<MidiMsg> mMidi;
};

// A control that fills its rectangle with a colour and logs every gesture it receives.
class ProbeControl : public Control {
 public:
  ProbeControl(const Rect& bounds, const Color& color, std::vector<std::string>& log, const char* name,
               int paramIdx = kNoParameter);

  void Draw(Graphics& g) override;
  void OnMouseDown(float x, float y, const MouseMod& mod) override;
  void OnMouseUp(float x, float y, const MouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const MouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const MouseMod& mod) override;
  void OnMouseOver(float x, float y, const MouseMod& mod) override;
  void OnMouseOut() override;
  void OnMouseWheel(float x, float y, const MouseMod& mod, float d) override;
  bool OnKeyDown(float x, float y, const KeyPress& key) override;
  void OnPopupMenuSelection(PopupMenu* menu, int valIdx) override;

  Color mColor;
  bool mTakeKeys = false;
  int mDraws = 0;
  PopupMenu* mLastMenu = nullptr;

 private:
  std::vector<std::string>& mLog;
  std::string mName;
};

// A 900 x 640 context for the delegate, with both bundled fonts loaded.
std::unique_ptr<Graphics> MakeContext(RecordingDelegate& delegate, float scale = 1.0f);

}  // namespace frame::gfx::test

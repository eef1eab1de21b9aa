/*
 * Implements the test doubles. The editor delegate has four parameters, stores values and logs
 * every begin, value, end, resize and MIDI call. ProbeControl paints its colour and logs each
 * gesture under its name. MakeContext builds a 900 x 640 context with the bundled fonts loaded.
 * Logged numbers pass through Num so the expected strings stay short.
 */
#include "tests/frame/gfx/gfx_fixture.h"

#include <cstdio>

#include "frame/gfx/popup_menu.h"

namespace frame::gfx::test {

namespace {
std::string Num(double v) {
  char text[32];
  // The format %.4g keeps four significant digits and drops trailing zeros, so 150.0 prints as 150
  // and 0.25 as 0.25.
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}
}  // namespace

RecordingDelegate::RecordingDelegate() : GraphicsEditorDelegate(4) {
  GetParam(0)->InitDouble("Level", 0.5, 0.0, 1.0, 0.001);
  GetParam(1)->InitInt("Steps", 0, 0, 4);
  GetParam(2)->InitEnum("Mode", 0, {"A", "B", "C"});
  GetParam(3)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB");
}

void RecordingDelegate::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  mLog.push_back("begin " + std::to_string(paramIdx));
}

// The value is stored in the parameter as well as logged, so tests can read it back through
// GetParam.
void RecordingDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  GetParam(paramIdx)->SetNormalized(normalizedValue);
  mLog.push_back("param " + std::to_string(paramIdx) + " " + Num(normalizedValue));
}

void RecordingDelegate::EndInformHostOfParamChangeFromUI(int paramIdx) {
  mLog.push_back("end " + std::to_string(paramIdx));
}

void RecordingDelegate::SendMidiMsgFromUI(const MidiMsg& msg) { mMidi.push_back(msg); }

// Every request is accepted, and the log marks those that need a platform resize with "window".
bool RecordingDelegate::EditorResizeFromUI(int width, int height, bool needsPlatformResize) {
  mLog.push_back("resize " + std::to_string(width) + "x" + std::to_string(height) +
                 (needsPlatformResize ? " window" : ""));
  return true;
}

ProbeControl::ProbeControl(const Rect& bounds, const Color& color, std::vector<std::string>& log, const char* name,
                           int paramIdx)
    : Control(bounds, paramIdx), mColor(color), mLog(log), mName(name) {}

void ProbeControl::Draw(Graphics& g) {
  // Counts draws so tests can tell which controls were repainted.
  ++mDraws;
  g.FillRect(mColor, GetRECT());
}

void ProbeControl::OnMouseDown(float x, float y, const MouseMod& mod) {
  mLog.push_back(mName + " down " + Num(x) + "," + Num(y) + (mod.R ? " R" : ""));
}
void ProbeControl::OnMouseUp(float x, float y, const MouseMod&) {
  mLog.push_back(mName + " up " + Num(x) + "," + Num(y));
}
void ProbeControl::OnMouseDrag(float x, float y, float, float, const MouseMod&) {
  mLog.push_back(mName + " drag " + Num(x) + "," + Num(y));
}
void ProbeControl::OnMouseDblClick(float, float, const MouseMod&) { mLog.push_back(mName + " dblclick"); }
void ProbeControl::OnMouseOver(float, float, const MouseMod&) { mLog.push_back(mName + " over"); }
void ProbeControl::OnMouseOut() { mLog.push_back(mName + " out"); }
void ProbeControl::OnMouseWheel(float, float, const MouseMod&, float d) { mLog.push_back(mName + " wheel " + Num(d)); }
bool ProbeControl::OnKeyDown(float, float, const KeyPress& key) {
  mLog.push_back(mName + " key " + std::to_string(key.mVirtualKey));
  // The return value decides whether the key stops here or goes on to the key handler.
  return mTakeKeys;
}
void ProbeControl::OnPopupMenuSelection(PopupMenu* menu, int valIdx) {
  mLastMenu = menu;
  // A dismissed menu arrives as null and is logged as "none".
  mLog.push_back(mName + " menu " + (menu ? std::to_string(menu->GetChosenItemIdx()) : "none") + " val" +
                 std::to_string(valIdx));
}

std::unique_ptr<Graphics> MakeContext(RecordingDelegate& delegate, float scale) {
  auto graphics = std::make_unique<Graphics>(delegate, 900, 640, 60, scale);
  // Text rendering in the tests depends on these fonts being loaded.
  graphics->LoadBundledFonts();
  return graphics;
}

}  // namespace frame::gfx::test

#pragma once

#include "frame/key_press.h"
#include "frame/midi_msg.h"

namespace frame {
class EditorDelegate;
}

namespace frame::gfx {

// The editor's graphics context as the plug-in frame sees it: its design size, drawing scale and
// frame rate, and the entry points through which the delegate reaches the editor's controls.
// The toolkit's Graphics derives from it and overrides the hooks; this base keeps no controls and
// draws nothing, so the plug-in frame builds, links and tests without any drawing library.
// Main thread only.
class GraphicsBase {
 public:
  GraphicsBase(EditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.0f);
  GraphicsBase(const GraphicsBase&) = delete;
  GraphicsBase& operator=(const GraphicsBase&) = delete;
  virtual ~GraphicsBase();

  EditorDelegate& GetDelegate() const { return mDelegate; }
  int Width() const { return mWidth; }  // design size, in design pixels
  int Height() const { return mHeight; }
  float GetDrawScale() const { return mDrawScale; }  // design pixels to window pixels
  int WindowWidth() const { return static_cast<int>(mWidth * mDrawScale); }
  int WindowHeight() const { return static_cast<int>(mHeight * mDrawScale); }
  float GetScreenScale() const { return mScreenScale; }  // window pixels to device pixels
  int FPS() const { return mFPS; }

  // Opens the drawing view inside a native parent window; returns the view, or null when none was
  // made (a headless context).
  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow() {}
  virtual void SetScreenScale(float scale);

  // A new design size and drawing scale. With needsPlatformResize the window itself must change,
  // so the delegate is asked for a window of the scaled size (EditorResizeFromUI).
  virtual void Resize(int width, int height, float scale, bool needsPlatformResize);

  // Delegate to controls.
  // The controls bound to a parameter take its value (normalised, or plain when !normalized).
  virtual void SetParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  virtual void SetControlValueFromDelegate(int ctrlTag, double normalizedValue);
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data);
  // The controls that take MIDI (the keyboard strip) see the message.
  virtual void ForwardMidiMsg(const MidiMsg& msg);
  // Key events the delegate passes on; true when a control or key handler took the key.
  virtual bool OnKeyDown(const KeyPress& key);
  virtual bool OnKeyUp(const KeyPress& key);

 private:
  EditorDelegate& mDelegate;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  float mScreenScale = 1.0f;
};

}  // namespace frame::gfx

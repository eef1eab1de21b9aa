/*
 * Gives the graphics context its headless defaults: it stores the delegate and sizes, opens no
 * view, leaves every control hook empty and reports keys as unhandled, while Resize updates the
 * sizes and passes the scaled window size on to the delegate.
 */
#include "frame/gfx/graphics_base.h"

#include "frame/editor_delegate.h"

namespace frame::gfx {

GraphicsBase::GraphicsBase(EditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(delegate), mWidth(width), mHeight(height), mFPS(fps), mDrawScale(scale) {}

GraphicsBase::~GraphicsBase() = default;

void* GraphicsBase::OpenWindow(void*) { return nullptr; }

void GraphicsBase::SetScreenScale(float scale) { mScreenScale = scale; }

void GraphicsBase::Resize(int width, int height, float scale, bool needsPlatformResize) {
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  // The members are set first so that WindowWidth and WindowHeight read the new values: width 300
  // at scale 1.5 asks for 450, truncated to int.
  mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
}

void GraphicsBase::SetParameterValueFromDelegate(int, double, bool) {}

void GraphicsBase::SetControlValueFromDelegate(int, double) {}

void GraphicsBase::SendControlMsgFromDelegate(int, int, int, const void*) {}

void GraphicsBase::ForwardMidiMsg(const MidiMsg&) {}

bool GraphicsBase::OnKeyDown(const KeyPress&) { return false; }

bool GraphicsBase::OnKeyUp(const KeyPress&) { return false; }

}  // namespace frame::gfx

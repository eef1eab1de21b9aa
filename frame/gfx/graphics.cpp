#include "frame/gfx/graphics.h"

#include "frame/editor_delegate.h"

namespace frame::gfx {

Graphics::Graphics(EditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(delegate), mWidth(width), mHeight(height), mFPS(fps), mDrawScale(scale) {}

Graphics::~Graphics() = default;

void* Graphics::OpenWindow(void*) { return nullptr; }

void Graphics::SetScreenScale(float scale) { mScreenScale = scale; }

void Graphics::Resize(int width, int height, float scale, bool needsPlatformResize) {
  mWidth = width;
  mHeight = height;
  mDrawScale = scale;
  mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
}

void Graphics::SetParameterValueFromDelegate(int, double, bool) {}

void Graphics::SetControlValueFromDelegate(int, double) {}

void Graphics::SendControlMsgFromDelegate(int, int, int, const void*) {}

void Graphics::ForwardMidiMsg(const MidiMsg&) {}

bool Graphics::OnKeyDown(const KeyPress&) { return false; }

bool Graphics::OnKeyUp(const KeyPress&) { return false; }

}  // namespace frame::gfx

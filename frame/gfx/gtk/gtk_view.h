#pragma once

#include <memory>

#include "frame/gfx/platform_view.h"

namespace frame::gfx::gtk {

// Makes Graphics::OpenWindow put its views into GTK containers: call once on the main thread
// after gtk_init. The parent handed to OpenWindow must be a GtkContainer*; the view is a
// GtkOverlay holding the GtkDrawingArea (and, while one is open, the text entry).
void InstallGtkPlatformViews();

// The GTK view of a context: a drawing area that draws the design scaled by
// min(width / W, height / H), centred, with the rest filled with the background colour; a redraw
// tick at the context's frame rate that invalidates only the dirty rectangles; mouse, wheel and
// key events mapped to design pixels; GtkMenu pop-ups; a GtkEntry for text entry; links through
// gtk_show_uri_on_window.
std::unique_ptr<PlatformView> MakeGtkView(Graphics& graphics, void* parent);

}  // namespace frame::gfx::gtk

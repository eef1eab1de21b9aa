#pragma once

#include <cairo.h>

namespace shell {

class Window;

// Draws everything inside the window's frame (menu bar and client area) as GTK draws it, at the
// window's current size; null when the window has no size yet. The caller destroys the surface.
cairo_surface_t* CaptureWindow(const Window* window);

// Writes surface as a PNG file at path through a temporary file in the same folder that then
// replaces path in one step; on failure nothing is left behind and path is untouched.
bool WritePngAtomically(cairo_surface_t* surface, const char* path);

}  // namespace shell

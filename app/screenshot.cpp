/*
 * Takes a picture of a shell window, writes it out as a PNG, and keeps one flag that turns a
 * failed screenshot into exit status 1.
 */
#include "app/screenshot.h"

#include "app/shell/window_capture.h"

namespace {
bool gScreenshotFailed = false;
}

bool SaveWindowScreenshot(shell::Window* window, const char* path) {
  if (!window || !path || !*path) return false;
  cairo_surface_t* picture = shell::CaptureWindow(window);
  if (!picture) return false;
  const bool ok = shell::WritePngAtomically(picture, path);
  // The captured surface is released whether the write succeeded or not.
  cairo_surface_destroy(picture);
  return ok;
}

void SetScreenshotFailed() { gScreenshotFailed = true; }

int ApplicationExitStatus() { return gScreenshotFailed ? 1 : 0; }

#pragma once

namespace shell {
class Window;
}

// The window picture of screenshot mode, and the exit status a failed picture leaves. Main thread.

// Writes a PNG of the window's inside (menu bar and client area) atomically; false when the
// picture cannot be taken or written.
bool SaveWindowScreenshot(shell::Window* window, const char* path);
// Marks a failed screenshot: the application then exits with status 1.
void SetScreenshotFailed();
// The exit status the application reports when the main window goes.
int ApplicationExitStatus();

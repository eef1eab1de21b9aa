#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/shell/menu.h"
#include "app/shell/resources.h"

namespace shell {
class Window;
}

// The application's outermost layer: the command line, the life-cycle callback that the window
// shell calls, the dialog and menu resources, and the window picture of screenshot mode.

// The main window; set and cleared by the main window procedure.
extern shell::Window* gHWND;

const shell::DialogResource& MainDialogResource();
const shell::DialogResource& PreferencesDialogResource();
std::span<const shell::MenuResourceEntry> ResourceMenu();
// The application's own menu bar: File (Preferences..., Quit) and Help (About, Read Manual).
std::span<const shell::MenuResourceEntry> ApplicationMenu();
// The menu bar the main window gets: the application menu after the resource menu's pop-ups have
// been merged in and their commands taken out again, which leaves it as it was.
shell::MenuBarModel BuildMainMenu();

struct CommandLine {
  std::string screenshotPath;  // after "--screenshot"
  bool noIO = false;           // "--no-io"
};
// Reads the two options; every other argument is ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The life-cycle callback of the window shell.
intptr_t AppMain(int code, intptr_t parm1, intptr_t parm2);

// Writes a PNG of the window's inside (menu bar and client area) atomically; false when the
// picture cannot be taken or written.
bool SaveWindowScreenshot(shell::Window* window, const char* path);
// Marks a failed screenshot: the application then exits with status 1.
void SetScreenshotFailed();
// The exit status the application reports when the main window goes.
int ApplicationExitStatus();

// The whole program: options, then the shell's application loop. Returns the exit status.
int RunTolvane(int argc, char** argv);

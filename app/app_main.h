#pragma once

#include <cstdint>
#include <string>

// The application's outermost layer: the command line and the life-cycle callback that the window
// shell calls.

struct CommandLine {
  std::string screenshotPath;  // after "--screenshot"
  bool noIO = false;           // "--no-io"
};
// Reads the two options; every other argument is ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The life-cycle callback of the window shell.
intptr_t AppMain(int code, intptr_t parm1, intptr_t parm2);

// The whole program: options, then the shell's application loop. Returns the exit status.
int RunTolvane(int argc, char** argv);

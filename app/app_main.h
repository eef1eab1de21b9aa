#pragma once

#include <cstdint>
#include <string>

// The application's outermost layer: the command line and the life-cycle callback that the window
// shell calls.

struct CommandLine {
  std::string screenshotPath;  // after "--screenshot"
  bool noIO = false;           // "--no-io"
  bool help = false;           // "--help" or "-h"
  std::string unknownOption;   // the first other argument that begins with "-"
};
// Reads the options; arguments that are not options are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);
// What the program takes, one option a line.
extern const char* const kUsage;

// The ways of the host and of the editor to the screen: their messages open message boxes over
// the main window (waiting for it when it is not there yet), and the editor resizes the main
// window. The life cycle installs them before it creates the host.
void InstallHostServices();

// The life-cycle callback of the window shell.
intptr_t AppMain(int code, intptr_t parm1, intptr_t parm2);

// The whole program: options, then the shell's application loop. Returns the exit status.
int RunTolvane(int argc, char** argv);

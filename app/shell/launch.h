#pragma once

namespace shell {

// Starts program (looked up in PATH) with no arguments, without a shell, and does not wait for
// it; false when it is not installed or cannot be started.
bool LaunchProgram(const char* program);
// Whether program can be found in PATH.
bool ProgramInstalled(const char* program);

}  // namespace shell

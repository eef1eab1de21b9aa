#pragma once

namespace shell {

// Starts program with no arguments, without a shell, and does not wait for it; false when it is
// not installed or cannot be started. Programs are looked up in the absolute entries of PATH
// only (never in the current folder), or in /usr/local/bin, /usr/bin and /bin when PATH is unset.
bool LaunchProgram(const char* program);
// Whether program can be found as LaunchProgram looks for it.
bool ProgramInstalled(const char* program);

}  // namespace shell

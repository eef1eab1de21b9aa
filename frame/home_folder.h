#pragma once

#include <string>

namespace frame {

// The user's home folder, where per-user folders (presets, settings) go: the HOME variable when it
// is set and not empty, else the home folder of the process's user in the password database.
// Empty when neither gives one: the caller then creates no folders at all rather than fall back
// to a folder other users can write to (such as /tmp).
std::string HomeFolder();

// The rule behind HomeFolder, apart from where its two inputs come from: homeVariable (the HOME
// value, null when unset) wins when not empty, else passwordEntryHome (null when the user has no
// entry). Empty when neither is a non-empty path.
std::string ChooseHomeFolder(const char* homeVariable, const char* passwordEntryHome);

}  // namespace frame

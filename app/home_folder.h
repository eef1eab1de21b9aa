#pragma once

#include <string>

namespace frame {

// The user's home folder: HOME when it is set and not empty, else the password database's entry
// for this user; empty when neither gives one.
std::string HomeFolder();

}  // namespace frame

#include "frame/home_folder.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace frame {

namespace {

// The home folder of the real user from the password database; empty when it has no entry.
std::string PasswordEntryHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;  // no limit stated: a size that holds any ordinary entry
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return {};
  return found->pw_dir;
}

}  // namespace

std::string ChooseHomeFolder(const char* homeVariable, const char* passwordEntryHome) {
  if (homeVariable && homeVariable[0]) return homeVariable;
  if (passwordEntryHome && passwordEntryHome[0]) return passwordEntryHome;
  return {};
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  const std::string fromDatabase = PasswordEntryHome();
  return ChooseHomeFolder(nullptr, fromDatabase.c_str());
}

}  // namespace frame

#include "app/shell/launch.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace shell {

namespace {

// Where programs are looked for when PATH is not set.
constexpr const char* kSafePath = "/usr/local/bin:/usr/bin:/bin";

// The program's full path: the first absolute PATH entry that holds an executable file of that
// name. Empty and relative entries (which name the current folder) are skipped, and so is a
// name with a "/" in it.
std::string FindProgram(const char* program) {
  if (!program || !*program || std::string_view(program).find('/') != std::string_view::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view entries = path ? path : kSafePath;
  while (!entries.empty()) {
    const size_t colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    entries.remove_prefix(colon == std::string_view::npos ? entries.size() : colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    const std::string candidate = std::string(entry) + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace

bool ProgramInstalled(const char* program) { return !FindProgram(program).empty(); }

bool LaunchProgram(const char* program) {
  std::string path = FindProgram(program);
  if (path.empty()) return false;
  gchar* argv[] = {path.data(), nullptr};
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

}  // namespace shell

#include "app/shell/launch.h"

#include <glib.h>

namespace shell {

bool ProgramInstalled(const char* program) {
  gchar* path = program ? g_find_program_in_path(program) : nullptr;
  const bool found = path != nullptr;
  g_free(path);
  return found;
}

bool LaunchProgram(const char* program) {
  gchar* path = program ? g_find_program_in_path(program) : nullptr;
  if (!path) return false;
  gchar* argv[] = {path, nullptr};
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  g_free(path);
  return ok;
}

}  // namespace shell

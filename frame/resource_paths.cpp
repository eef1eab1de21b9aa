/*
 * Resolves a resource file name to an existing file path. LocateResource tries the resource folder
 * beside the running executable, then a per-user shared folder under HOME, then the name itself
 * when it is an absolute path, and stops at the first hit. The first two lookups rebuild the name
 * from its stem plus type, so the name's own extension must match type. Nothing is cached: every
 * call reads /proc/self/exe again and checks the file system again.
 */
#include "frame/resource_paths.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace frame {

namespace {

// stat follows symbolic links, so a link to a regular file counts. An empty path is refused before
// any system call.
bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The extension is the text after the last "." (the whole name when there is none); it must
// equal type, compared without regard to case.
bool ExtensionMatches(std::string_view fileName, const char* type) {
  // A null type matches nothing, so both folder lookups fail instead of reading through it.
  if (!type) return false;
  const size_t dot = fileName.rfind('.');
  // For example, "Logo.PNG" with type "png" gives the extension "PNG", which matches. A name with
  // no dot is compared whole.
  const std::string extension(dot == std::string_view::npos ? fileName : fileName.substr(dot + 1));
  return strcasecmp(extension.c_str(), type) == 0;
}

std::string_view WithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure the folder is empty, and every bundle lookup then fails.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string GetResourceFolder() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return {};
  // The first folder that exists wins, so a resources folder beside the executable hides one in
  // the parent folder.
  for (const char* candidate : {"/resources", "/../resources"}) {
    const std::string path = folder + candidate;
    if (FolderExists(path)) return path;
  }
  return {};
}

bool GetResourcePathFromBundle(const char* fileName, const char* type, std::string& result, const char*) {
  result.clear();
  if (!fileName || !ExtensionMatches(fileName, type)) return false;
  const std::string folder = GetResourceFolder();
  if (folder.empty()) return false;
  // Directory parts of fileName stay here. For example, "fonts/Roboto.ttf" with type "ttf" gives
  // <folder>/fonts/Roboto.ttf.
  const std::string path = folder + "/" + std::string(WithoutExtension(fileName)) + "." + type;
  if (!FileExists(path)) return false;
  result = path;
  return true;
}

bool GetResourcePathFromSharedLocation(const char* fileName, const char* type, std::string& result,
                                       const char* sharedResourcesSubPath) {
  result.clear();
  if (!fileName || !sharedResourcesSubPath || !ExtensionMatches(fileName, type)) return false;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return false;
  std::string_view name(fileName);
  const size_t slash = name.rfind('/');
  // Only the last component is kept, so "fonts/Roboto.ttf" is looked for as
  // .../Resources/Roboto.ttf.
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  const std::string path = std::string(home) + "/Music/" + sharedResourcesSubPath + "/Resources/" +
                           std::string(WithoutExtension(name)) + "." + type;
  if (!FileExists(path)) return false;
  result = path;
  return true;
}

bool LocateResource(const char* fileName, const char* type, std::string& result, const char* bundleID, void*,
                    const char* sharedResourcesSubPath) {
  if (!fileName || !*fileName) return false;
  // Both lookups clear result before they try, so when nothing is found, result ends empty.
  if (GetResourcePathFromBundle(fileName, type, result, bundleID)) return true;
  if (GetResourcePathFromSharedLocation(fileName, type, result, sharedResourcesSubPath)) return true;
  // A plain path only when it is absolute: a relative one would read from the current folder.
  if (fileName[0] == '/' && FileExists(fileName)) {
    result = fileName;
    return true;
  }
  return false;
}

}  // namespace frame

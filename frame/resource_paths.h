#pragma once

#include <string>

namespace frame {

// Finds a resource file (a font, an image) by name. In order: the application's resource folder,
// the shared resource folder under the user's Music folder, and fileName as a plain path when it
// is absolute (never a path relative to the current folder).
// fileName must carry the extension type (compared without regard to case) for the first two.
// instance is not read. On success result holds the path.
bool LocateResource(const char* fileName, const char* type, std::string& result, const char* bundleID, void* instance,
                    const char* sharedResourcesSubPath);

// The application's resource folder + "/" + fileName without its extension + "." + type, when
// that file exists. bundleID is not read: the program has one resource folder (see
// GetResourceFolder).
bool GetResourcePathFromBundle(const char* fileName, const char* type, std::string& result, const char* bundleID);

// HOME + "/Music/" + sharedResourcesSubPath + "/Resources/" + the last path component of fileName
// without its extension + "." + type, when that file exists.
bool GetResourcePathFromSharedLocation(const char* fileName, const char* type, std::string& result,
                                       const char* sharedResourcesSubPath);

// The application's resource folder, found from the running executable's own path
// (/proc/self/exe): the first existing folder of <executable's folder>/resources and
// <executable's folder>/../resources. Empty when there is none.
std::string GetResourceFolder();

}  // namespace frame

// The application's sandbox and file queries. The sandbox root is
// NIMBRA_USER_ROOT when set (as the player's file service uses it), else
// $XDG_DATA_HOME (default ~/.local/share) / the bundle identifier; it holds
// Documents, Library/Application Support, Library/Caches,
// Library/Preferences and tmp, made on first use as an installation would.
#pragma once

#include <string>
#include <vector>

namespace hostfoundation {

class FileManager {
public:
    enum class Directory { Documents, ApplicationSupport, Caches, Preferences, Temporary };

    // The root folder, without a trailing "/".
    static std::string sandboxRoot();
    // A folder of the sandbox, made when missing ("" when it cannot be).
    static std::string directory(Directory which);

    // The search-path query for a folder kind in the user's domain: one
    // path, the sandbox folder of that kind (its home-relative "~/..." form
    // without tilde expansion). The folder is not created.
    static std::vector<std::string> searchPathForDirectories(Directory which, bool expandTilde);

    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Makes the folder and the ones above it; false with *error when it
    // cannot.
    static bool createDirectories(const std::string& path, std::string* error);

    // The name the sandbox and the preferences use for the application: the
    // bundle identifier when it is a plain name ([A-Za-z0-9._-], not
    // beginning with "."), else the executable's file name, so that an
    // identifier cannot lead a path elsewhere.
    static std::string applicationName();
};

} // namespace hostfoundation

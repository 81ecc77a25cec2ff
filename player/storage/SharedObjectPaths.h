// Where one shared object lives on disk: its lookup key and the file paths
// under the store root and the older Documents layout, made from the
// content's security context, the object's name and its optional local or
// remote path. Names are checked and escaped, bytes of 0x80 and above are
// written as hexadecimal digits around a number sign, components longer
// than 31 characters are split, and a path longer than 255 characters goes
// into a "##" folder named by a hash of the path, in a numbered file that
// carries the path in its tag 3.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace player {
class SecurityContext;
}

namespace player::sharedobjects {

class SharedObjectList;

struct SharedObjectPaths {
    // "/" domain "/" escaped name "/" remote or local path; compared
    // without regard to case.
    std::string key;
    std::string storePath;
    std::string documentsPath;
    // The candidate that exists now, or empty.
    std::string existingPath;
    std::string storeDomainFolder;
    std::string documentsDomainFolder;
    // Where earlier versions kept the file: the Documents root and the
    // relative path before escaping and splitting.
    std::string fallbackPath;
    // The relative path before escaping, kept only for a long storePath.
    std::string longPathText;
};

// The longest path kept as it is, and the longest path component.
constexpr size_t kMaxSharedObjectPath = 255;
constexpr size_t kMaxPathComponent = 31;

// ".sol", ".ssl" (local objects), ".sor", ".ssr" (remote objects' local
// copies).
const char* sharedObjectExtension(bool remote, bool secure);

bool isValidSharedObjectName(std::string_view name);
std::string escapeNameForPath(std::string_view name);
// Every byte of 0x80 and above as its high nibble, "#", its low nibble.
std::string escapeHighBytes(std::string_view text);
// Components longer than 31 characters cut from the end into pieces of 31,
// the earlier ones ending with "#".
std::string splitLongComponents(std::string_view path);
// "##" and the two 32-bit sums of the path as 16 upper-case hex digits.
std::string longPathFolderName(std::string_view longPathText);
// A ".." level (also percent-encoded) that climbs above the path's start.
bool pathClimbsAboveRoot(std::string_view path);
// Both sides with a leading and trailing "/" where missing, compared
// without regard to ASCII case.
bool isPathPrefixNoCase(std::string_view prefix, std::string_view path);
// "Host of the settings domain": the domain itself or a host below it.
bool isSettingsDomainHost(std::string_view host);
const char* sharedObjectSettingsDomain();
const char* sharedObjectProtectedPrefix();

struct SharedObjectPathRequest {
    const SecurityContext* context = nullptr;
    // "file:///local", "file:///localWithNet", or a URL that stands for the
    // context's; null for none.
    const char* urlOverride = nullptr;
    // The remote object's connection URI; null for local objects.
    const char* remoteUri = nullptr;
    const char* localPath = nullptr;
    const char* name = nullptr;
    // Fills the rooted paths and looks for existing files; without it only
    // the key and the relative paths are made.
    bool resolve = true;
    bool secure = false;
};

// False when any check fails (the paths are then left empty).
bool buildSharedObjectPaths(SharedObjectList& list, const SharedObjectPathRequest& request,
                            SharedObjectPaths* out);

// The remote-path check: the URI resolved against the effective URL must
// be of the RTMP family and its path without its first character a valid
// name. Answers the resolved path.
bool checkRemotePath(std::string_view remoteUri, std::string_view effectiveUrl, std::string* urlPath);

} // namespace player::sharedobjects

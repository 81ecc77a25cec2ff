#include "platform/host/foundation/FileManager.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/HostLog.h"

namespace hostfoundation {

namespace {

bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

std::string FileManager::applicationName() {
    std::string id = Bundle::main().bundleIdentifier();
    if (isPlainName(id)) return id;
    if (!id.empty())
        log("file manager: the bundle identifier \"" + id + "\" is not a plain name; using the executable's");
    return Bundle::processName();
}

std::string FileManager::sandboxRoot() {
    const char* root = std::getenv("NIMBRA_USER_ROOT");
    if (root && *root) return withoutTrailingSlash(root);
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = data && *data == '/' ? std::string(data) : homeFolder() + "/.local/share";
    return withoutTrailingSlash(base) + "/" + applicationName();
}

namespace {

using Directory = FileManager::Directory;

const char* relativeFolderOf(Directory which) {
    const char* relative = "";
    switch (which) {
    case Directory::Documents:
        relative = "Documents";
        break;
    case Directory::ApplicationSupport:
        relative = "Library/Application Support";
        break;
    case Directory::Caches:
        relative = "Library/Caches";
        break;
    case Directory::Preferences:
        relative = "Library/Preferences";
        break;
    case Directory::Temporary:
        relative = "tmp";
        break;
    }
    return relative;
}

} // namespace

std::vector<std::string> FileManager::searchPathForDirectories(Directory which, bool expandTilde) {
    const std::string relative = relativeFolderOf(which);
    if (expandTilde) return {sandboxRoot() + "/" + relative};
    // The sandbox root stands where the home folder would.
    return {"~/" + relative};
}

std::string FileManager::directory(Directory which) {
    std::string path = sandboxRoot() + "/" + relativeFolderOf(which);
    std::string error;
    if (!createDirectories(path, &error)) {
        log("file manager: " + error);
        return {};
    }
    return path;
}

bool FileManager::fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileManager::createDirectories(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no folder named";
        return false;
    }
    size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            if (error) *error = "cannot make " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!isDirectory(path)) {
        if (error) *error = path + " is not a folder";
        return false;
    }
    return true;
}

} // namespace hostfoundation

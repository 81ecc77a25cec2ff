#include "host/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/foundation/Bundle.h"
#include "host/foundation/HostLog.h"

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
    case Directory::Desktop:
        relative = "Desktop";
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

std::string FileManager::homeDirectory() {
    return sandboxRoot();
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

// ---- Items

namespace {

std::string nameOfUser(uid_t id) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

std::string nameOfGroup(gid_t id) {
    struct group entry;
    struct group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(id, &entry, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return {};
}

bool copyRegularFile(const std::string& source, const std::string& destination, mode_t mode, int* error) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = errno;
        return false;
    }
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        *error = errno;
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = errno;
            ok = false;
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) {
                *error = errno;
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

bool copyTree(const std::string& source, const std::string& destination, int* error) {
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) {
        *error = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
        ssize_t n = ::readlink(source.c_str(), target.data(), target.size() - 1);
        if (n < 0) {
            *error = errno;
            return false;
        }
        target[size_t(n)] = 0;
        if (::symlink(target.data(), destination.c_str()) != 0) {
            *error = errno;
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(destination.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            *error = errno;
            return false;
        }
        auto listing = FileManager::DirectoryEnumerator::open(source, error);
        if (!listing) return false;
        std::string name;
        while (listing->next(&name))
            if (!copyTree(source + "/" + name, destination + "/" + name, error)) return false;
        ::chmod(destination.c_str(), st.st_mode & 07777);
        return true;
    }
    if (S_ISREG(st.st_mode)) return copyRegularFile(source, destination, st.st_mode, error);
    *error = ENOTSUP;
    return false;
}

bool removeTree(const std::string& path, int* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        *error = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        auto listing = FileManager::DirectoryEnumerator::open(path, error);
        if (!listing) return false;
        std::string name;
        while (listing->next(&name))
            if (!removeTree(path + "/" + name, error)) return false;
        listing.reset();
        if (::rmdir(path.c_str()) != 0) {
            *error = errno;
            return false;
        }
        return true;
    }
    if (::unlink(path.c_str()) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool somethingAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr const char* kBackupAttribute = "user.nimbra.excludedFromBackup";

} // namespace

bool FileManager::attributesOfItem(const std::string& path, bool followLinks, Attributes* out, int* error) {
    struct stat st;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        *error = errno;
        return false;
    }
    Attributes a;
    a.type = S_ISREG(st.st_mode)   ? Attributes::Type::File
             : S_ISDIR(st.st_mode) ? Attributes::Type::Folder
             : S_ISLNK(st.st_mode) ? Attributes::Type::Link
                                   : Attributes::Type::Other;
    a.size = uint64_t(st.st_size);
    a.modificationSeconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
        a.hasCreationDate = true;
        a.creationSeconds = double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9;
    }
    a.ownerId = st.st_uid;
    a.groupId = st.st_gid;
    a.ownerName = nameOfUser(st.st_uid);
    a.groupName = nameOfGroup(st.st_gid);
    a.permissions = st.st_mode & 07777;
    *out = a;
    return true;
}

bool FileManager::createDirectory(const std::string& path, int* error) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool FileManager::createFile(const std::string& path, int* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

bool FileManager::setOwnerAndPermissions(const std::string& path, int64_t ownerId, int64_t groupId,
                                         int64_t permissions, int* error) {
    if ((ownerId >= 0 || groupId >= 0) && ::chown(path.c_str(), ownerId >= 0 ? uid_t(ownerId) : uid_t(-1),
                                                  groupId >= 0 ? gid_t(groupId) : gid_t(-1)) != 0) {
        *error = errno;
        return false;
    }
    if (permissions >= 0 && ::chmod(path.c_str(), mode_t(permissions & 07777)) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool FileManager::copyItem(const std::string& source, const std::string& destination, int* error) {
    if (somethingAt(destination)) {
        *error = EEXIST;
        return false;
    }
    if (copyTree(source, destination, error)) return true;
    int ignored = 0;
    if (somethingAt(destination)) removeTree(destination, &ignored);
    return false;
}

bool FileManager::moveItem(const std::string& source, const std::string& destination, int* error) {
    if (somethingAt(destination)) {
        *error = EEXIST;
        return false;
    }
    if (::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno != EXDEV) {
        *error = errno;
        return false;
    }
    if (!copyItem(source, destination, error)) return false;
    return removeTree(source, error);
}

bool FileManager::replaceItem(const std::string& source, const std::string& destination, int* error) {
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        *error = errno;
        return false;
    }
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : destination.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        const int syncError = errno;
        ::close(fd);
        if (!synced) {
            *error = syncError;
            return false;
        }
    }
    return true;
}

bool FileManager::removeItem(const std::string& path, int* error) {
    return removeTree(path, error);
}

bool FileManager::makeTemporaryFile(const std::string& templatePath, std::string* path, int* error) {
    std::vector<char> name(templatePath.begin(), templatePath.end());
    name.push_back(0);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    *path = name.data();
    return true;
}

bool FileManager::makeTemporaryFolder(const std::string& templatePath, std::string* path, int* error) {
    std::vector<char> name(templatePath.begin(), templatePath.end());
    name.push_back(0);
    if (!::mkdtemp(name.data())) {
        *error = errno;
        return false;
    }
    ::chmod(name.data(), 0700);
    *path = name.data();
    return true;
}

bool FileManager::setExcludedFromBackup(const std::string& path, bool excluded, int* error) {
    int r = excluded ? ::setxattr(path.c_str(), kBackupAttribute, "1", 1, 0)
                     : ::removexattr(path.c_str(), kBackupAttribute);
    if (r != 0 && !(!excluded && errno == ENODATA)) {
        *error = errno;
        return false;
    }
    return true;
}

bool FileManager::excludedFromBackup(const std::string& path, bool* excluded, int* error) {
    char value[8];
    ssize_t n = ::getxattr(path.c_str(), kBackupAttribute, value, sizeof value);
    if (n < 0 && errno == ENODATA) {
        // The file system keeps attributes; this item has none.
        *excluded = false;
        return true;
    }
    if (n < 0) {
        *error = errno;
        return false;
    }
    *excluded = n > 0 && value[0] == '1';
    return true;
}

std::unique_ptr<FileManager::DirectoryEnumerator>
FileManager::DirectoryEnumerator::open(const std::string& path, int* error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        *error = errno;
        return nullptr;
    }
    return std::unique_ptr<DirectoryEnumerator>(new DirectoryEnumerator(dir));
}

FileManager::DirectoryEnumerator::~DirectoryEnumerator() {
    ::closedir(static_cast<DIR*>(dir_));
}

bool FileManager::DirectoryEnumerator::next(std::string* name) {
    while (struct dirent* e = ::readdir(static_cast<DIR*>(dir_))) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        *name = e->d_name;
        return true;
    }
    return false;
}

} // namespace hostfoundation

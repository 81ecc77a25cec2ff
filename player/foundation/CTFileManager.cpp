#include "player/foundation/CTFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"

namespace player {

bool isValidOpenMode(uint32_t flags) {
    if (!(flags & (kOpenRead | kOpenWrite))) return false;
    if ((flags & (kOpenCreate | kOpenTruncate | kOpenAtEnd | kOpenTemporary)) && !(flags & kOpenWrite))
        return false;
    return (flags & ~0xF3u) == 0;
}

int32_t clampToUint32(int64_t value, uint32_t* out) {
    if (value < 0) {
        *out = 0;
        return 1;
    }
    if (value > int64_t(0xFFFFFFFFu)) {
        *out = 0xFFFFFFFFu;
        return 1;
    }
    *out = uint32_t(value);
    return 0;
}

// ---- PlatformFile

PlatformFile::~PlatformFile() {
    close();
}

void PlatformFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

uint32_t PlatformFile::read(void* buffer, uint32_t n) {
    if (fd_ < 0) return 0;
    uint32_t done = 0;
    while (done < n) {
        ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += uint32_t(got);
    }
    return done;
}

uint32_t PlatformFile::write(const void* data, uint32_t n) {
    if (fd_ < 0) return 0;
    uint32_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, static_cast<const char*>(data) + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += uint32_t(put);
    }
    return done;
}

uint32_t PlatformFile::append(const void* data, uint32_t n) {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0) return 0;
    return write(data, n);
}

bool PlatformFile::hasRoom() const {
    uint64_t size = 0, free = 0;
    if (!owner_->volumeSpace(path_.c_str(), &size, &free)) return false;
    return free > size / 100;
}

uint32_t PlatformFile::guardedWrite(const void* data, uint32_t n) {
    return hasRoom() ? write(data, n) : 0;
}

uint32_t PlatformFile::guardedAppend(const void* data, uint32_t n) {
    return hasRoom() ? append(data, n) : 0;
}

int64_t PlatformFile::size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// ---- CTFileManager

CTFileManager::CTFileManager(int32_t) {}

bool CTFileManager::rootFolder(const char* rootChild, const char* xdgVariable, const char* homeRelative,
                               VantelFileString* out) {
    std::string path;
    const char* root = std::getenv("NIMBRA_USER_ROOT");
    const char* xdg = xdgVariable ? std::getenv(xdgVariable) : nullptr;
    if (root && *root) {
        path = std::string(root) + "/" + rootChild;
    } else if (xdg && *xdg == '/') {
        path = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return false;
        path = std::string(home) + "/" + homeRelative;
    }
    out->assignUtf8(path.c_str());
    return true;
}

bool CTFileManager::configFolder(VantelFileString* out) {
    if (!rootFolder("config", "XDG_CONFIG_HOME", ".config", out)) return false;
    const char* root = std::getenv("NIMBRA_USER_ROOT");
    if (!(root && *root)) out->appendPathText("nimbra");
    return true;
}

bool CTFileManager::documentsFolder(VantelFileString* out) {
    return rootFolder("Documents", "XDG_DOCUMENTS_DIR", "Documents", out);
}

bool CTFileManager::temporaryFolder(VantelFileString* out) {
    const char* root = std::getenv("NIMBRA_USER_ROOT");
    std::string path;
    if (root && *root) {
        path = std::string(root) + "/tmp";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        path = (tmp && *tmp == '/') ? tmp : "/tmp";
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path += "/.corvane/Vantel_Player";
    out->assignUtf8(path.c_str());
    return true;
}

bool CTFileManager::logFolder(VantelFileString* out) {
    if (!documentsFolder(out)) return false;
    out->appendPathText("Logs");
    return createFolders(out->utf8());
}

bool CTFileManager::exists(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

bool CTFileManager::isFolder(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CTFileManager::fileSize(const char* path, int64_t* out) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    *out = int64_t(st.st_size);
    return true;
}

bool CTFileManager::deleteFile(const char* path) {
    return path && ::unlink(path) == 0;
}

bool CTFileManager::createFile(const char* path) {
    if (!path) return false;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CTFileManager::createFolders(const char* path) {
    if (!path || !*path) return false;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent;
    if (!parentOf(p.c_str(), &parent) || parent == p) return false;
    if (!createFolders(parent.c_str())) return false;
    mode_t mode = 0755;
    if (::stat(parent.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) return false;
    return isFolder(p.c_str());
}

bool CTFileManager::listFolder(const char* path, std::vector<FolderEntry>* out) {
    out->clear();
    DIR* dir = path ? ::opendir(path) : nullptr;
    if (!dir) return false;
    while (struct dirent* e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string full = std::string(path) + "/" + e->d_name;
        struct stat st;
        int32_t kind = kEntryOther;
        if (::lstat(full.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode))
                kind = kEntryFile;
            else if (S_ISDIR(st.st_mode))
                kind = kEntryFolder;
            else if (S_ISLNK(st.st_mode))
                kind = kEntryLink;
        }
        out->push_back({kind, e->d_name});
    }
    ::closedir(dir);
    return true;
}

bool CTFileManager::parentOf(const char* path, std::string* out) {
    if (!path || !*path) return false;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    *out = slash == 0 ? "/" : p.substr(0, slash);
    return true;
}

bool CTFileManager::volumeSpace(const char* path, uint64_t* size, uint64_t* free) {
    struct statvfs vs;
    if (!path || ::statvfs(path, &vs) != 0) return false;
    *size = uint64_t(vs.f_blocks) * vs.f_frsize;
    *free = uint64_t(vs.f_bavail) * vs.f_frsize;
    return true;
}

bool CTFileManager::reopenStandardError(const char* path, const char* mode) {
    if (!path || !mode || (std::strcmp(mode, "w") && std::strcmp(mode, "a"))) return false;
    return std::freopen(path, mode, stderr) != nullptr;
}

PlatformFile* CTFileManager::open(const char* path, uint32_t mode) {
    if (!path || !isValidOpenMode(mode)) return nullptr;
    int flags = O_CLOEXEC;
    if ((mode & kOpenRead) && (mode & kOpenWrite))
        flags |= O_RDWR;
    else if (mode & kOpenWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & kOpenCreate) flags |= O_CREAT;
    if (mode & kOpenTruncate) flags |= O_TRUNC;
    int fd = ::open(path, flags, 0644);
    if (fd < 0) return nullptr;
    if ((mode & kOpenAtEnd) && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return nullptr;
    }
    if (mode & kOpenTemporary) ::unlink(path);
    return new PlatformFile(this, fd, path);
}

char* CTFileManager::readWholeFile(const char* path, uint32_t* length) {
    PlatformFile* file = open(path, kOpenRead);
    if (!file) return nullptr;
    char* data = nullptr;
    int64_t size = file->size();
    if (size >= 0 && size < int64_t(0xFFFFFFFCu)) {
        uint32_t n = uint32_t(size);
        data = static_cast<char*>(HXgc::systemMalloc(size_t(n) + 3));
        if (data) {
            if (file->read(data, n) != n) {
                HXgc::systemFree(data);
                data = nullptr;
            } else {
                data[n] = data[n + 1] = data[n + 2] = 0;
                *length = n;
            }
        }
    }
    delete file;
    return data;
}

bool CTFileManager::readFileExact(const char* path, void* buffer, uint32_t n) {
    PlatformFile* file = open(path, kOpenRead);
    if (!file) return false;
    bool ok = file->read(buffer, n) == n;
    delete file;
    return ok;
}

uint32_t CTFileManager::writeFileData(const char* path, const void* data, uint32_t n, int32_t truncate) {
    uint32_t mode = kOpenWrite | kOpenCreate | (truncate ? kOpenTruncate : kOpenAtEnd);
    PlatformFile* file = open(path, mode);
    if (!file) return 0;
    uint32_t written = n ? file->guardedWrite(data, n) : 0;
    delete file;
    return written;
}

bool CTFileManager::writeLogText(const char* fileName, const char* text, int32_t truncate) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0 && !truncate) return false;
    VantelFileString folder;
    if (!fileName || !logFolder(&folder)) return false;
    folder.appendPathText(fileName);
    return writeFileData(folder.utf8(), text, uint32_t(n), truncate) > 0;
}

bool CTFileManager::ensureParentFolder(const char* path) {
    std::string parent;
    if (!path || !std::strchr(path, '/') || !parentOf(path, &parent)) return false;
    return createFolders(parent.c_str());
}

bool CTFileManager::mapPath(const char* from, VantelFileString* to) {
    to->assignUtf8(from ? from : "");
    return true;
}

bool CTFileManager::afterDownloadSaved(const char*, const char*, const char*, int32_t) {
    return true;
}

bool CTFileManager::afterDownloadDone(const char*) {
    return true;
}

bool findRootFolder(CTFileManager* files, std::string* path) {
    for (int step = 0; step < 30; ++step) {
        std::string parent;
        if (!files->parentOf(path->c_str(), &parent)) return false;
        if (parent == *path) return true;
        *path = parent;
    }
    return false;
}

} // namespace player

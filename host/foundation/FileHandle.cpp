#include "host/foundation/FileHandle.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace hostfoundation {

namespace {

// A write over RLIMIT_FSIZE raises SIGXFSZ, whose default ends the process;
// ignored, the write fails with EFBIG and the caller reports it. A handler
// the host installed is left alone.
void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGXFSZ, &ignore, nullptr);
        }
    });
}

int accessFlags(FileHandle::Access access) {
    switch (access) {
    case FileHandle::Access::Read:
        return O_RDONLY;
    case FileHandle::Access::Write:
        return O_WRONLY;
    case FileHandle::Access::ReadWrite:
        break;
    }
    return O_RDWR;
}

} // namespace

std::unique_ptr<FileHandle> FileHandle::open(const std::string& path, Access access, int* error) {
    ignoreFileSizeSignal();
    const int flags = O_CLOEXEC | accessFlags(access);
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return std::unique_ptr<FileHandle>(new FileHandle(fd));
}

namespace {

int openRetrying(int folder, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::unique_ptr<FileHandle> FileHandle::openBeneath(const std::string& root, const std::string& relative,
                                                    Access access, bool create, bool truncate, int* error) {
    ignoreFileSizeSignal();
    std::vector<std::string> parts;
    for (size_t at = 0; at <= relative.size();) {
        size_t slash = relative.find('/', at);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > at) parts.push_back(relative.substr(at, slash - at));
        at = slash + 1;
    }
    for (const std::string& part : parts) {
        if (part == "." || part == "..") {
            *error = EACCES;
            return nullptr;
        }
    }
    if (parts.empty()) {
        *error = EISDIR;
        return nullptr;
    }
    int folder = openRetrying(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        int next = openRetrying(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        int saved = errno;
        ::close(folder);
        folder = next;
        errno = saved;
    }
    if (folder < 0) {
        *error = errno;
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NOFOLLOW | accessFlags(access);
    if (create) flags |= O_CREAT;
    if (truncate && access != Access::Read) flags |= O_TRUNC;
    int fd = openRetrying(folder, parts.back().c_str(), flags, 0644);
    int saved = errno;
    ::close(folder);
    if (fd < 0) {
        *error = saved;
        return nullptr;
    }
    return std::unique_ptr<FileHandle>(new FileHandle(fd));
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileHandle::seekToOffset(uint64_t offset, int* error) {
    if (offset > uint64_t(INT64_MAX) || ::lseek(fd_, off_t(offset), SEEK_SET) < 0) {
        *error = offset > uint64_t(INT64_MAX) ? EINVAL : errno;
        return false;
    }
    return true;
}

bool FileHandle::seekToEnd(uint64_t* offset, int* error) {
    off_t at = ::lseek(fd_, 0, SEEK_END);
    if (at < 0) {
        *error = errno;
        return false;
    }
    *offset = uint64_t(at);
    return true;
}

bool FileHandle::offset(uint64_t* out, int* error) {
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        *error = errno;
        return false;
    }
    *out = uint64_t(at);
    return true;
}

bool FileHandle::write(const void* data, size_t length, int* error) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t put = ::write(fd_, bytes, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (put == 0) {
            *error = ENOSPC;
            return false;
        }
        bytes += put;
        length -= size_t(put);
    }
    return true;
}

bool FileHandle::read(void* buffer, size_t length, size_t* count, int* error) {
    ssize_t got;
    do {
        got = ::read(fd_, buffer, length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        *count = 0;
        *error = errno;
        return false;
    }
    *count = size_t(got);
    return true;
}

int FileHandle::writeAllAt(int fd, uint64_t offset, const void* data, size_t length, size_t* done) {
    const char* bytes = static_cast<const char*>(data);
    *done = 0;
    while (*done < length) {
        const uint64_t at = offset + *done;
        if (at > uint64_t(INT64_MAX) - (length - *done)) return EFBIG;
        const ssize_t put = ::pwrite(fd, bytes + *done, length - *done, off_t(at));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        // A write that takes nothing of a non-empty buffer would be asked
        // again for ever: the volume has no room for it.
        if (put == 0) return ENOSPC;
        *done += size_t(put);
    }
    return 0;
}

bool FileHandle::writeAt(uint64_t offset, const void* data, size_t length, int* error) {
    size_t done = 0;
    const int failure = writeAllAt(fd_, offset, data, length, &done);
    if (failure) *error = failure;
    return failure == 0;
}

bool FileHandle::readAt(uint64_t offset, void* buffer, size_t length, size_t* count, int* error) {
    *count = 0;
    if (offset > uint64_t(INT64_MAX)) {
        *error = EINVAL;
        return false;
    }
    ssize_t got;
    do {
        got = ::pread(fd_, buffer, length, off_t(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        *error = errno;
        return false;
    }
    *count = size_t(got);
    return true;
}

bool FileHandle::truncateAtOffset(uint64_t length, int* error) {
    if (length > uint64_t(INT64_MAX) || ::ftruncate(fd_, off_t(length)) != 0) {
        *error = length > uint64_t(INT64_MAX) ? EINVAL : errno;
        return false;
    }
    return seekToOffset(length, error);
}

bool FileHandle::synchronize(int* error) {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        *error = errno;
        return false;
    }
    return true;
}

} // namespace hostfoundation

#include "player/foundation/CTFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "host/foundation/FileHandle.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/FileErrors.h"

namespace player {

namespace {

// A write the platform refuses: out of space, or any other I/O failure.
int32_t writeFailureId(int error) {
    return error == ENOSPC || error == EDQUOT ? kNoSpace : kFileIOError;
}

} // namespace

CTFileOperations::CTFileOperations(CTFileManager* owner, std::unique_ptr<hostfoundation::FileHandle> handle,
                                   const char* path, uint64_t length)
    : owner_(owner), handle_(std::move(handle)), length_(length) {
    path_.assignUtf8(path ? path : "");
}

std::atomic<int (*)(uint64_t, uint32_t, bool)> CTFileOperations::pieceWriteProbe{nullptr};

CTFileOperations::~CTFileOperations() {
    if (uncached_ >= 0) ::close(uncached_);
    handle_.reset();
    if (deleteOnClose_ && nameRemovedFrom_.empty()) ::unlink(path_.utf8());
}

bool CTFileOperations::removeName() {
    if (!nameRemovedFrom_.empty()) return true;
    const std::string path = path_.utf8();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || ::unlink(path.c_str()) != 0) return false;
    nameRemovedFrom_ = slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

bool CTFileOperations::getPosition(uint64_t* out) {
    *out = position_;
    return true;
}

bool CTFileOperations::getLength(uint64_t* out) {
    *out = length_;
    return true;
}

bool CTFileOperations::seek(int64_t offset, int32_t origin, uint64_t* newPosition) {
    uint64_t base = origin == 1 ? 0 : origin == 2 ? length_ : position_;
    bool ok = true;
    uint64_t to = base;
    if (offset > 0) {
        ok = uint64_t(offset) <= UINT64_MAX - base;
        to = base + uint64_t(offset);
    } else if (offset < 0) {
        uint64_t magnitude = uint64_t(0) - uint64_t(offset);
        ok = magnitude <= base;
        to = base - magnitude;
    }
    if (!ok) {
        lastError_ = kFileIOError;
        position_ = 0;
        *newPosition = 0;
        return false;
    }
    position_ = to;
    *newPosition = to;
    lastError_ = 0;
    return true;
}

bool CTFileOperations::read(void* buffer, uint32_t size, uint32_t* count) {
    lastError_ = 0;
    *count = 0;
    if (position_ >= length_) return true;
    size_t got = 0;
    int error = 0;
    if (!handle_->readAt(position_, buffer, size, &got, &error)) {
        lastError_ = mapErrno(error);
        return false;
    }
    *count = uint32_t(got);
    position_ += got;
    return true;
}

bool CTFileOperations::readAt(uint64_t offset, void* buffer, uint32_t length) const {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        size_t got = 0;
        int error = 0;
        if (!handle_->readAt(offset, bytes, length, &got, &error) || got == 0) return false;
        bytes += got;
        offset += got;
        length -= uint32_t(got);
    }
    return true;
}

bool CTFileOperations::write(const void* data, uint32_t length) {
    lastError_ = 0;
    int error = 0;
    if (position_ > length_) {
        // The gap reads as zero bytes.
        if (!handle_->truncateAtOffset(position_, &error)) {
            lastError_ = writeFailureId(error);
            return false;
        }
        length_ = position_;
    }
    auto* probe = pieceWriteProbe.load(std::memory_order_acquire);
    if (probe) error = probe(position_, length, false);
    const bool written = error == 0 && handle_->writeAt(position_, data, length, &error);
    if (written && !nameRemovedFrom_.empty()) {
        // A file whose name is gone has no other writer: its length is
        // known without asking.
        length_ = std::max(length_, position_ + length);
    } else {
        // Another handle may have grown the file; after a failure part of
        // the bytes may be on disk. The system's end says how far it goes.
        uint64_t end = 0;
        int ignored = 0;
        if (handle_->seekToEnd(&end, &ignored)) {
            length_ = end;
        }
    }
    if (!written) {
        lastError_ = writeFailureId(error);
        return false;
    }
    position_ += length;
    return true;
}

uint64_t CTFileOperations::osOffset() const {
    const off_t at = lseek(handle_->descriptor(), 0, SEEK_CUR);
    return at < 0 ? 0 : uint64_t(at);
}

bool CTFileOperations::append(const void* data, uint32_t length) {
    lastError_ = 0;
    uint64_t end = 0;
    int error = 0;
    if (!handle_->seekToEnd(&end, &error)) {
        lastError_ = mapErrno(error);
        return false;
    }
    position_ = end;
    length_ = end;
    return write(data, length);
}

bool CTFileOperations::truncate() {
    lastError_ = 0;
    int error = 0;
    if (!handle_->truncateAtOffset(position_, &error)) {
        lastError_ = writeFailureId(error);
        return false;
    }
    length_ = position_;
    return true;
}

bool CTFileOperations::flush() {
    lastError_ = 0;
    int error = 0;
    if (!handle_->synchronize(&error)) {
        lastError_ = writeFailureId(error);
        return false;
    }
    return true;
}

bool CTFileOperations::hasRoom(uint32_t length) {
    if (length < roomCovered_) {
        roomCovered_ -= length;
        return true;
    }
    roomCovered_ = 0;
    double freeBytes = 0, totalBytes = 0;
    if (owner_ &&
        owner_->getVolumeSpace(nameRemovedFrom_.empty() ? path_.utf8() : nameRemovedFrom_.c_str(), &freeBytes,
                               &totalBytes) &&
        freeBytes > totalBytes / 100) {
        constexpr double kMostCovered = double(4 << 20);
        const double covered = std::min(kMostCovered, (freeBytes - totalBytes / 100) / 4);
        if (covered > double(length)) roomCovered_ = uint64_t(covered) - length;
        return true;
    }
    lastError_ = kNoSpace;
    return false;
}

bool CTFileOperations::reserveTo(uint64_t end) {
    const uint64_t from = std::max(reservedEnd_, length_);
    if (end <= from) return true;
    if (reserveRefused_ || !handle_ || !owner_) return false;
    double freeBytes = 0, totalBytes = 0;
    if (!owner_->getVolumeSpace(nameRemovedFrom_.empty() ? path_.utf8() : nameRemovedFrom_.c_str(),
                                &freeBytes, &totalBytes) ||
        freeBytes - totalBytes / 100 < 4 * double(end - from))
        return false;
    if (::fallocate(handle_->descriptor(), FALLOC_FL_KEEP_SIZE, off_t(from), off_t(end - from)) != 0) {
        // A volume without allocation ahead says so once; a full one may
        // have room again later.
        if (errno == EOPNOTSUPP || errno == ENOSYS) reserveRefused_ = true;
        return false;
    }
    reservedEnd_ = end;
    return true;
}

bool CTFileOperations::writeChecked(const void* data, uint32_t length) {
    return hasRoom(length) && write(data, length);
}

int CTFileOperations::pieceDescriptor(bool* uncached) {
    *uncached = false;
    if (!handle_) return -1;
    const int fd = handle_->descriptor();
    if (uncached_ < 0 && !uncachedRefused_) {
        uncachedRefused_ = true;
        // The volume says what it needs of an uncached write; one that
        // cannot take them, or needs more than the alignment here, is not
        // asked.
        struct statx info {};
        const bool fits = ::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &info) == 0 &&
                          (info.stx_mask & STATX_DIOALIGN) && info.stx_dio_offset_align != 0 &&
                          kUncachedAlign % info.stx_dio_offset_align == 0 && info.stx_dio_mem_align != 0 &&
                          kUncachedAlign % info.stx_dio_mem_align == 0;
        // The same file through the process's own link to the descriptor,
        // whatever became of its name.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const int opened = fits ? ::open(link.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC) : -1;
        struct stat a = {};
        struct stat b = {};
        if (opened >= 0 && ::fstat(fd, &a) == 0 && ::fstat(opened, &b) == 0 && a.st_ino == b.st_ino &&
            a.st_dev == b.st_dev) {
            uncached_ = opened;
            uncachedRefused_ = false;
        } else if (opened >= 0) {
            ::close(opened);
        }
    }
    *uncached = uncached_ >= 0;
    return uncached_ >= 0 ? uncached_ : fd;
}

int CTFileOperations::cachedDescriptor() const {
    return handle_ ? handle_->descriptor() : -1;
}

void CTFileOperations::refuseUncached() {
    if (uncached_ >= 0) ::close(uncached_);
    uncached_ = -1;
    uncachedRefused_ = true;
}

int CTFileOperations::writePieceAt(int fd, bool uncached, const void* data, uint32_t length, uint64_t offset,
                                   uint32_t* done) {
    *done = 0;
    if (fd < 0) return EBADF;
    if (auto* probe = pieceWriteProbe.load(std::memory_order_acquire)) {
        if (const int error = probe(offset, length, uncached)) return error;
    }
    size_t written = 0;
    const int error = hostfoundation::FileHandle::writeAllAt(fd, offset, data, length, &written);
    *done = uint32_t(written);
    return error;
}

bool CTFileOperations::appendChecked(const void* data, uint32_t length) {
    return hasRoom(length) && append(data, length);
}

CTFile::CTFile(CTFileManager* owner, std::unique_ptr<hostfoundation::FileHandle> handle, const char* path,
               uint64_t length)
    : CTFileOperations(owner, std::move(handle), path, length) {}

bool CTFileAppendFace::append(const void* data, uint32_t length) {
    return static_cast<CTFile*>(this)->appendChecked(data, length);
}

} // namespace player

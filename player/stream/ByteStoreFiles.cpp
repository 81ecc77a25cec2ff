// The stores over files: a local file read through the file manager and
// the file manager's temporary file.
#include <algorithm>
#include <cstring>
#include <new>

#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/media/MediaTempFile.h"
#include "player/stream/ByteStore.h"

namespace player {

// ---- local file

namespace {

bool fileSeek(IVantelFileReadOnly* file, int64_t offset, int whence, int64_t* position) {
    if (!file) {
        if (position) *position = -1;
        return false;
    }
    // The file object's origins: 1 start, 2 end, anything else current.
    const int origin = whence == ByteStore::kFromStart ? 1 : whence == ByteStore::kFromEnd ? 2 : 0;
    uint64_t now = 0;
    bool ok = true;
    if (whence >= 0 && whence <= 2) {
        if (whence != ByteStore::kFromCurrent || offset != 0) {
            uint64_t length = 0;
            uint64_t current = 0;
            file->getLength(&length);
            file->getPosition(&current);
            const int64_t base = whence == ByteStore::kFromStart ? 0
                                 : whence == ByteStore::kFromEnd ? int64_t(length)
                                                                 : int64_t(current);
            if (base + offset < 0)
                ok = false;
            else
                ok = file->seek(offset, origin, &now);
        }
    }
    file->getPosition(&now);
    if (position) *position = int64_t(now);
    return ok;
}

bool fileRead(IVantelFileReadOnly* file, void* buffer, uint32_t count, uint32_t* got) {
    if (got) *got = 0;
    if (!file) return false;
    uint32_t n = 0;
    const bool ok = file->read(buffer, count, &n);
    if (got) *got = n;
    return ok;
}

bool fileTell(IVantelFileReadOnly* file, int64_t* position) {
    uint64_t at = 0;
    const bool ok = file && file->getPosition(&at);
    if (position) *position = ok ? int64_t(at) : -1;
    return ok;
}

bool fileSize(IVantelFileReadOnly* file, int64_t* size) {
    uint64_t length = 0;
    const bool ok = file && file->getLength(&length);
    if (size) *size = ok ? int64_t(length) : 0;
    return ok;
}

} // namespace

FileByteStore::FileByteStore(const char* path, CTFileManager* files)
    : path_(path ? path : ""), files_(files) {}

FileByteStore::~FileByteStore() {
    CriticalSectionGuard guard(lock_);
    delete file_;
    file_ = nullptr;
}

bool FileByteStore::open() {
    CriticalSectionGuard guard(lock_);
    if (!file_ && files_) file_ = files_->openForReading(path_.c_str());
    return file_ != nullptr;
}

bool FileByteStore::seek(int64_t offset, int whence, int64_t* position) {
    CriticalSectionGuard guard(lock_);
    return fileSeek(file_, offset, whence, position);
}

bool FileByteStore::read(void* buffer, uint32_t count, uint32_t* got) {
    CriticalSectionGuard guard(lock_);
    return fileRead(file_, buffer, count, got);
}

bool FileByteStore::tell(int64_t* position) {
    CriticalSectionGuard guard(lock_);
    return fileTell(file_, position);
}

bool FileByteStore::size(int64_t* size) {
    CriticalSectionGuard guard(lock_);
    return fileSize(file_, size);
}

// ---- temporary file

TempFileByteStore::~TempFileByteStore() {
    closeFile();
}

void TempFileByteStore::closeFile() {
    CriticalSectionGuard guard(lock_);
    delete file_;
    file_ = nullptr;
    askedEnd_ = 0;
    staged_ = 0;
    fileLength_.store(0, std::memory_order_relaxed);
}

bool TempFileByteStore::open() {
    CriticalSectionGuard guard(lock_);
    if (!file_ && files_) {
        file_ = files_->openTemporaryFile();
        // Its name goes at once: a player that is killed leaves no file.
        if (file_) file_->removeName();
    }
    return file_ != nullptr;
}

bool TempFileByteStore::reset() {
    CriticalSectionGuard guard(lock_);
    if (!file_) return true;
    closeFile();
    saved_ = -1;
    return open();
}

int64_t TempFileByteStore::storedSize() {
    uint64_t length = 0;
    if (!file_ || !file_->getLength(&length)) return 0;
    return int64_t(length) + staged_;
}

// Under the lock, with a file: writes count bytes at the file's end
// (length), publishes the file's new length to readHeld and answers how
// many of the bytes the file took (all of them when written).
uint32_t TempFileByteStore::appendToFile(const void* bytes, uint32_t count, uint64_t length, bool& written) {
    uint64_t ignored = 0;
    written = file_->seek(int64_t(length), 1, &ignored) && file_->writeChecked(bytes, count);
    uint64_t now = length;
    file_->getLength(&now);
    fileLength_.store(int64_t(now), std::memory_order_release);
    return uint32_t(std::min<uint64_t>(now - std::min(now, length), count));
}

// Under the lock, with a file. The position is left where it was.
bool TempFileByteStore::flushStage() {
    if (staged_ == 0) return true;
    uint64_t length = 0, position = 0, ignored = 0;
    file_->getLength(&length);
    file_->getPosition(&position);
    bool written = false;
    // What the file took of a refused write leaves the stage.
    const uint32_t taken = appendToFile(stage_.get(), staged_, length, written);
    file_->seek(int64_t(position), 1, &ignored);
    if (!written && taken > 0) std::memmove(stage_.get(), stage_.get() + taken, staged_ - taken);
    staged_ = written ? 0 : staged_ - taken;
    return written;
}

bool TempFileByteStore::finishWrites() {
    CriticalSectionGuard guard(lock_);
    return !file_ || flushStage();
}

bool TempFileByteStore::seek(int64_t offset, int whence, int64_t* position) {
    CriticalSectionGuard guard(lock_);
    IVantelFileReadOnly* face = file_ ? file_->readFace() : nullptr;
    if (face && whence == kFromEnd && staged_ > 0) {
        const int64_t target = storedSize() + offset;
        if (target < 0) {
            fileTell(face, position);
            return false;
        }
        return fileSeek(face, target, kFromStart, position);
    }
    return fileSeek(face, offset, whence, position);
}

bool TempFileByteStore::read(void* buffer, uint32_t count, uint32_t* got) {
    CriticalSectionGuard guard(lock_);
    if (!file_ || staged_ == 0) return fileRead(file_ ? file_->readFace() : nullptr, buffer, count, got);
    uint64_t length = 0, at = 0;
    file_->getLength(&length);
    file_->getPosition(&at);
    uint32_t n = 0;
    if (at < length) {
        if (!fileRead(file_->readFace(), buffer, count, &n)) {
            if (got) *got = n;
            return false;
        }
        at += n;
    }
    if (n < count && at >= length && at < length + staged_) {
        const uint32_t piece = uint32_t(std::min<uint64_t>(count - n, length + staged_ - at));
        std::memcpy(static_cast<uint8_t*>(buffer) + n, stage_.get() + (at - length), piece);
        n += piece;
        uint64_t ignored = 0;
        file_->seek(int64_t(at + piece), 1, &ignored);
    }
    if (got) *got = n;
    return true;
}

bool TempFileByteStore::write(const void* buffer, uint32_t count) {
    CriticalSectionGuard guard(lock_);
    if (!file_) return false;
    uint64_t length = 0, at = 0, ignored = 0;
    file_->getLength(&length);
    file_->getPosition(&at);
    if (stageBytes_ > 0 && !stage_) stage_.reset(new (std::nothrow) uint8_t[stageBytes_]);
    if (!stage_ || at != length + staged_) {
        // Not at the end (or no stage): the stage goes to the file first.
        bool written = flushStage();
        written = written && file_->writeChecked(buffer, count);
        uint64_t now = 0;
        file_->getLength(&now);
        fileLength_.store(int64_t(now), std::memory_order_release);
        return written;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t left = count;
    bool written = true;
    while (left > 0 && written) {
        file_->getLength(&length);
        const uint64_t end = length + staged_;
        const uint32_t room = stageBytes_ - uint32_t(end % stageBytes_);
        if (staged_ > 0 && room == stageBytes_) {
            // A full stage the file refused before.
            written = flushStage();
        } else if (staged_ == 0 && room == stageBytes_ && left >= stageBytes_) {
            // Whole pieces go to the file from the caller's bytes.
            const uint32_t taken = appendToFile(in, left - left % stageBytes_, length, written);
            in += taken;
            left -= taken;
        } else {
            const uint32_t piece = std::min(left, room);
            std::memcpy(stage_.get() + staged_, in, piece);
            staged_ += piece;
            in += piece;
            left -= piece;
            if (piece == room) written = flushStage();
        }
    }
    // The position follows what was stored, as a write's does.
    file_->seek(storedSize(), 1, &ignored);
    return written;
}

bool TempFileByteStore::readHeld(int64_t position, void* buffer, uint32_t n) {
    // Bytes the file has: the file object is made and let go only by open,
    // reset and the destructor, and the read touches no state of it that a
    // write changes.
    if (position >= 0 && position + int64_t(n) <= fileLength_.load(std::memory_order_acquire)) {
        CTFile* file = file_;
        return file && file->readAt(uint64_t(position), buffer, n);
    }
    return ByteStore::readHeld(position, buffer, n);
}

void TempFileByteStore::reserveAhead(int64_t bytes) {
    CriticalSectionGuard guard(lock_);
    uint64_t length = 0;
    if (!file_ || bytes <= 0 || !file_->getLength(&length)) return;
    if (length + uint64_t(bytes) / 2 <= askedEnd_) return;
    askedEnd_ = length + uint64_t(bytes);
    file_->reserveTo(askedEnd_);
}

void TempFileByteStore::reserveBefore(int64_t count, int64_t bytes) {
    CriticalSectionGuard guard(lock_);
    if (!file_ || count <= 0 || uint64_t(storedSize() + count) <= askedEnd_) return;
    reserveAhead(bytes);
}

bool TempFileByteStore::tell(int64_t* position) {
    CriticalSectionGuard guard(lock_);
    return fileTell(file_ ? file_->readFace() : nullptr, position);
}

bool TempFileByteStore::size(int64_t* size) {
    CriticalSectionGuard guard(lock_);
    const bool ok = fileSize(file_ ? file_->readFace() : nullptr, size);
    if (ok && size) *size += staged_;
    return ok;
}

// ---- The media's temporary files

namespace {

// A byte queue's temporary file as a temporary-file store of the file
// manager's own (owner-only, in a private folder, gone when closed).
class StoreTempFile : public MediaTempFile {
public:
    bool open() { return store_.open(); }
    bool seek(int64_t offset) override {
        int64_t at = 0;
        return offset >= 0 && store_.seek(offset, ByteStore::kFromStart, &at) && at == offset;
    }
    bool read(void* dest, int n, int* count) override {
        *count = 0;
        uint32_t got = 0;
        if (n < 0 || !store_.read(dest, uint32_t(n), &got)) return false;
        *count = int(got);
        return true;
    }
    int write(const void* bytes, int n) override {
        return n >= 0 && store_.write(bytes, uint32_t(n)) ? 1 : 0;
    }
    bool reset() override { return store_.reset(); }

private:
    CTFileManager files_;
    TempFileByteStore store_{&files_};
};

std::unique_ptr<MediaTempFile> makeStoreTempFile() {
    auto file = std::make_unique<StoreTempFile>();
    if (!file->open()) return nullptr;
    return file;
}

// The byte queues of the media take their files from here.
const bool kTempFileFactoryInstalled = [] {
    MediaTempFile::setFactory(&makeStoreTempFile);
    return true;
}();

} // namespace

} // namespace player

// The stores over files: a local file read through the file manager and
// the file manager's temporary file.
#include <algorithm>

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

bool TempFileByteStore::seek(int64_t offset, int whence, int64_t* position) {
    CriticalSectionGuard guard(lock_);
    return fileSeek(file_ ? file_->readFace() : nullptr, offset, whence, position);
}

bool TempFileByteStore::read(void* buffer, uint32_t count, uint32_t* got) {
    CriticalSectionGuard guard(lock_);
    return fileRead(file_ ? file_->readFace() : nullptr, buffer, count, got);
}

bool TempFileByteStore::write(const void* buffer, uint32_t count) {
    CriticalSectionGuard guard(lock_);
    return file_ && file_->writeChecked(buffer, count);
}

void TempFileByteStore::reserveAhead(int64_t bytes) {
    CriticalSectionGuard guard(lock_);
    uint64_t length = 0;
    if (!file_ || bytes <= 0 || !file_->getLength(&length)) return;
    if (length + uint64_t(bytes) / 2 <= askedEnd_) return;
    askedEnd_ = length + uint64_t(bytes);
    file_->reserveTo(askedEnd_);
}

bool TempFileByteStore::readHeld(int64_t position, void* buffer, uint32_t n) {
    // The file object is made and let go only by open, reset and the
    // destructor; the read touches no state of it that a write changes.
    CTFile* file = file_;
    return file && position >= 0 && file->readAt(uint64_t(position), buffer, n);
}

bool TempFileByteStore::tell(int64_t* position) {
    CriticalSectionGuard guard(lock_);
    return fileTell(file_ ? file_->readFace() : nullptr, position);
}

bool TempFileByteStore::size(int64_t* size) {
    CriticalSectionGuard guard(lock_);
    return fileSize(file_ ? file_->readFace() : nullptr, size);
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

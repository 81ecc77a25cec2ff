// The stores over files: a local file read through the file manager and
// the file manager's temporary file.

#include <algorithm>
#include <cstring>
#include <system_error>

#include "host/mach/HostLargePages.h"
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
    {
        // The writer finishes the piece in hand; the file goes with the rest.
        std::lock_guard<std::mutex> ring(ring_);
        stopWriter_ = true;
    }
    ringChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
    {
        std::lock_guard<std::mutex> ring(ring_);
        stopWriter_ = false;
        keptCount_ = 0;
        keptEnd_ = 0;
        queued_ = 0;
        writtenEnd_ = 0;
        writeError_ = 0;
        pieceFd_ = cachedFd_ = -1;
        pieceUncached_ = false;
    }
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

uint64_t TempFileByteStore::stageAt() {
    uint64_t length = 0;
    file_->getLength(&length);
    // The kept pieces are the store's own to change; the writer's finished
    // pieces count into the file's length.
    const uint64_t written = writtenEnd_.load(std::memory_order_acquire);
    if (written > length) file_->noteWrittenTo(written);
    return keptCount_ > 0 ? uint64_t(keptEnd_) : std::max(length, written);
}

int64_t TempFileByteStore::storedSize() {
    return file_ ? int64_t(stageAt()) + staged_ : 0;
}

bool TempFileByteStore::copyKept(int64_t position, void* buffer, uint32_t n) {
    std::lock_guard<std::mutex> ring(ring_);
    const int64_t piece = stageBytes_;
    const int64_t from = keptEnd_ - int64_t(keptCount_) * piece;
    if (keptCount_ == 0 || position < from || position + int64_t(n) > keptEnd_) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        // The piece that holds position, counted back from the stage.
        const uint32_t back = uint32_t((keptEnd_ - position - 1) / piece) + 1;
        const int64_t start = keptEnd_ - int64_t(back) * piece;
        const uint32_t take = uint32_t(std::min<int64_t>(n, start + piece - position));
        std::memcpy(out, slot((stageSlot_ + kKeptPieces - back) % kKeptPieces) + (position - start), take);
        out += take;
        position += take;
        n -= take;
    }
    return true;
}

void TempFileByteStore::writerLoop() {
    std::unique_lock<std::mutex> ring(ring_);
    for (;;) {
        ringChanged_.wait(ring, [this] { return stopWriter_ || (queued_ > 0 && writeError_ == 0); });
        if (stopWriter_) return;
        // The oldest piece the writer has yet to write.
        const uint8_t* bytes = slot((stageSlot_ + kKeptPieces - queued_) % kKeptPieces);
        const uint64_t offset = uint64_t(keptEnd_) - uint64_t(queued_) * stageBytes_;
        const int fd = pieceFd_;
        const bool uncached = pieceUncached_;
        writing_ = true;
        ring.unlock();
        uint32_t done = 0;
        int error = CTFileOperations::writePieceAt(fd, uncached, bytes, stageBytes_, offset, &done);
        const bool refused = error != 0 && uncached;
        // A volume that refused an uncached write takes the pieces through
        // the cache from then on, this one first.
        if (refused)
            error = CTFileOperations::writePieceAt(cachedFd_, false, bytes, stageBytes_, offset, &done);
        ring.lock();
        writing_ = false;
        if (refused) {
            pieceFd_ = cachedFd_;
            pieceUncached_ = false;
        }
        if (error != 0) {
            writeError_ = error;
        } else {
            --queued_;
            writtenEnd_.store(std::max(writtenEnd_.load(), offset + stageBytes_), std::memory_order_release);
            fileLength_.store(int64_t(writtenEnd_.load()), std::memory_order_release);
        }
        ringChanged_.notify_all();
    }
}

// Under the lock and ring_, the writer stopped at a failure: its pieces
// are written here through the cache, oldest first.
bool TempFileByteStore::settleFailure(std::unique_lock<std::mutex>& ring) {
    if (writeError_ == 0) return true;
    uint64_t position = 0, ignored = 0;
    file_->getPosition(&position);
    bool written = true;
    while (queued_ > 0 && written) {
        const uint8_t* bytes = slot((stageSlot_ + kKeptPieces - queued_) % kKeptPieces);
        const uint64_t offset = uint64_t(keptEnd_) - uint64_t(queued_) * stageBytes_;
        file_->noteWrittenTo(writtenEnd_.load());
        ring.unlock();
        written = file_->seek(int64_t(offset), 1, &ignored) && file_->writeChecked(bytes, stageBytes_);
        ring.lock();
        if (written) {
            --queued_;
            writtenEnd_.store(std::max(writtenEnd_.load(), offset + stageBytes_), std::memory_order_release);
            fileLength_.store(int64_t(writtenEnd_.load()), std::memory_order_release);
        }
    }
    file_->seek(int64_t(position), 1, &ignored);
    if (written) writeError_ = 0;
    ringChanged_.notify_all();
    return written;
}

bool TempFileByteStore::drainWrites() {
    std::unique_lock<std::mutex> ring(ring_);
    ringChanged_.wait(ring, [this] { return (queued_ == 0 && !writing_) || writeError_ != 0; });
    return settleFailure(ring);
}

bool TempFileByteStore::startWriter() {
    if (writer_.joinable()) return true;
    if (stageBytes_ % CTFileOperations::kUncachedAlign != 0) file_->refuseUncached();
    bool uncached = false;
    const int fd = file_->pieceDescriptor(&uncached);
    {
        std::lock_guard<std::mutex> ring(ring_);
        pieceFd_ = fd;
        pieceUncached_ = uncached;
        cachedFd_ = file_->cachedDescriptor();
    }
    try {
        writer_ = std::thread([this] { writerLoop(); });
    } catch (const std::system_error&) {
        // No thread to be had: the pieces go to the file from here.
        return false;
    }
    return true;
}

bool TempFileByteStore::queueStage(uint64_t start) {
    if (!file_->hasRoom(stageBytes_)) return false;
    std::unique_lock<std::mutex> ring(ring_);
    // The slot after the stage takes the next bytes: the writer must have
    // written what it held.
    ringChanged_.wait(ring, [this] { return queued_ < kKeptPieces - 1 || writeError_ != 0; });
    if (!settleFailure(ring)) return false;
    keptEnd_ = int64_t(start) + stageBytes_;
    keptCount_ = std::min(keptCount_ + 1, kKeptPieces - 1);
    ++queued_;
    stageSlot_ = (stageSlot_ + 1) % kKeptPieces;
    staged_ = 0;
    ring.unlock();
    ringChanged_.notify_all();
    return true;
}

// Under the lock, with a file, the writer's pieces written: writes count
// bytes at the file's end (length), publishes the file's new length to
// readHeld and answers how many of the bytes the file took (all of them
// when written). The pieces kept in memory are forgotten.
uint32_t TempFileByteStore::appendToFile(const void* bytes, uint32_t count, uint64_t length, bool& written) {
    {
        std::lock_guard<std::mutex> ring(ring_);
        keptCount_ = 0;
    }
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
    const uint64_t start = stageAt();
    if (staged_ == stageBytes_ && start % stageBytes_ == 0 && startWriter()) return queueStage(start);
    // Part of a piece (or one out of line) goes after the writer's pieces.
    if (!drainWrites()) return false;
    uint64_t position = 0, ignored = 0;
    file_->getPosition(&position);
    bool written = false;
    const uint32_t taken = appendToFile(stage(), staged_, stageAt(), written);
    file_->seek(int64_t(position), 1, &ignored);
    // What the file took of a refused write leaves the stage.
    if (!written && taken > 0) std::memmove(stage(), stage() + taken, staged_ - taken);
    staged_ = written ? 0 : staged_ - taken;
    return written;
}

bool TempFileByteStore::finishWrites() {
    CriticalSectionGuard guard(lock_);
    return !file_ || (flushStage() && drainWrites());
}

bool TempFileByteStore::seek(int64_t offset, int whence, int64_t* position) {
    CriticalSectionGuard guard(lock_);
    IVantelFileReadOnly* face = file_ ? file_->readFace() : nullptr;
    if (face && whence == kFromEnd) {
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
    if (!file_) return fileRead(nullptr, buffer, count, got);
    const uint64_t start = stageAt();
    uint64_t length = 0, at = 0, ignored = 0;
    file_->getLength(&length);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t n = 0;
    while (n < count) {
        file_->getPosition(&at);
        if (at >= start + staged_) break;
        uint32_t piece = 0;
        if (at >= start) {
            piece = uint32_t(std::min<uint64_t>(count - n, start + staged_ - at));
            std::memcpy(out + n, stage() + (at - start), piece);
            file_->seek(int64_t(at + piece), 1, &ignored);
        } else if (copyKept(int64_t(at), out + n,
                            piece = uint32_t(std::min<uint64_t>(count - n, start - at)))) {
            file_->seek(int64_t(at + piece), 1, &ignored);
        } else {
            // Older bytes, from the file (which has every byte before the
            // kept pieces).
            piece = 0;
            if (at < length && !fileRead(file_->readFace(), out + n,
                                         uint32_t(std::min<uint64_t>(count - n, length - at)), &piece)) {
                if (got) *got = n + piece;
                return false;
            }
            if (piece == 0) break;
        }
        n += piece;
    }
    if (got) *got = n;
    return true;
}

bool TempFileByteStore::write(const void* buffer, uint32_t count) {
    CriticalSectionGuard guard(lock_);
    if (!file_) return false;
    uint64_t at = 0, ignored = 0;
    file_->getPosition(&at);
    if (stageBytes_ > 0 && !pieces_) {
        // Aligned for uncached writes; 2 MiB of slots or more in huge
        // pages: each uncached write pins the pages it writes from, and a
        // store's first writes fault them in, a few huge pages costing far
        // less than a thousand small ones.
        const size_t bytes = size_t(stageBytes_) * kKeptPieces;
        const size_t huge = size_t(2) << 20;
        const size_t align = bytes >= huge ? huge : CTFileOperations::kUncachedAlign;
        const size_t rounded = (bytes + align - 1) / align * align;
        pieces_.reset(static_cast<uint8_t*>(std::aligned_alloc(align, rounded)));
        if (pieces_ && align == huge) hostkernel::vmAdviseLargePages(pieces_.get(), rounded);
    }
    if (!pieces_ || at != uint64_t(storedSize())) {
        // Not at the end (or no stage): the stage goes to the file first,
        // and the bytes kept may be written over. While the file does not
        // hold them all, reads still come from the kept pieces and the
        // write is refused.
        if (!flushStage() || !drainWrites()) return false;
        {
            std::lock_guard<std::mutex> ring(ring_);
            keptCount_ = 0;
        }
        stageAt();
        const bool written = file_->seek(int64_t(at), 1, &ignored) && file_->writeChecked(buffer, count);
        uint64_t now = 0;
        file_->getLength(&now);
        fileLength_.store(int64_t(now), std::memory_order_release);
        return written;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t left = count;
    bool written = true;
    if (writeError_.load(std::memory_order_acquire) != 0) {
        // A piece the writer failed on is written (or refused) first.
        std::unique_lock<std::mutex> ring(ring_);
        written = settleFailure(ring);
    }
    while (left > 0 && written) {
        const uint64_t end = stageAt() + staged_;
        const uint32_t room = stageBytes_ - uint32_t(end % stageBytes_);
        if (staged_ > 0 && room == stageBytes_) {
            // A full stage the file refused before.
            written = flushStage();
        } else {
            const uint32_t piece = std::min(left, room);
            std::memcpy(stage() + staged_, in, piece);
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
    if (position >= 0 && copyKept(position, buffer, n)) return true;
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
    if (!file_ || bytes <= 0) return;
    const uint64_t length = stageAt();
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
    if (ok && size) *size = storedSize();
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

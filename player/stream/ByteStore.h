// Random-access byte stores that a progressive stream keeps its file in:
// the downloaded bytes as they arrive, a local file, or a temporary file.
// A writer (the download) and a reader (the source's reader thread and the
// MP4 parser) share one store, so it carries a recursive lock and keeps the
// reader's position between visits: a reader lock (mode 1) restores it, a
// reader unlock records it, plain locks (mode 0) leave it alone. A writer
// takes a plain lock, seeks to the end and appends without disturbing the
// reader's place.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class CorePlayer;
class CTFile;
class CTFileManager;
class IVantelFileReadOnly;

class ByteStore {
public:
    // Whence values of seek.
    enum { kFromCurrent = 0, kFromStart = 1, kFromEnd = 2 };

    ByteStore() = default;
    virtual ~ByteStore() = default;
    ByteStore(const ByteStore&) = delete;
    ByteStore& operator=(const ByteStore&) = delete;

    virtual void lock(int mode);
    virtual void unlock(int mode);
    virtual bool open() = 0;
    // Any other whence leaves the position where it is (and succeeds).
    virtual bool seek(int64_t offset, int whence, int64_t* position) = 0;
    // At most count bytes at the position; at the end 0 bytes and success.
    virtual bool read(void* buffer, uint32_t count, uint32_t* got) = 0;
    virtual bool write(const void* buffer, uint32_t count) = 0;
    virtual bool tell(int64_t* position) = 0;
    virtual bool size(int64_t* size) = 0;
    virtual bool isOpen() = 0;
    virtual int64_t savedPosition() { return saved_; }
    // Makes room for the next `bytes` past the end ahead of the writes
    // that will fill it (another thread's time instead of the writer's).
    virtual void reserveAhead(int64_t bytes) { (void)bytes; }
    // The writer's side of it: room for `bytes` past the end is made only
    // when the next `count` bytes would pass the room made so far (a
    // reader thread that had no turn yet); it then costs the writer's
    // thread a volume check and an allocation, about once a step.
    virtual void reserveBefore(int64_t count, int64_t bytes) {
        (void)count;
        (void)bytes;
    }

    // Seeks to an absolute position and reads exactly n bytes; false on a
    // failure or fewer bytes.
    bool readAt(int64_t position, void* buffer, uint32_t n);
    // Reads exactly n bytes at position, the store's position left where it
    // is, for bytes the store held when its size was last looked at. A store
    // that is only appended to (a download) never changes them, so a store
    // that can may read them without its lock, beside a writer appending
    // past them. False on a failure or fewer bytes.
    virtual bool readHeld(int64_t position, void* buffer, uint32_t n);
    // What the store keeps back of its writes goes where it belongs (the end
    // of a download); false when it could not.
    virtual bool finishWrites() { return true; }
    int64_t currentSize() {
        int64_t s = 0;
        return size(&s) ? s : 0;
    }

protected:
    PlatformCriticalSection lock_;
    int64_t saved_ = -1;
};

// Scoped plain (0) or reader (1) lock.
class ByteStoreLock {
public:
    ByteStoreLock(ByteStore& store, int mode) : store_(store), mode_(mode) { store_.lock(mode_); }
    ~ByteStoreLock() { store_.unlock(mode_); }
    ByteStoreLock(const ByteStoreLock&) = delete;
    ByteStoreLock& operator=(const ByteStoreLock&) = delete;

private:
    ByteStore& store_;
    int mode_;
};

// In memory, in 256 KiB chunks that are allocated on first write, so an
// appended download never moves what is stored. At most 16,384 chunks
// (4 GiB): a write that would grow past them is refused whole.
class MemoryByteStore : public ByteStore {
public:
    static constexpr int64_t kChunkSize = 262144;
    static constexpr int64_t kChunkCount = 16384;

    MemoryByteStore();
    ~MemoryByteStore() override;
    bool open() override;
    bool seek(int64_t offset, int whence, int64_t* position) override;
    bool read(void* buffer, uint32_t count, uint32_t* got) override;
    // Writes at the position; the size becomes the end of what was written
    // (a write inside the data shortens it).
    bool write(const void* buffer, uint32_t count) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* size) override;
    bool isOpen() override { return open_; }
    void reserveAhead(int64_t bytes) override;

private:
    // The first chunks are mapped one by one, their pages made at once;
    // past them the store grows in 2 MiB slabs of huge pages, so a long
    // download neither faults on every page nor holds much unused room.
    static constexpr int64_t kSlabChunks = 8;
    static constexpr int64_t kSlabBytes = kChunkSize * kSlabChunks;
    static uint8_t* makeSlab();
    bool makeChunk(int64_t index);
    uint8_t** chunks_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool open_ = true;
};

// A local file, read only, opened through the file manager.
class FileByteStore : public ByteStore {
public:
    FileByteStore(const char* path, CTFileManager* files);
    ~FileByteStore() override;
    bool open() override;
    bool seek(int64_t offset, int whence, int64_t* position) override;
    bool read(void* buffer, uint32_t count, uint32_t* got) override;
    bool write(const void*, uint32_t) override { return false; }
    bool tell(int64_t* position) override;
    bool size(int64_t* size) override;
    bool isOpen() override { return file_ != nullptr; }

private:
    std::string path_;
    CTFileManager* files_;
    IVantelFileReadOnly* file_ = nullptr;
};

// A temporary file of the player's file manager (0600, removed on close),
// read and write. A write fails when the volume is nearly full.
//
// A store given a stage gathers the writes that append at its end into
// whole pieces of that size at offsets that are multiples of it (the
// system keeps a file written in large aligned pieces in large pages).
// A whole piece is handed to the store's writer thread, which writes it to
// the file past the system's cache where the volume allows it (the pages a
// cached write makes, each one cleared first, and lets go at the close cost
// the system more than the download itself), through the cache otherwise;
// the writing thread goes on at once, and waits only when the writer is
// kKeptPieces - 1 pieces behind. The last kKeptPieces - 1 pieces stay in
// memory with the stage, written or not, and their bytes and the stage's
// are read from there, older ones from the file. What is left on the stage
// goes to the file when the writes finish or before a write elsewhere,
// after the writer's pieces. A piece the writer could not write stays in
// memory, and the next write or finishWrites writes it through the cache
// or fails as a refused write does.
class TempFileByteStore : public ByteStore {
public:
    static constexpr uint32_t kKeptPieces = 4;
    explicit TempFileByteStore(CTFileManager* files, uint32_t stageBytes = 0)
        : files_(files), stageBytes_(stageBytes) {}
    ~TempFileByteStore() override;
    bool open() override;
    bool seek(int64_t offset, int whence, int64_t* position) override;
    bool read(void* buffer, uint32_t count, uint32_t* got) override;
    bool write(const void* buffer, uint32_t count) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* size) override;
    bool isOpen() override { return file_ != nullptr; }
    // The file's blocks are allocated up to bytes past its end, in steps of
    // half that, before the download's writes reach them.
    void reserveAhead(int64_t bytes) override;
    void reserveBefore(int64_t count, int64_t bytes) override;
    // Bytes of the pieces in memory and those the file already has are
    // read without the lock (not beside a reset or the store's
    // destruction); those on the stage under it.
    bool readHeld(int64_t position, void* buffer, uint32_t n) override;
    // The stage's bytes go to the file after the writer's pieces; false
    // when the file refused them (they stay in memory).
    bool finishWrites() override;
    // With no file open nothing happens (true); else the writer finishes
    // the piece in hand, the file goes and a new, empty one is opened.
    bool reset();

private:
    void closeFile();
    // Under the lock, with a file: where the stage starts (the file's
    // length plus the pieces the writer has yet to write), the writer's
    // finished pieces counted into the file's length.
    uint64_t stageAt();
    // stageAt plus the stage's bytes (0 without a file).
    int64_t storedSize();
    bool flushStage();
    // The full stage at start goes to the writer (false when the volume has
    // no room for it, or after a failure of the writer that the file
    // refused again).
    bool queueStage(uint64_t start);
    // The writer runs (false when no thread could be had).
    bool startWriter();
    // Waits for the writer's pieces to be in the file; after a failure of
    // the writer they are written here through the cache. False when the
    // file refused one (it stays in memory).
    bool drainWrites();
    bool settleFailure(std::unique_lock<std::mutex>& ring);
    void writerLoop();
    uint32_t appendToFile(const void* bytes, uint32_t count, uint64_t length, bool& written);
    uint8_t* slot(uint32_t index) { return pieces_.get() + size_t(index) * stageBytes_; }
    uint8_t* stage() { return slot(stageSlot_); }
    // Copies n bytes at position from the pieces kept in memory; false when
    // they are not all there (any thread).
    bool copyKept(int64_t position, void* buffer, uint32_t n);
    CTFileManager* files_;
    CTFile* file_ = nullptr;
    // The end up to which the file's blocks were asked for, allocated or
    // refused: the next request comes when the writes pass half the step
    // (a volume that refused is not asked again with every block).
    uint64_t askedEnd_ = 0;
    const uint32_t stageBytes_;
    struct FreePieces {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    // kKeptPieces slots of stageBytes_, aligned for uncached writes: the
    // stage is slot stageSlot_, the kept pieces the keptCount_ slots before
    // it, the newest ending at keptEnd_ (where the stage starts); the newest
    // queued_ of them are the writer's to write, oldest first.
    std::unique_ptr<uint8_t, FreePieces> pieces_;
    // The stage holds staged_ bytes that follow the kept pieces (or the
    // file's last byte, with none kept).
    uint32_t staged_ = 0;
    // The fields below are the writer's and the store's together. Those
    // only the store changes (under both locks) it reads under its own.
    std::mutex ring_;
    std::condition_variable ringChanged_;
    uint32_t stageSlot_ = 0;
    uint32_t keptCount_ = 0;
    int64_t keptEnd_ = 0;
    uint32_t queued_ = 0;
    bool writing_ = false;
    bool stopWriter_ = false;
    // The file's end as the writer's pieces left it, and the writer's last
    // failure (it then waits for the store to settle it): changed under
    // ring_, read without it by the store's writes, which should not wait
    // for a reader copying from the kept pieces.
    std::atomic<uint64_t> writtenEnd_{0};
    std::atomic<int> writeError_{0};
    // What the writer writes through, and the file's own descriptor, which
    // it falls back to for good when an uncached write fails.
    int pieceFd_ = -1;
    int cachedFd_ = -1;
    bool pieceUncached_ = false;
    std::thread writer_;
    // The file's length as last written, for readers without the lock.
    std::atomic<int64_t> fileLength_{0};
};

} // namespace player

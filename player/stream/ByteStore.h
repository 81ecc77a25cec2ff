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
#include <cstdint>
#include <memory>
#include <string>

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
// whole pieces of that size at offsets that are multiples of it, and hands
// the file only those (and what is left when the writes finish, or before
// a write elsewhere): the system keeps a file written in large aligned
// pieces in large pages, where writes of any size at any offset (a
// download's blocks) cost it about twice as much to take, read back and let
// go. The bytes on the stage are read from it.
class TempFileByteStore : public ByteStore {
public:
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
    // Bytes the file already has are read without the lock (not beside a
    // reset or the store's destruction); those on the stage under it.
    bool readHeld(int64_t position, void* buffer, uint32_t n) override;
    // The stage's bytes go to the file; false when the file refused them
    // (they stay on the stage).
    bool finishWrites() override;
    // With no file open nothing happens (true); else the file goes and a
    // new, empty one is opened.
    bool reset();

private:
    void closeFile();
    // The file's length plus the stage's bytes (under the lock).
    int64_t storedSize();
    bool flushStage();
    uint32_t appendToFile(const void* bytes, uint32_t count, uint64_t length, bool& written);
    CTFileManager* files_;
    CTFile* file_ = nullptr;
    // The end up to which the file's blocks were asked for, allocated or
    // refused: the next request comes when the writes pass half the step
    // (a volume that refused is not asked again with every block).
    uint64_t askedEnd_ = 0;
    const uint32_t stageBytes_;
    std::unique_ptr<uint8_t[]> stage_;
    // The stage holds staged_ bytes that follow the file's last byte.
    uint32_t staged_ = 0;
    // The file's length as last written, for readers without the lock.
    std::atomic<int64_t> fileLength_{0};
};

} // namespace player

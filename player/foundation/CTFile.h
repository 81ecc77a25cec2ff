// An open file of the file manager, with two faces: the read-only one (its
// position, length, seek, read, path and error) that readers are handed, and
// the append-only one that log and download writers are handed, whose append
// is the checked append. Deleting the object through either face closes the
// file; a file marked delete-on-close is then removed.
//
// The object keeps its own position; reads and writes are made at it without
// moving the handle's real offset (osOffset), which only an append, a cut or
// the system's end looked up after a write moves. Seeking past the end is
// allowed and the next write fills the gap with zero bytes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/foundation/VantelFileString.h"

namespace hostfoundation {
class FileHandle;
}

namespace player {

class CTFileManager;

class IVantelFileReadOnly {
public:
    virtual ~IVantelFileReadOnly() = default;
    virtual bool getPosition(uint64_t* out) = 0;
    virtual bool getLength(uint64_t* out) = 0;
    // origin 1 start, 2 end, anything else the current position.
    virtual bool seek(int64_t offset, int32_t origin, uint64_t* newPosition) = 0;
    // At most size bytes in one read; at or past the end true with 0.
    virtual bool read(void* buffer, uint32_t size, uint32_t* count) = 0;
    virtual VantelFileString* getPath() = 0;
    virtual int32_t getLastError() = 0;
};

class IVantelFileAppendOnly {
public:
    virtual bool append(const void* data, uint32_t length) = 0;
    virtual ~IVantelFileAppendOnly() = default;
};

// The read-write operations; CTFile adds the append face over them. (The
// face's append is a different operation from the unchecked append here,
// so the two live in different classes.)
class CTFileOperations : public IVantelFileReadOnly {
public:
    ~CTFileOperations() override;

    bool getPosition(uint64_t* out) override;
    bool getLength(uint64_t* out) override;
    bool seek(int64_t offset, int32_t origin, uint64_t* newPosition) override;
    bool read(void* buffer, uint32_t size, uint32_t* count) override;
    VantelFileString* getPath() override { return &path_; }
    int32_t getLastError() override { return lastError_; }
    // Cuts or extends the file to the position.
    virtual bool truncate();
    // write, only while the volume has more free bytes than 1/100 of its size;
    // otherwise false with 3004. One look at the volume covers the writes
    // after it while they take less than a quarter of the room it found
    // above that reserve (4 MiB at most), so a long run of small writes
    // does not ask the volume at every one.
    virtual bool writeChecked(const void* data, uint32_t length);
    virtual bool flush();
    virtual bool appendChecked(const void* data, uint32_t length);
    // Writes at the position; a refused write is false with 3004 (no space)
    // or 2038.
    virtual bool write(const void* data, uint32_t length);
    // Writes at the end.
    virtual bool append(const void* data, uint32_t length);
    // Reads exactly length bytes at offset, the object's position, length
    // and error left alone, so another thread may write past them meanwhile;
    // false on a failure or fewer bytes.
    bool readAt(uint64_t offset, void* buffer, uint32_t length) const;
    virtual void setDeleteOnClose(bool on) { deleteOnClose_ = on; }
    // Removes the file's name now (the open file lives on until it is
    // closed, and nothing is left behind if the process dies); the space
    // check then looks at the folder it was in. False when the name could
    // not be removed.
    bool removeName();
    // Allocates the file's blocks up to end ahead of the writes that will
    // fill them (its length stays as it is), while the volume keeps more
    // than its 1/100 reserve and four times the room asked; a write into
    // allocated blocks skips the volume's per-block reservation. False when
    // nothing was allocated (no room, or the volume cannot).
    bool reserveTo(uint64_t end);

    // For tests: the system's offset of the handle, asked of the system.
    uint64_t osOffset() const;

    // Whole pieces written from another thread. The descriptor to write them
    // through: a second open of the file past the system's cache where the
    // volume takes such writes and alignedTo is a multiple of what it needs
    // (its own flags, so that reads stay cached), else the file's own; -1
    // without a file. *uncached says which. The pieces' bytes, offsets and
    // lengths must then be multiples of kUncachedAlign.
    static constexpr uint32_t kUncachedAlign = 4096;
    int pieceDescriptor(bool* uncached);
    // The file's own descriptor (cached), -1 without a file.
    int cachedDescriptor() const;
    // The uncached descriptor is closed and not opened again: pieces go
    // through the file's own (not beside a write through it).
    void refuseUncached();
    // Writes length bytes at offset through fd (uncached: pieceDescriptor's
    // answer) and touches nothing of any file object, so any thread may; 0
    // when all went, else the error (with what was written in *done).
    static int writePieceAt(int fd, bool uncached, const void* data, uint32_t length, uint64_t offset,
                            uint32_t* done);
    // The bytes written through pieceDescriptor up to end are the file's.
    void noteWrittenTo(uint64_t end) { length_ = std::max(length_, end); }
    // The free-space test of writeChecked alone, for bytes written through
    // pieceDescriptor.
    bool hasRoom(uint32_t length);
    // For tests: called before each write of the file layer (writePieceAt's
    // on the writing thread, with uncached as given; write's with false); a
    // non-zero answer fails the write with that error and nothing written.
    static std::atomic<int (*)(uint64_t offset, uint32_t length, bool uncached)> pieceWriteProbe;

protected:
    CTFileOperations(CTFileManager* owner, std::unique_ptr<hostfoundation::FileHandle> handle,
                     const char* path, uint64_t length);

private:
    CTFileManager* owner_;
    std::unique_ptr<hostfoundation::FileHandle> handle_;
    VantelFileString path_;
    bool deleteOnClose_ = false;
    // The name was removed: the space check asks about this folder.
    std::string nameRemovedFrom_;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    int32_t lastError_ = 0;
    // Bytes the last look at the volume still covers.
    uint64_t roomCovered_ = 0;
    // The end of the blocks allocated ahead; reserving stops for good once
    // the volume refused it.
    uint64_t reservedEnd_ = 0;
    bool reserveRefused_ = false;
    int uncached_ = -1;
    bool uncachedRefused_ = false;
};

class CTFileAppendFace : public IVantelFileAppendOnly {
public:
    bool append(const void* data, uint32_t length) override;
};

class CTFile final : public CTFileOperations, public CTFileAppendFace {
public:
    using CTFileOperations::append;
    IVantelFileAppendOnly* appendFace() { return this; }
    IVantelFileReadOnly* readFace() { return this; }

private:
    friend class CTFileManager;
    CTFile(CTFileManager* owner, std::unique_ptr<hostfoundation::FileHandle> handle, const char* path,
           uint64_t length);
};

} // namespace player

// What a script file stream reads and writes through: the engine of one open
// file, synchronous (SyncFileStream, every call does its file work at once
// on the main thread) or asynchronous (AsyncFileStream, a thread of its own
// reads ahead and writes behind). Each engine is an asynchronous object of
// the player, so it can post to the main thread; its owner never deletes
// it but detaches, closes and cancels it. Errors come back as ids (0: none):
// 2030 end of file, 2037 a call in the wrong state, anything else an I/O
// error of the file.
#pragma once

#include <cstdint>
#include <string>

#include "player/foundation/NetworkASync.h"
#include "vm/errors/ErrorIds.h"

namespace player {

// The script object's side of an engine; main thread only.
class FileStreamOwner {
public:
    enum Listener { kIoErrorListener, kProgressListener, kCompleteListener, kCloseListener };
    // What one message of the asynchronous engine reports, dispatched in
    // this order: "ioError", "progress", "outputProgress", "complete",
    // "close".
    struct Report {
        int32_t errorId = 0;
        bool progress = false;
        uint64_t bytesLoaded = 0;
        uint64_t bytesTotal = 0;
        bool outputProgress = false;
        uint64_t bytesPending = 0;
        uint64_t outputTotal = 0;
        bool complete = false;
        bool close = false;
    };

    virtual ~FileStreamOwner() = default;
    // finished: the engine has let go of the owner (the owner forgets it
    // before dispatching).
    virtual void streamReport(const Report& report, bool finished) = 0;
    // The synchronous engine's deferred write-out failed.
    virtual void streamFlushFailed(int32_t errorId) = 0;
    virtual bool streamHasListener(Listener listener) = 0;
    // Whether the engine keeps its script object alive (the object may have
    // no other reference while the engine still has events for it).
    virtual void streamHold(bool hold) = 0;
    // The engine goes away under the owner (the player is closing): the
    // owner forgets it and is not called again.
    virtual void streamEngineGone() = 0;
};

class FileStreamEngine : public NetworkASync {
public:
    static constexpr int32_t kGenericIOError = 2038;
    // A write the volume has no room for.
    static constexpr int32_t kNoSpaceError = 3004;
    static constexpr uint64_t kUnlimited = ~uint64_t(0);

    FileStreamEngine(ASyncPlayer* player, std::string path, uint32_t flags);
    ~FileStreamEngine() override;

    virtual uint32_t bytesAvailable() = 0;
    // Exactly n bytes, or 2030 with nothing taken.
    virtual int32_t read(void* destination, uint32_t n) = 0;
    virtual int32_t write(const void* data, uint32_t n) = 0;
    virtual int32_t setPosition(uint64_t position) = 0;
    virtual uint64_t position() = 0;
    virtual int32_t truncate() = 0;
    // The owner's listeners changed.
    virtual void listenersChanged() {}
    // Writes out what is buffered (sync) or asks the thread to finish.
    virtual int32_t close() = 0;
    virtual void setReadAhead(uint64_t limit) { (void)limit; }
    // The owner is going or replacing the engine: stop early.
    virtual void stop(uint32_t allowanceMs) { (void)allowanceMs; }

    void attach(FileStreamOwner* owner) { owner_ = owner; }
    // Nothing more goes to the owner.
    virtual void detach() { owner_ = nullptr; }
    // Tells an attached owner that the engine goes, and detaches.
    void releaseOwner();
    FileStreamOwner* owner() const { return owner_; }
    bool isClosed() const { return closed_; }
    bool reads() const { return (flags_ & 0x01) != 0; }
    bool writes() const { return (flags_ & 0x02) != 0; }
    bool appends() const { return (flags_ & 0x40) != 0; }
    uint32_t flags() const { return flags_; }
    const std::string& path() const { return path_; }
    // Kept by the owner: whether an "outputProgress" listener exists.
    bool hasOutputProgressListener = false;

protected:
    FileStreamOwner* owner_ = nullptr;
    bool closed_ = false;
    const uint32_t flags_;
    const std::string path_;
};

} // namespace player

// Loading a chosen file into a byte array and saving a byte array into a
// destination the save dialog chose: the two workers and the main thread's
// side of both. Chunks cross threads only through a FileChunkBuffer whose
// pointer changes hands under the transfer's lock; the byte arrays are the
// main thread's alone.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "player/core/PlayerFileReferences.h"
#include "player/core/PlayerScriptClock.h"
#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/net/files/FileReference.h"

namespace player {

namespace {

void pauseWorker() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Counts a running transfer in the player while it lives.
class TransferCount {
public:
    explicit TransferCount(CorePlayer* player) : player_(player) {
        if (player_) fileReferencesOf(*player_).noteFileTransfer(1);
    }
    ~TransferCount() {
        if (player_) fileReferencesOf(*player_).noteFileTransfer(-1);
    }

private:
    CorePlayer* player_;
};

} // namespace

// ---- Load

bool FileReference::startLoad() {
    if (loadThread_.isRunning()) return false;
    {
        CriticalSectionGuard guard(loadLock_);
        loadState_ = kRunning;
        loadChunk_ = nullptr;
    }
    loadTotal_ = 0;
    loadDone_ = 0;
    loadOpened_ = false;
    loadPath_ = path_;
    if (!loadThread_.start(loadWorkerEntry, this, TSafeThread::kModeNormal, "FileReference",
                           player_ ? &scriptClockOf(*player_).threadList() : nullptr)) {
        CriticalSectionGuard guard(loadLock_);
        loadState_ = kFailed;
    }
    return true;
}

int32_t FileReference::loadState() {
    CriticalSectionGuard guard(loadLock_);
    return loadState_;
}

int32_t FileReference::loadWorkerEntry(void* self) {
    static_cast<FileReference*>(self)->loadWorker();
    return 0;
}

void FileReference::loadWorker() {
    CTFileManager files;
    std::unique_ptr<IVantelFileReadOnly> file(files.openForReading(loadPath_.c_str()));
    uint64_t size = 0;
    bool failed = false;
    uint32_t total = 0;
    if (!file || !file->getLength(&size) || size > 0xFFFFFFFFu) {
        failed = true;
        file.reset();
    } else {
        total = uint32_t(size);
    }
    FileChunkBuffer buffers[2];
    TransferCount count(player_);
    FileChunkBuffer* hand = &buffers[0];
    FileChunkBuffer* fill = &buffers[1];
    uint32_t handed = 0, read = 0;
    bool done = false, totalSent = false;
    for (;;) {
        if (loadThread_.isStopRequested()) break;
        loadThread_.suspendPoint();
        enum { kWait, kHanded, kEnd } step;
        {
            CriticalSectionGuard guard(loadLock_);
            if (loadChunk_) {
                // The main thread has not taken the last chunk yet.
                step = kWait;
            } else if (done) {
                step = kEnd;
            } else if (failed) {
                loadState_ = kFailed;
                step = kEnd;
            } else {
                // The total goes over with the first chunk, under the lock;
                // the main thread reads it from then on.
                if (!totalSent) loadTotal_ = total;
                totalSent = true;
                loadChunk_ = hand;
                step = kHanded;
            }
        }
        if (step == kEnd) break;
        if (step == kWait) {
            pauseWorker();
            continue;
        }
        handed += hand->length;
        if (handed == total) {
            done = true;
            file.reset();
            continue;
        }
        const uint32_t want = std::min<uint32_t>(fill->capacity, total - read);
        uint32_t got = 0;
        if (!file->read(fill->data.get(), want, &got) || got == 0) {
            failed = true;
            fill->length = 0;
        } else {
            fill->length = got;
            read += got;
        }
        std::swap(hand, fill);
    }
    // The buffers go with this frame: nothing may point at them.
    CriticalSectionGuard guard(loadLock_);
    if (loadChunk_ == &buffers[0] || loadChunk_ == &buffers[1]) loadChunk_ = nullptr;
}

void FileReference::stopLoadWorker() {
    if (loadThread_.isRunning()) {
        loadThread_.stop(kStopLimitMs);
        return;
    }
    CriticalSectionGuard guard(loadLock_);
    loadState_ = kIdle;
    loadChunk_ = nullptr;
}

void FileReference::pumpLoad() {
    FileChunkBuffer* chunk = nullptr;
    {
        CriticalSectionGuard guard(loadLock_);
        if (loadState_ == kFailed) {
            loadState_ = kIdle;
            loadChunk_ = nullptr;
        } else if (loadThread_.isRunning() && loadChunk_) {
            chunk = loadChunk_;
        } else {
            return;
        }
    }
    FileReferenceOwner* o = owner();
    if (!chunk) {
        stopLoadWorker();
        busyOperation_ = kNoOperation;
        if (o) o->fileIOError(2038, std::string());
        return;
    }
    // The worker leaves the chunk alone until the pointer is given back.
    bool failed = false;
    if (!loadOpened_) {
        loadOpened_ = true;
        if (o && !o->loadSetLength(loadTotal_)) failed = true;
        if (!failed && o) o->loadAppend(chunk->data.get(), chunk->length);
        if (!failed && o) o->fileEvent(FileReferenceOwner::kOpen);
    } else if (o) {
        o->loadAppend(chunk->data.get(), chunk->length);
    }
    const uint32_t length = chunk->length;
    {
        CriticalSectionGuard guard(loadLock_);
        loadChunk_ = nullptr;
        if (failed) {
            loadState_ = kFailed;
            return;
        }
    }
    loadDone_ += length;
    o = owner();
    if (loadTotal_ != 0 && o) o->fileProgress(loadDone_, loadTotal_);
    if (loadDone_ == loadTotal_) {
        {
            CriticalSectionGuard guard(loadLock_);
            loadState_ = kComplete;
        }
        busyOperation_ = kNoOperation;
        if ((o = owner())) {
            o->loadFinished();
            o->fileEvent(FileReferenceOwner::kComplete);
        }
    }
}

// ---- Save

bool FileReference::startSave() {
    saveGate_.close();
    stopSaveWorker();
    FileReferenceOwner* o = owner();
    {
        CriticalSectionGuard guard(saveLock_);
        saveRequest_ = nullptr;
        saveState_ = kIdle;
    }
    saveTotal_ = o ? o->saveLength() : 0;
    saveDone_ = 0;
    saveConfirmed_ = false;
    return saveThread_.start(saveWorkerEntry, this, TSafeThread::kModeNormal, "FileReference",
                             player_ ? &scriptClockOf(*player_).threadList() : nullptr);
}

void FileReference::releaseSaveGate(bool confirmed) {
    if (confirmed) savePath_ = path_;
    saveConfirmed_ = confirmed;
    saveGate_.open();
}

int32_t FileReference::saveWorkerEntry(void* self) {
    static_cast<FileReference*>(self)->saveWorker();
    return 0;
}

void FileReference::saveWorker() {
    CTFileManager files;
    // The save dialog ends before anything is written; a stop ends the wait.
    if (!saveGate_.pass([this] { return saveThread_.isStopRequested(); })) return;
    {
        CriticalSectionGuard guard(saveLock_);
        saveState_ = kRunning;
    }
    if (!saveConfirmed_) {
        // Cancelled: nothing is written.
        CriticalSectionGuard guard(saveLock_);
        saveState_ = kIdle;
        return;
    }
    std::unique_ptr<CTFile> out(files.openFile(savePath_.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate));
    FileChunkBuffer buffers[2];
    TransferCount count(player_);
    FileChunkBuffer* request = &buffers[0];
    FileChunkBuffer* write = &buffers[1];
    bool allRequested = false, writeFailed = false, finished = false;
    for (;;) {
        if (saveThread_.isStopRequested()) {
            CriticalSectionGuard guard(saveLock_);
            saveState_ = kIdle;
            saveRequest_ = nullptr;
            break;
        }
        saveThread_.suspendPoint();
        bool wait = false;
        {
            CriticalSectionGuard guard(saveLock_);
            if (!out || writeFailed) {
                saveState_ = kFailed;
                saveRequest_ = nullptr;
                break;
            }
            if (saveDone_ == saveTotal_) {
                saveRequest_ = nullptr;
                allRequested = true;
            } else if (saveRequest_) {
                wait = true;
            } else {
                saveRequest_ = request;
            }
        }
        if (wait) {
            pauseWorker();
            continue;
        }
        if (write->length != 0) {
            if (!out->write(write->data.get(), write->length)) writeFailed = true;
            write->length = 0;
        }
        if (allRequested && !writeFailed) {
            finished = true;
            break;
        }
        std::swap(request, write);
    }
    if (finished) {
        const bool flushed = out->flush();
        out.reset();
        CriticalSectionGuard guard(saveLock_);
        saveState_ = flushed ? kComplete : kFailed;
    }
    out.reset();
    CriticalSectionGuard guard(saveLock_);
    if (saveRequest_ == &buffers[0] || saveRequest_ == &buffers[1]) saveRequest_ = nullptr;
}

void FileReference::stopSaveWorker() {
    if (saveThread_.isRunning()) {
        saveThread_.stop(kStopLimitMs);
        return;
    }
    CriticalSectionGuard guard(saveLock_);
    saveState_ = kIdle;
    saveRequest_ = nullptr;
}

void FileReference::pumpSave() {
    FileReferenceOwner* o = owner();
    int32_t state;
    FileChunkBuffer* request = nullptr;
    {
        CriticalSectionGuard guard(saveLock_);
        state = saveState_;
        if (state == kComplete || state == kFailed) {
            saveState_ = kIdle;
            saveRequest_ = nullptr;
        } else if (saveThread_.isRunning() && saveRequest_) {
            request = saveRequest_;
        } else {
            return;
        }
    }
    if (state == kComplete) {
        busyOperation_ = kNoOperation;
        if (o) o->fileEvent(FileReferenceOwner::kComplete);
        return;
    }
    if (state == kFailed) {
        stopSaveWorker();
        busyOperation_ = kNoOperation;
        if (o) o->fileIOError(2038, std::string());
        return;
    }
    const uint32_t n = o ? o->saveRead(request->data.get(), request->capacity) : 0;
    request->length = n;
    const uint32_t before = saveDone_;
    {
        CriticalSectionGuard guard(saveLock_);
        // A byte array that shrank since the save began ends the save with
        // what it still had, instead of leaving the worker waiting.
        if (n == 0) saveTotal_ = saveDone_;
        saveDone_ += n;
        saveRequest_ = nullptr;
    }
    if (!o) return;
    if (before == 0 && n != 0) o->fileEvent(FileReferenceOwner::kOpen);
    if (n != 0) o->fileProgress(saveDone_, saveTotal_);
}

void FileReference::pumpLoadSave() {
    FileReferenceOwner* o = owner();
    if (o && !o->transfersEnabled()) return;
    pumpLoad();
    pumpSave();
    if (busyOperation_ == kNoOperation && !loadThread_.isRunning() && !saveThread_.isRunning())
        releaseOwnerRefs();
}

} // namespace player

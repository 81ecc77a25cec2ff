#include "player/storage/AsyncFileStream.h"

#include <algorithm>
#include <cstring>

#include "player/foundation/CTFile.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CriticalSection.h"
#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

namespace {

class AsyncStreamMessage : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* target) override { static_cast<AsyncFileStream*>(target)->onMessage(); }
};

int32_t errorOr(int32_t error, int32_t fallback) {
    return error ? error : fallback;
}

} // namespace

AsyncFileStream::AsyncFileStream(ASyncPlayer* player, std::string path, uint32_t flags, uint64_t readAhead)
    : FileStreamEngine(player, std::move(path), flags), readAhead_(readAhead) {
    pthread_cond_init(&wake_, nullptr);
}

AsyncFileStream::~AsyncFileStream() {
    {
        CriticalSectionGuard hold(lock_);
        abortRequested_ = stopRequested_ = true;
        wakeLocked();
    }
    thread_.stop(2000);
    pthread_cond_destroy(&wake_);
}

void AsyncFileStream::start() {
    setDone(false);
    if (!thread_.start(&AsyncFileStream::threadBody, this, TSafeThread::kModeNormal, "file stream",
                       nullptr)) {
        setDone(true);
        CriticalSectionGuard hold(lock_);
        opening_ = false;
        errorId_ = kNoThreadError;
        postLocked();
    }
    evaluateHold();
}

int32_t AsyncFileStream::threadBody(void* self) {
    auto* stream = static_cast<AsyncFileStream*>(self);
    stream->runThread();
    // The last touch of the object: once done and cancelled it may go.
    stream->setDone(true);
    return 0;
}

bool AsyncFileStream::readWanted() const {
    return readAheadActive_ && !endOfFile_ &&
           (readAhead_ >= (uint64_t(1) << 32) || uint64_t(buffer_.available()) < readAhead_);
}

bool AsyncFileStream::hasWork(const void* self) {
    auto* s = static_cast<const AsyncFileStream*>(self);
    return s->abortRequested_ || !s->queue_.empty() || s->closeRequested_ || s->readWanted();
}

bool AsyncFileStream::postLocked() {
    if (stopRequested_ || messageOutstanding_) return false;
    messageOutstanding_ = true;
    turnsAhead_ = 0;
    postCompletion(new AsyncStreamMessage());
    return true;
}

void AsyncFileStream::markTurnLocked(bool output) {
    (output ? outputMark_ : progressMark_) = true;
    if (postLocked()) return;
    if (++turnsAhead_ <= kTurnsAhead) return;
    // Flow control: the main thread is behind; wait until it has handled
    // the outstanding message.
    waitingForMain_ = true;
    while (messageOutstanding_ && !abortRequested_ && !stopRequested_)
        conditionWaitMs(&wake_, &lock_, kWaitForever);
    waitingForMain_ = false;
    turnsAhead_ = 0;
    if (outputMark_ || progressMark_) postLocked();
}

void AsyncFileStream::runThread() {
    CTFileManager files(CTFileManager::kSandbox);
    files.configure(CTFileManager::kConfigureWord);
    if (writes()) ensureParentFolder(&files, path_.c_str());
    std::unique_ptr<CTFile> file(files.openFile(path_.c_str(), flags_));
    {
        CriticalSectionGuard hold(lock_);
        opening_ = false;
        if (!file) {
            errorId_ = errorOr(files.getLastError(), kGenericIOError);
            if (!stopRequested_) postLocked();
            return;
        }
        if (reads()) {
            file->getLength(&fileLength_);
            // An update stream starts reading once the main thread finds no
            // write pending.
            if (!writes()) readAheadActive_ = true;
        }
        postLocked();
    }
    int32_t loopError = 0;
    for (;;) {
        std::unique_ptr<WriteChunk> chunk;
        uint64_t readAt = 0;
        bool doRead = false;
        {
            CriticalSectionGuard hold(lock_);
            bool leave = false;
            for (;;) {
                if (abortRequested_) {
                    leave = true;
                    break;
                }
                if (!queue_.empty()) {
                    chunk = std::move(queue_.front());
                    queue_.pop_front();
                    writing_ = true;
                    break;
                }
                if (closeRequested_) {
                    leave = true;
                    break;
                }
                if (readWanted()) {
                    doRead = true;
                    readAt = position_ + uint64_t(buffer_.available());
                    break;
                }
                if (writes() && !readAheadActive_ && (outputMark_ || progressMark_)) postLocked();
                conditionWaitMs(&wake_, &lock_, kWaitForever);
            }
            if (leave) break;
        }
        if (chunk) {
            if (!writeChunk(file.get(), *chunk, &loopError)) break;
            continue;
        }
        if (!doRead) continue;
        uint64_t at = 0;
        if (!file->seek(int64_t(readAt), 1, &at)) {
            CriticalSectionGuard hold(lock_);
            endOfFile_ = readDone_ = completeMark_ = true;
            postLocked();
            continue;
        }
        uint8_t bytes[kReadStep];
        uint32_t got = 0;
        if (!file->read(bytes, kReadStep, &got)) {
            loopError = errorOr(file->getLastError(), kGenericIOError);
            break;
        }
        CriticalSectionGuard hold(lock_);
        // Bytes made stale by a position change are ignored.
        if (readAt != position_ + uint64_t(buffer_.available())) continue;
        if (got == 0) {
            endOfFile_ = readDone_ = completeMark_ = true;
            postLocked();
        } else {
            buffer_.append(bytes, int(got));
            markTurnLocked(false);
        }
    }
    file.reset();
    CriticalSectionGuard hold(lock_);
    writing_ = false;
    if (stopRequested_) return;
    if (loopError) {
        errorId_ = loopError;
    } else {
        finished_ = closeMark_ = true;
    }
    postLocked();
}

bool AsyncFileStream::writeChunk(CTFile* file, WriteChunk& chunk, int32_t* error) {
    const uint64_t size = chunk.data.size();
    uint64_t at = 0;
    bool placed = true;
    if (appends())
        placed = file->seek(0, 2, &at);
    else if (file->getPosition(&at), at != chunk.offset)
        placed = file->seek(int64_t(chunk.offset), 1, &at);
    if (!placed) {
        *error = errorOr(file->getLastError(), kGenericIOError);
        CriticalSectionGuard hold(lock_);
        pending_ -= std::min(pending_, size);
        writing_ = false;
        return false;
    }
    uint64_t done = 0;
    do {
        const uint32_t slice = uint32_t(std::min<uint64_t>(kTurnBytes, size - done));
        if (slice > 0 && !file->writeChecked(chunk.data.data() + done, slice)) {
            *error = errorOr(file->getLastError(), kNoSpaceError);
            return false;
        }
        done += slice;
        CriticalSectionGuard hold(lock_);
        readAheadActive_ = false;
        pending_ -= std::min<uint64_t>(pending_, slice);
        if (done == size) {
            if (chunk.truncateAfter && !file->truncate()) {
                *error = errorOr(file->getLastError(), kGenericIOError);
                return false;
            }
            writing_ = false;
        }
        markTurnLocked(true);
        if (abortRequested_) return false;
    } while (done < size);
    return true;
}

void AsyncFileStream::onMessage() {
    FileStreamOwner::Report report;
    bool finish = false;
    {
        CriticalSectionGuard hold(lock_);
        messageOutstanding_ = false;
        if (reads() && writes() && queue_.empty() && !writing_ && !readAheadActive_ && !opening_ &&
            !finished_ && errorId_ == 0) {
            readAheadActive_ = true;
            wakeLocked();
        }
        if (errorId_) {
            report.errorId = errorId_;
            errorId_ = 0;
            finish = true;
        } else {
            const uint64_t buffered = uint64_t(buffer_.available());
            if ((progressMark_ && (buffered > 0 || endOfFile_)) ||
                (!progressMark_ && completeMark_ && buffered > 0)) {
                report.progress = true;
                report.bytesLoaded = position_ + buffered;
                report.bytesTotal = fileLength_;
            }
            if (outputMark_) {
                report.outputProgress = true;
                report.bytesPending = pending_;
                report.outputTotal = queued_;
            }
            report.complete = completeMark_;
            report.close = closeMark_;
            finish = closeMark_;
        }
        progressMark_ = outputMark_ = completeMark_ = closeMark_ = false;
        if (finish) streamFinished_ = true;
        if (waitingForMain_) wakeLocked();
    }
    FileStreamOwner* owner = owner_;
    if (finish) {
        // The object lets go of the engine before its listeners run.
        owner_ = nullptr;
        held_ = false;
        closed_ = true;
    }
    if (owner) owner->streamReport(report, finish);
    if (finish) {
        {
            CriticalSectionGuard hold(lock_);
            closeRequested_ = true;
            wakeLocked();
        }
        cancel();
        return;
    }
    evaluateHold();
}

bool AsyncFileStream::readingRuleLocked() {
    const bool listened = owner_->streamHasListener(FileStreamOwner::kIoErrorListener) ||
                          owner_->streamHasListener(FileStreamOwner::kProgressListener) ||
                          owner_->streamHasListener(FileStreamOwner::kCompleteListener);
    return listened && reads() && !endOfFile_ &&
           (readAhead_ == kUnlimited || uint64_t(buffer_.available()) < readAhead_);
}

void AsyncFileStream::evaluateHold() {
    if (!owner_) return;
    bool hold = false;
    if (!closed_) {
        CriticalSectionGuard guard(lock_);
        const bool closeListener = owner_->streamHasListener(FileStreamOwner::kCloseListener);
        const bool reading = readingRuleLocked();
        hold = messageOutstanding_ || !queue_.empty() || writing_ || opening_ ||
               (closeListener && (closeRequested_ || finished_)) || (!finished_ && reading) ||
               (!closeListener && reading);
    }
    if (hold != held_) {
        held_ = hold;
        owner_->streamHold(hold);
    }
}

uint32_t AsyncFileStream::bytesAvailable() {
    CriticalSectionGuard hold(lock_);
    return uint32_t(buffer_.available());
}

uint64_t AsyncFileStream::position() {
    CriticalSectionGuard hold(lock_);
    return position_;
}

uint64_t AsyncFileStream::pendingBytes() {
    CriticalSectionGuard hold(lock_);
    return pending_;
}

int32_t AsyncFileStream::read(void* destination, uint32_t n) {
    CriticalSectionGuard hold(lock_);
    const uint64_t before = uint64_t(buffer_.available());
    if (before < n) return qvmplus::kEndOfFileEncounteredError;
    if (n > 0) buffer_.read(destination, int(n), false);
    position_ += n;
    const uint64_t after = uint64_t(buffer_.available());
    if (readAhead_ != kUnlimited && before >= readAhead_ && after < readAhead_) wakeLocked();
    return 0;
}

int32_t AsyncFileStream::write(const void* data, uint32_t n) {
    if (n == 0) return 0;
    {
        CriticalSectionGuard hold(lock_);
        const bool wasEmpty = queue_.empty();
        uint64_t offset = position_;
        if (!appends()) {
            buffer_.consume(int(std::min<uint64_t>(n, uint64_t(buffer_.available()))));
            position_ += n;
        }
        WriteChunk* last = queue_.empty() ? nullptr : queue_.back().get();
        if (last && !last->truncateAfter && last->data.size() <= kChunkBytes &&
            (appends() || last->offset + last->data.size() == offset)) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            last->data.insert(last->data.end(), bytes, bytes + n);
        } else {
            auto chunk = std::make_unique<WriteChunk>();
            chunk->offset = offset;
            const auto* bytes = static_cast<const uint8_t*>(data);
            chunk->data.assign(bytes, bytes + n);
            queue_.push_back(std::move(chunk));
        }
        pending_ += n;
        queued_ += n;
        if (wasEmpty) wakeLocked();
    }
    evaluateHold();
    return 0;
}

int32_t AsyncFileStream::setPosition(uint64_t p) {
    if (appends()) return qvmplus::kCallSequenceError;
    CriticalSectionGuard hold(lock_);
    const uint64_t buffered = uint64_t(buffer_.available());
    if (p > position_ && p < position_ + buffered) {
        buffer_.consume(int(p - position_));
        progressMark_ = true;
    } else {
        buffer_.reset();
    }
    endOfFile_ = readDone_ = false;
    position_ = p;
    wakeLocked();
    if (reads() && writes()) postLocked();
    return 0;
}

int32_t AsyncFileStream::truncate() {
    {
        CriticalSectionGuard hold(lock_);
        WriteChunk* last = queue_.empty() ? nullptr : queue_.back().get();
        if (last && last->offset + last->data.size() == position_) {
            last->truncateAfter = true;
        } else {
            auto chunk = std::make_unique<WriteChunk>();
            chunk->offset = position_;
            chunk->truncateAfter = true;
            queue_.push_back(std::move(chunk));
        }
        wakeLocked();
    }
    evaluateHold();
    return 0;
}

void AsyncFileStream::setReadAhead(uint64_t limit) {
    CriticalSectionGuard hold(lock_);
    readAhead_ = limit;
    wakeLocked();
}

int32_t AsyncFileStream::close() {
    {
        CriticalSectionGuard hold(lock_);
        closeRequested_ = true;
        wakeLocked();
    }
    closed_ = true;
    if (!owner_) {
        cancel();
    } else if (held_) {
        held_ = false;
        owner_->streamHold(false);
    }
    return 0;
}

void AsyncFileStream::stop(uint32_t allowanceMs) {
    CriticalSectionGuard hold(lock_);
    stopRequested_ = true;
    if (allowanceMs < 2000) abortRequested_ = true;
    wakeLocked();
}

void AsyncFileStream::onCancel() {
    CriticalSectionGuard hold(lock_);
    closeRequested_ = stopRequested_ = true;
    wakeLocked();
}

void AsyncFileStream::detach() {
    owner_ = nullptr;
    held_ = false;
}

void AsyncFileStream::onPlayerClosing() {
    releaseOwner();
    closed_ = true;
    {
        CriticalSectionGuard hold(lock_);
        closeRequested_ = stopRequested_ = true;
        wakeLocked();
    }
    cancel();
}

} // namespace player

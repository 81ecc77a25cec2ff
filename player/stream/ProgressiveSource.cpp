#include "player/stream/ProgressiveSource.h"
#include "player/foundation/ContentVersions.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "bytes/ByteOrder.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/CTFileManager.h"
#include "player/media/RtmpMessageTypes.h"
#include "player/media/StreamMessage.h"
#include "player/stream/ByteStore.h"
#include "player/stream/Mp4Parser.h"
#include "player/stream/NetStreamCore.h"
#include "player/stream/ScriptDataBuilder.h"

namespace player {

std::atomic<int> ProgressiveSource::lookAgainMs{50};

namespace {

// The most a tag's payload holds (its length field has 24 bits).
constexpr uint64_t kMaxTagPayload = 0xFFFFFF;

StreamMessage* newTag(uint8_t type, int32_t time, uint32_t capacity) {
    auto* m = new StreamMessage(capacity);
    m->setType(type);
    m->setTimestamp(uint32_t(std::max(time, 0)));
    m->setStreamId(0);
    m->setPayloadLength(0);
    return m;
}

// Appends n bytes read at the store's position to the tag; false on a
// short read.
bool readInto(ByteStore& store, StreamMessage* tag, uint32_t n) {
    const uint32_t have = tag->payloadLength();
    if (!tag->resizePayload(have + n)) return false;
    uint32_t got = 0;
    if (n && (!store.read(tag->payload() + have, n, &got) || got != n)) return false;
    tag->setPayloadLength(have + n);
    return true;
}

void seekTo(ByteStore& store, int64_t position) {
    int64_t ignored = 0;
    store.seek(position, ByteStore::kFromStart, &ignored);
}

} // namespace

ProgressiveSource::ProgressiveSource(NetStreamCore* owner, CorePlayer* player, int32_t contentVersion)
    : owner_(owner), player_(player), contentVersion_(contentVersion),
      qmf3_(owner && owner->scriptObject() != nullptr), reader_(kReaderPriority) {
    tagIndex_.reserve(8192);
    reader_.start(&ProgressiveSource::readerEntry, this, TSafeThread::kModeStream, "ProgressiveSource",
                  player ? &player->scriptClock().threadList() : nullptr);
}

ProgressiveSource::~ProgressiveSource() {
    stopping_ = true;
    wake_.signal();
    reader_.stop(10000);
    clearTags();
    CriticalSectionGuard pointer(storePointer_);
    store_.reset();
}

void ProgressiveSource::release() {
    if (refs_.fetch_sub(1) == 1) delete this;
}

bool ProgressiveSource::postStatus(const char* code, const char* level, const char* details) {
    retain();
    if (owner_) owner_->postStatus(code, level, nullptr, details, nullptr, nullptr, nullptr, false);
    const bool alive = refs_.fetch_sub(1) != 1;
    if (!alive) delete this;
    return alive && !orphaned_;
}

std::string ProgressiveSource::url() {
    CriticalSectionGuard guard(state_);
    return url_;
}

bool ProgressiveSource::open(const std::string& url, const std::string& localPath) {
    CriticalSectionGuard guard(state_);
    clearTags();
    url_ = url;
    localPath_ = localPath;
    expectedTotal_ = -1;
    received_ = 0;
    // A download's end may come before the reader opens its store.
    downloadEnded_ = false;
    preferTempFile_ = true;
    flags_ = (flags_ & 0x2) | kOpenRequested;
    wake_.signal();
    return true;
}

void ProgressiveSource::clearTags() {
    CriticalSectionGuard guard(state_);
    while (readIndex_ != writeIndex_) {
        delete ring_[size_t(readIndex_)];
        ring_[size_t(readIndex_)] = nullptr;
        readIndex_ = (readIndex_ + 1) % kRingSize;
    }
    readIndex_ = writeIndex_ = 0;
}

void ProgressiveSource::requestSeek(int32_t targetMs) {
    CriticalSectionGuard guard(state_);
    clearTags();
    seekTarget_ = targetMs;
    flags_ |= kSeekPending;
    wake_.signal();
}

int64_t ProgressiveSource::received() {
    CriticalSectionGuard guard(state_);
    return received_;
}

int64_t ProgressiveSource::expectedTotal() {
    CriticalSectionGuard guard(state_);
    return expectedTotal_;
}

bool ProgressiveSource::usesTempFile() {
    CriticalSectionGuard guard(state_);
    return usesTempFile_ && store_ != nullptr;
}

uint32_t ProgressiveSource::flags() {
    CriticalSectionGuard guard(state_);
    return flags_;
}

size_t ProgressiveSource::sampleIndexCapacity() {
    CriticalSectionGuard guard(state_);
    return sampleIndex_.capacity();
}

bool ProgressiveSource::playlistSeen() {
    CriticalSectionGuard guard(state_);
    return isPlaylist_;
}

int ProgressiveSource::freeSlots() const {
    const int used = (writeIndex_ - readIndex_ + kRingSize) % kRingSize;
    return kRingSize - used;
}

void ProgressiveSource::queueTag(StreamMessage* tag) {
    CriticalSectionGuard guard(state_);
    // One slot stays empty so that a full ring is told from an empty one.
    if (freeSlots() <= 1) {
        delete tag;
        return;
    }
    ring_[size_t(writeIndex_)] = tag;
    writeIndex_ = (writeIndex_ + 1) % kRingSize;
}

StreamMessage* ProgressiveSource::takeTag() {
    CriticalSectionGuard guard(state_);
    if (readIndex_ == writeIndex_) {
        // All taken: bytes held back from a sleeping reader go to it now.
        wakeHeldBack();
        return nullptr;
    }
    // A full ring kept the reader waiting: the slot wakes it.
    const bool wasFull = freeSlots() <= int(pendingTrackSamples_.size()) + 2;
    StreamMessage* tag = ring_[size_t(readIndex_)];
    ring_[size_t(readIndex_)] = nullptr;
    readIndex_ = (readIndex_ + 1) % kRingSize;
    if (wasFull) wake_.signal();
    return tag;
}

void ProgressiveSource::queueData(std::vector<uint8_t> body, int32_t time) {
    if (body.empty()) return;
    StreamMessage* tag = newTag(qmf3_ ? 15 : 18, time, uint32_t(body.size()));
    tag->appendPayload(body.data(), uint32_t(body.size()));
    tag->setPayloadLength(uint32_t(body.size()));
    queueTag(tag);
}

// ---- Downloads

void ProgressiveSource::receiveData(const uint8_t* data, size_t length, int64_t total) {
    if (!data) {
        CriticalSectionGuard guard(state_);
        if (!store_) {
            state_.unlock();
            postStatus("NetStream.Play.StreamNotFound", "error");
            state_.lock();
            return;
        }
        pending_.push_back({{}, true});
        wake_.signal();
        return;
    }
    {
        // The store pointer's lock comes before the state lock (as the
        // store's own lock does): the reader holds the store while it
        // takes the state lock.
        CriticalSectionGuard pointer(storePointer_);
        // The first chunk's store is made before the state lock: opening
        // it takes the store's own lock.
        bool tempFile = false;
        std::unique_ptr<ByteStore> made = store_ ? nullptr : makeDownloadStore(&tempFile);
        bool direct;
        {
            CriticalSectionGuard guard(state_);
            if (total > 0) expectedTotal_ = total;
            if (made) {
                store_ = std::move(made);
                usesTempFile_ = tempFile;
            }
            // With nothing queued or being written before it, the chunk goes
            // into the store from this thread; otherwise it queues behind
            // the others, which the reader writes in order.
            direct = pending_.empty() && !pendingWriting_ && !stopping_;
        }
        if (direct) {
            const int64_t size = appendToStore(data, length);
            {
                CriticalSectionGuard guard(state_);
                if (size >= 0) received_ = size;
            }
            wakeFor(size);
            return;
        }
    }
    {
        CriticalSectionGuard guard(state_);
        // Past 64 MiB queued the delivering thread waits for the reader.
        while (!pending_.empty() && pendingBytes_ + length > kPendingLimit && !stopping_) {
            wake_.signal();
            state_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state_.lock();
        }
        pending_.push_back({std::vector<uint8_t>(data, data + length), false});
        pendingBytes_ += length;
        wake_.signal();
    }
}

std::unique_ptr<ByteStore> ProgressiveSource::makeDownloadStore(bool* tempFile) {
    *tempFile = false;
    bool preferTempFile;
    {
        CriticalSectionGuard guard(state_);
        preferTempFile = preferTempFile_;
    }
    if (preferTempFile) {
        CTFileManager* files = player_ ? player_->fileManager() : nullptr;
        if (!files) {
            if (!downloadFiles_) downloadFiles_ = std::make_unique<CTFileManager>();
            files = downloadFiles_.get();
        }
        auto file = std::make_unique<TempFileByteStore>(files, kDownloadStage);
        if (file->open()) {
            *tempFile = true;
            return file;
        }
    }
    // No temporary file could be made: the download stays in memory.
    return std::make_unique<MemoryByteStore>();
}

void ProgressiveSource::wakeFor(int64_t size) {
    const int64_t wanted = wantedSize_.load();
    if (size < 0 || wanted <= 0 || size >= wanted + kWakeBatch)
        wake_.signal();
    else if (size >= wanted)
        heldBack_.store(true);
}

bool ProgressiveSource::wakeHeldBack() {
    if (!heldBack_.exchange(false)) return false;
    wake_.signal();
    return true;
}

bool ProgressiveSource::readerIdle() {
    return !wakeHeldBack() && readerWaiting_.load();
}

int64_t ProgressiveSource::roomToReserve() const {
    if (!store_ || !localPath_.empty() || stopping_) return 0;
    // Without a known length no more than has come so far.
    return std::max<int64_t>(
        0, std::min(kReserveAhead, expectedTotal_ > 0 ? expectedTotal_ - received_ : received_));
}

int64_t ProgressiveSource::appendToStore(const uint8_t* data, size_t length, int64_t* saved) {
    CriticalSectionGuard pointer(storePointer_);
    ByteStore* store = store_.get();
    if (!store) return -1;
    ByteStoreLock lock(*store, 0);
    int64_t ahead = 0;
    {
        CriticalSectionGuard guard(state_);
        ahead = roomToReserve();
    }
    // Where the reader had no turn yet (a busy processor), the writes must
    // not pass the room made ahead of them: blocks found allocated make a
    // write cheaper than blocks allocated as it goes.
    if (ahead > 0) store->reserveBefore(int64_t(length), ahead);
    int64_t at = 0;
    if (!store->seek(0, ByteStore::kFromEnd, &at) || !store->write(data, uint32_t(length)))
        writeFailed_ = true;
    if (saved) *saved = store->savedPosition();
    return store->currentSize();
}

bool ProgressiveSource::flushPending() {
    if (!store_) return !pending_.empty();
    int budget = std::max(1, freeSlots());
    while (!pending_.empty() && budget-- > 0 && !stopping_) {
        PendingChunk chunk = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= chunk.bytes.size();
        // A chunk that arrives meanwhile queues behind this one.
        pendingWriting_ = true;
        state_.unlock();
        bool setEnd = false;
        int64_t size = -1, saved = -1;
        if (chunk.end) {
            CriticalSectionGuard pointer(storePointer_);
            if (ByteStore* store = store_.get()) {
                ByteStoreLock lock(*store, 0);
                // The whole download in its file (a refusal closes the
                // stream, as a refused chunk does).
                if (!store->finishWrites()) writeFailed_ = true;
                size = store->currentSize();
                saved = store->savedPosition();
                // The reader's place, not the store's (the writes left that
                // at the end); a reader that has not looked yet is at the
                // start.
                setEnd = std::max<int64_t>(saved, 0) >= size;
            }
        } else {
            size = appendToStore(chunk.bytes.data(), chunk.bytes.size(), &saved);
        }
        state_.lock();
        pendingWriting_ = false;
        if (size < 0) continue;
        if (chunk.end) {
            const bool changed = expectedTotal_ != size;
            expectedTotal_ = size;
            downloadEnded_ = true;
            // The reader's place decides whether the end is reached now.
            if ((changed && (setEnd || saved >= size)) || (!changed && saved >= size)) {
                flags_ |= kEndReached;
                // A QVD file read whole to its end whose AVC video has no end
                // of sequence gets one (the last tag read before the length
                // was known could not tell); a cut last tag gets none.
                if (parseMode_ == 1 && saved >= size && lastVideoCodec_ == 7 && !sequenceEnded_)
                    endOfSequencePending_ = true;
            }
        } else {
            received_ = size;
        }
    }
    return !pending_.empty();
}

// ---- The reader

int32_t ProgressiveSource::readerEntry(void* self) {
    static_cast<ProgressiveSource*>(self)->readerMain();
    return 0;
}

void ProgressiveSource::readerMain() {
    files_ = std::make_unique<CTFileManager>();
    nextIndex_ = 0;
    endOfSequencePending_ = false;
    xmpPending_ = xmpResend_ = true;
    for (;;) {
        reader_.suspendPoint();
        passEpoch_ = workEpoch_.load();
        idle_ = true;
        wantedSize_.store(0);
        heldBack_.store(false);
        state_.lock();
        const bool more = flushPending();
        if (stopping_ || reader_.isStopRequested()) {
            state_.unlock();
            break;
        }
        if (flags_ & kEndReached) queueEndOfSequence();
        if ((flags_ & kOpenRequested) && openStore()) {
            state_.unlock();
            continue;
        }
        if (store_ && store_->isOpen()) {
            readError_ = false;
            if (parseMode_ == 0) detectFormat();
            if (isMp4_ && xmpPending_ && !stopping_) {
                const int64_t total = expectedTotal_;
                state_.unlock();
                {
                    ByteStoreLock lock(*store_, 1);
                    const std::atomic<bool>* cancel = &stopping_;
                    if (!xmp_->scan(store_.get(), cancel, total, -1) && xmp_->finished) xmpPending_ = false;
                    if (xmp_->found) xmpPending_ = false;
                }
                state_.lock();
            }
            lastTagTime_ = -1;
            lastTagPosition_ = store_->savedPosition();
            lastTagKeyframe_ = false;
            lastTagSequenceKind_ = 0;
            seekDone_ = endReached_ = seekFailed_ = false;
            if (flags_ & kSeekPending) seekToTarget();
            if (parseMode_ && !(flags_ & kSeekPending) &&
                freeSlots() > int(pendingTrackSamples_.size()) + 1) {
                state_.unlock();
                readNextTag();
                state_.lock();
            }
            if (endReached_) flags_ |= kEndReached;
            if (seekFailed_) flags_ = (flags_ | kSeekFailed) & ~kSeekPending;
            if (seekDone_) flags_ |= kSeekDone;
            if (lastTagTime_ != -1) {
                if (parseMode_ == 1 && nextIndex_ >= tagIndex_.size())
                    tagIndex_.push_back(
                        {lastTagTime_, lastTagPosition_, uint16_t(lastTagKeyframe_), lastTagSequenceKind_});
                ++nextIndex_;
            }
        }
        // A download's next megabytes are made room for here, and by the
        // thread delivering them when this one is behind.
        const int64_t ahead = roomToReserve();
        ByteStore* growing = ahead > 0 ? store_.get() : nullptr;
        state_.unlock();
        if (growing) growing->reserveAhead(ahead);
        if (!more && idle_) {
            if (reader_.isStopRequested() || stopping_) break;
            settledEpoch_.store(passEpoch_);
            readerWaiting_ = true;
            wake_.wait(kWaitForever);
            readerWaiting_ = false;
        }
        state_.lock();
        state_.unlock();
    }
    // The store goes outside the state lock (its own lock comes first).
    CriticalSectionGuard pointer(storePointer_);
    std::unique_ptr<ByteStore> store;
    {
        CriticalSectionGuard guard(state_);
        store = std::move(store_);
        parser_.reset();
        xmp_.reset();
    }
    store.reset();
    files_.reset();
    settledEpoch_.store(~uint64_t(0));
}

bool ProgressiveSource::settle(int32_t limitMs) {
    const uint64_t target = workEpoch_.fetch_add(1) + 1;
    wake_.signal();
    for (int32_t waited = 0; settledEpoch_.load() < target && reader_.isRunning(); ++waited) {
        if (waited >= limitMs * 4) return false;
        usleep(250);
    }
    return true;
}

bool ProgressiveSource::openStore() {
    flags_ &= ~kOpenRequested;
    nextHeaderAt_ = -1;
    endOfSequencePending_ = sequenceEnded_ = false;
    parseMode_ = 0;
    videoSeen_ = detectionDone_ = false;
    isMp4_ = isQvd_ = isPlaylist_ = false;
    sampleIndex_.clear();
    tagIndex_.clear();
    configList_.clear();
    configExamined_ = 0;
    pendingTrackSamples_.clear();
    nextIndex_ = 0;
    if (!localPath_.empty()) {
        if (!store_) {
            state_.unlock();
            {
                CriticalSectionGuard pointer(storePointer_);
                CriticalSectionGuard guard(state_);
                if (!store_) store_ = std::make_unique<FileByteStore>(localPath_.c_str(), files_.get());
            }
            state_.lock();
        }
        ByteStore* store = store_.get();
        state_.unlock();
        int64_t size = -1;
        const bool ok = store->open() && store->size(&size);
        state_.lock();
        if (ok) {
            expectedTotal_ = received_ = size;
            return false;
        }
        flags_ |= kStreamNotFound;
        state_.unlock();
        usleep(50000);
        state_.lock();
        return true;
    }
    if (store_ && store_->isOpen()) return false;
    flags_ |= kOpenRequested;
    // Nothing to do until the download's first bytes make the store, which
    // wake the reader (a play that is never fed is looked at again now and
    // then).
    settledEpoch_.store(passEpoch_);
    state_.unlock();
    wake_.wait(uint32_t(lookAgainMs.load(std::memory_order_relaxed)));
    state_.lock();
    return true;
}

void ProgressiveSource::detectFormat() {
    if (detectionDone_) return;
    ByteStore& store = *store_;
    const int64_t total = expectedTotal_;
    state_.unlock();
    struct Relock {
        PlatformCriticalSection& s;
        ~Relock() { s.lock(); }
    } relock{state_};
    store.lock(0);
    if (store.currentSize() < 8) {
        store.unlock(0);
        return;
    }
    uint8_t head[8];
    if (!store.readAt(0, head, 8)) {
        readError_ = true;
        store.unlock(0);
        return;
    }
    // One format a file: a QVD header whose next bytes look like an MP4
    // box type is a QVD file (the MP4 reader and its XMP scanner are made
    // for MP4 files only).
    isQvd_ = std::memcmp(head, "QVD", 3) == 0;
    isMp4_ = !isQvd_ && (std::memcmp(head + 4, "wide", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0 ||
                         std::memcmp(head + 4, "ftyp", 4) == 0);
    isPlaylist_ = std::memcmp(head, "#EXTM3U", 7) == 0;
    const auto setFlag = [&](uint32_t bits) {
        CriticalSectionGuard guard(state_);
        flags_ |= bits;
    };
    if (isQvd_) {
        uint8_t header[9];
        uint8_t size[4];
        if (store.readAt(0, header, 9)) {
            const int64_t first = bytes::loadBe32(header + 5);
            seekTo(store, first);
            uint32_t got = 0;
            if (store.read(size, 4, &got) && got == 4) {
                parseMode_ = 1;
                // The reader's place: the first tag.
                store.lock(1);
                store.unlock(1);
                store.unlock(0);
                setFlag(kPlayStarted);
                return;
            }
        }
        readError_ = true;
        store.unlock(0);
        return;
    }
    if (isPlaylist_) {
        // Playlists play only on the platform's video path, which this
        // stream has not: no verdict, and the store's lock goes now.
        store.unlock(0);
        return;
    }
    if (isMp4_) {
        if (!parser_) parser_ = std::make_unique<Mp4Parser>();
        if (!xmp_) xmp_ = std::make_unique<XmpBoxScanner>();
        store.lock(1);
        store.unlock(0);
        const int parsed = parser_->parse(&store, &stopping_, total, Mp4Parser::kTopLevel);
        if (parsed == 1) {
            parseMode_ = 2;
            xmp_->budget = Mp4Parser::kMetadataBudget - parser_->pictureBytes;
            // The index is sized once, by what the file can hold: its tables
            // may declare far more samples than its bytes carry, and a
            // sample past the end of a file of known size is never read.
            uint64_t capacity = parser_->sampleCount;
            if (total >= 0) capacity = std::min(capacity, parser_->samplesWithin(total));
            std::vector<SampleIndexEntry> index;
            index.reserve(size_t(capacity));
            Mp4Sample s;
            for (uint64_t walked = 0;
                 walked < parser_->sampleCount && index.size() < capacity && parser_->nextSample(&s);
                 ++walked) {
                if (total >= 0 && s.offset + int64_t(s.size) > total) continue;
                index.push_back({s.offset, int32_t(s.timeMs), s.size, s.compositionOffsetMs, s.type, s.track,
                                 uint8_t((s.flags & 3) << 2)});
            }
            seekTo(store, 0);
            store.unlock(1);
            CriticalSectionGuard guard(state_);
            sampleIndex_ = std::move(index);
            if (sampleIndex_.empty()) {
                flags_ |= kNoSupportedTrack;
                detectionDone_ = true;
            } else {
                flags_ = (flags_ & ~(kSeekPending | kPlayStarted)) | kPlayStarted;
            }
            return;
        }
        store.unlock(1);
        if (parser_->structureError) {
            CriticalSectionGuard guard(state_);
            flags_ |= kStructureInvalid;
            detectionDone_ = true;
        }
        return;
    }
    store.unlock(0);
    CriticalSectionGuard guard(state_);
    flags_ |= kStreamNotFound;
    detectionDone_ = true;
}

bool ProgressiveSource::storeAtEnd(bool whenUnknown) {
    int64_t position = 0;
    if (!store_->tell(&position)) return true;
    const int64_t total = expectedTotal();
    if (total < 0) return whenUnknown;
    return position >= total;
}

void ProgressiveSource::readNextTag() {
    if (parseMode_ == 1)
        readNextQvdTag();
    else if (parseMode_ == 2)
        readNextMp4Tag();
}

void ProgressiveSource::readNextQvdTag() {
    ByteStore& store = *store_;
    store.lock(1);
    const bool atEnd = storeAtEnd(false);
    uint8_t h[11];
    uint32_t got = 0;
    StreamMessage* tag = nullptr;
    int64_t start = 0;
    store.tell(&start);
    // The previous tag's read took this header along when the store held it.
    bool ok;
    if (nextHeaderAt_ == start) {
        std::memcpy(h, nextHeader_, sizeof h);
        seekTo(store, start + int64_t(sizeof h));
        ok = true;
    } else {
        ok = store.read(h, 11, &got) && got == 11;
    }
    nextHeaderAt_ = -1;
    // What the store must reach before this tag can be read.
    int64_t wanted = start + 11;
    if (ok) {
        const uint32_t length = bytes::loadBe24(h + 1);
        // The store must hold the payload before it is allocated: a length
        // past the data so far reads short and waits.
        int64_t position = 0;
        store.tell(&position);
        wanted = position + int64_t(length) + 4;
        const int64_t held = store.currentSize();
        ok = wanted <= held;
        if (ok) {
            // The tag is made, its fresh pages taken and its bytes read
            // outside the store's lock: a download's writer does not wait
            // for it. The bytes stay where they are meanwhile (a download
            // only appends, and the store held them when its size was read).
            // One read takes the payload, the previous-size field after it
            // and, when the store has it, the next tag's header (kept for
            // the next call), on room past the payload.
            const uint32_t tail = wanted + int64_t(sizeof h) <= held ? uint32_t(4 + sizeof h) : 4;
            store.unlock(0);
            const bool together = uint64_t(length) + tail <= kMaxTagPayload;
            tag = newTag(h[0], int32_t(bytes::loadBe24(h + 4) | uint32_t(h[7]) << 24),
                         together ? length + tail : length);
            tag->setStreamId(bytes::loadBe24(h + 8));
            ok = tag->resizePayload(together ? length + tail : length);
            uint8_t* bytes = tag->payload();
            for (uint32_t at = 0; ok && at < length; at += 4096) bytes[at] = 0;
            if (ok && together) {
                ok = store.readHeld(position, bytes, length + tail);
                if (ok && tail > 4) {
                    std::memcpy(nextHeader_, bytes + length + 4, sizeof nextHeader_);
                    nextHeaderAt_ = wanted;
                }
                // What follows a payload reads as zeros, as it does in a
                // payload read alone (an empty tag's first byte is read).
                std::memset(bytes + length, 0, tail);
                tag->resizePayload(length);
            } else {
                uint8_t previous[4];
                ok = ok && (length == 0 || store.readHeld(position, bytes, length)) &&
                     store.readHeld(position + int64_t(length), previous, 4);
            }
            store.lock(1);
            seekTo(store, ok ? wanted : position);
        }
    }
    if (!ok) {
        delete tag;
        const int64_t total = expectedTotal();
        if (!atEnd && storeAtEnd(false)) {
            endReached_ = true;
        } else if (!atEnd && downloadEnded_ && total >= 0 && wanted > total) {
            // A cut download: the tag its end cut is never whole. The end is
            // here, once: the reader's place goes past the tag.
            endReached_ = true;
            seekTo(store, total);
            store.unlock(1);
            return;
        }
        // A download's chunks wake the reader once the tag is whole.
        if (wanted > store.currentSize()) wantedSize_.store(wanted);
        store.unlock(0);
        return;
    }
    const uint8_t* d = tag->payload();
    const uint32_t length = tag->payloadLength();
    const uint8_t type = tag->type();
    uint16_t kind = 0;
    if (length > 1 && isRtmpAudio(type) && (d[0] >> 4) == 0xA && d[1] == 0) kind = 9;
    if (length > 0 && isRtmpVideo(type)) {
        lastVideoCodec_ = d[0] & 0x0F;
        if (length > 1 && lastVideoCodec_ == 7 && d[1] == 0) kind = 6;
    }
    // Without a known length the end is not here yet: more of the download
    // may follow (its end, when it comes, gives the length).
    if (storeAtEnd(false)) {
        endReached_ = true;
        if (lastVideoCodec_ == 7 && !endOfSequencePending_) endOfSequencePending_ = true;
    }
    store.unlock(1);
    lastTagTime_ = int32_t(tag->timestamp());
    lastTagSequenceKind_ = kind;
    if (isRtmpVideo(type) && length > 0) {
        videoSeen_ = true;
        lastTagKeyframe_ = (d[0] >> 4) == 1;
        if (lastVideoCodec_ == 7) {
            sequenceEnded_ = length > 1 && d[1] == 2;
            if (sequenceEnded_)
                endOfSequencePending_ = false;
            else
                endOfSequenceTime_ = lastTagTime_ + 1;
        }
        if (resendConfigs_ && lastTagKeyframe_) {
            if (lastVideoCodec_ == 7 && length > 1 && d[1] == 1) resendQvdConfigs(lastTagTime_);
            resendConfigs_ = false;
        }
    }
    queueTag(tag);
    idle_ = false;
}

void ProgressiveSource::readNextMp4Tag() {
    if (nextIndex_ >= sampleIndex_.size()) return;
    ByteStore& store = *store_;
    store.lock(1);
    const bool atEnd = storeAtEnd(false);
    ScriptDataBuilder builder(*parser_, qmf3_);
    if (nextIndex_ == 0) queueData(builder.buildMetaDataObject(), 0);
    if (xmp_->found && (nextIndex_ == 0 || xmpResend_)) {
        xmpResend_ = false;
        queueData(builder.buildXmpDataObject(*xmp_), 0);
    }
    const SampleIndexEntry& e = sampleIndex_[nextIndex_];
    const auto readSample = [&](const SampleIndexEntry& s, std::vector<uint8_t>& out) {
        out.resize(s.size);
        return store.readAt(s.offset, out.data(), s.size);
    };
    if (!pendingTrackSamples_.empty()) {
        std::vector<uint8_t> bytes;
        for (size_t i : pendingTrackSamples_) {
            const SampleIndexEntry& s = sampleIndex_[i];
            if (!readSample(s, bytes)) continue;
            queueData(s.type == kMp4Text ? builder.buildTextDataObject(s.track, bytes.data(), bytes.size())
                                         : builder.buildImageDataObject(s.track, bytes.data(), bytes.size()),
                      e.time);
        }
        pendingTrackSamples_.clear();
    }
    if ((e.type == kMp4Avc || e.type == kMp4AvcHeader || e.type == kMp4AvcEnd) && resendConfigs_ &&
        e.syncKind() != 0) {
        if (e.type == kMp4Avc) resendMp4Configs(e.time);
        resendConfigs_ = false;
    }
    const bool sync = e.syncKind() != 0;
    StreamMessage* tag = nullptr;
    bool ok = true;
    switch (e.type) {
    case kMp4Qmf0:
    case kMp4Qmf3:
        tag = newTag(e.type == kMp4Qmf0 ? 18 : 15, e.time, e.size);
        break;
    case kMp4Vp6:
    case kMp4Vp6Alpha: {
        tag = newTag(kRtmpVideo, e.time, e.size + 2);
        const Mp4Track* video =
            parser_->videoTrack >= 0 ? &parser_->tracks[size_t(parser_->videoTrack)] : nullptr;
        const int32_t w = video ? video->displayWidth : 0, h = video ? video->displayHeight : 0;
        const uint8_t bytes[2] = {uint8_t((sync ? 0x10 : 0x20) + (e.type == kMp4Vp6Alpha ? 5 : 4)),
                                  uint8_t(~((h & 0x0F) | (w << 4)))};
        tag->appendPayload(bytes, 2);
        tag->setPayloadLength(2);
        break;
    }
    case kMp4Avc:
    case kMp4AvcHeader:
    case kMp4AvcEnd: {
        tag = newTag(kRtmpVideo, e.time, e.size + 5);
        const uint32_t cto = uint32_t(e.compositionOffset) & 0xFFFFFF;
        const uint8_t bytes[5] = {uint8_t(sync ? 0x17 : 0x27),
                                  uint8_t(e.type == kMp4Avc      ? 1
                                          : e.type == kMp4AvcEnd ? 2
                                                                 : 0),
                                  uint8_t(e.type == kMp4Avc ? cto >> 16 : 0),
                                  uint8_t(e.type == kMp4Avc ? cto >> 8 : 0),
                                  uint8_t(e.type == kMp4Avc ? cto : 0)};
        tag->appendPayload(bytes, 5);
        tag->setPayloadLength(5);
        break;
    }
    case kMp4Mp3:
    case kMp4AacHeader:
    case kMp4Aac: {
        tag = newTag(kRtmpAudio, e.time, e.size + 2);
        const uint8_t bytes[2] = {uint8_t(e.type == kMp4Mp3 ? 0x2F : 0xAF),
                                  uint8_t(e.type == kMp4Aac ? 1 : 0)};
        const uint32_t n = e.type == kMp4Mp3 ? 1 : 2;
        tag->appendPayload(bytes, n);
        tag->setPayloadLength(n);
        break;
    }
    case kMp4Text:
    case kMp4Image: {
        std::vector<uint8_t> bytes;
        ok = readSample(e, bytes);
        if (ok)
            queueData(e.type == kMp4Text ? builder.buildTextDataObject(e.track, bytes.data(), bytes.size())
                                         : builder.buildImageDataObject(e.track, bytes.data(), bytes.size()),
                      e.time);
        break;
    }
    default:
        break;
    }
    if (tag) {
        if (e.type >= kMp4Vp6 && e.type <= kMp4AvcEnd) videoSeen_ = true;
        seekTo(store, e.offset);
        int64_t at = 0;
        store.tell(&at);
        ok = at == e.offset && readInto(store, tag, e.size);
    }
    if (!ok) {
        delete tag;
        if (!atEnd && storeAtEnd(false)) endReached_ = true;
        store.unlock(0);
        return;
    }
    store.unlock(1);
    if (nextIndex_ + 1 == sampleIndex_.size()) endReached_ = true;
    lastTagTime_ = e.time;
    if (tag) queueTag(tag);
    idle_ = false;
}

void ProgressiveSource::resendMp4Configs(int32_t time) {
    if (configList_.empty()) {
        for (size_t i = configExamined_; i < sampleIndex_.size(); ++i)
            if (sampleIndex_[i].type == kMp4AvcHeader || sampleIndex_[i].type == kMp4AacHeader)
                configList_.insert(configList_.begin(), i);
        configExamined_ = sampleIndex_.size();
    }
    ByteStore& store = *store_;
    for (const uint8_t kind : {uint8_t(kMp4AvcHeader), uint8_t(kMp4AacHeader)}) {
        for (size_t i : configList_) {
            const SampleIndexEntry& e = sampleIndex_[i];
            if (e.type != kind || e.time > time) continue;
            const bool video = kind == kMp4AvcHeader;
            StreamMessage* tag = newTag(video ? 9 : 8, time, e.size + 5);
            const uint8_t bytes[5] = {uint8_t(video ? (e.syncKind() ? 0x17 : 0x27) : 0xAF), 0, 0, 0, 0};
            tag->appendPayload(bytes, video ? 5 : 2);
            tag->setPayloadLength(video ? 5 : 2);
            store.lock(0);
            seekTo(store, e.offset);
            const bool ok = readInto(store, tag, e.size);
            store.unlock(0);
            if (ok)
                queueTag(tag);
            else
                delete tag;
            break;
        }
    }
}

void ProgressiveSource::resendQvdConfigs(int32_t time) {
    if (configList_.empty()) {
        for (size_t i = configExamined_; i < tagIndex_.size(); ++i)
            if (tagIndex_[i].sequenceKind) configList_.insert(configList_.begin(), i);
        configExamined_ = tagIndex_.size();
    }
    ByteStore& store = *store_;
    for (const uint16_t kind : {uint16_t(6), uint16_t(9)}) {
        for (size_t i : configList_) {
            const TagIndexEntry& e = tagIndex_[i];
            if (e.sequenceKind != kind || e.time > time) continue;
            uint8_t h[11];
            store.lock(0);
            StreamMessage* tag = nullptr;
            if (store.readAt(e.offset, h, 11)) {
                tag = newTag(h[0], time, bytes::loadBe24(h + 1));
                if (!readInto(store, tag, bytes::loadBe24(h + 1))) {
                    delete tag;
                    tag = nullptr;
                }
            }
            store.unlock(0);
            if (tag) queueTag(tag);
            break;
        }
    }
}

void ProgressiveSource::queueEndOfSequence() {
    if (endOfSequencePending_ && contentVersion_ >= contentversion::kEndOfSequenceEvents) {
        static const uint8_t bytes[5] = {0x17, 0x02, 0, 0, 0};
        StreamMessage* tag = newTag(kRtmpVideo, endOfSequenceTime_, 5);
        tag->appendPayload(bytes, 5);
        tag->setPayloadLength(5);
        queueTag(tag);
    }
    endOfSequencePending_ = false;
}

void ProgressiveSource::seekToTarget() {
    endOfSequencePending_ = false;
    const int32_t target = seekTarget_;
    state_.unlock();
    struct Relock {
        PlatformCriticalSection& s;
        ~Relock() { s.lock(); }
    } relock{state_};
    clearTags();
    ByteStore& store = *store_;
    if (parseMode_ == 2) {
        if (sampleIndex_.empty()) return;
        if (sampleIndex_.back().time < target) {
            endReached_ = seekFailed_ = true;
            return;
        }
        size_t k = 0;
        for (size_t i = 0; i < sampleIndex_.size() && sampleIndex_[i].time <= target; ++i) k = i;
        while (k > 0 && sampleIndex_[k - 1].time == sampleIndex_[k].time) --k;
        if (videoSeen_) {
            while (k > 0 && sampleIndex_[k].syncKind() != 1) --k;
            while (k > 0 && sampleIndex_[k - 1].time == sampleIndex_[k].time) --k;
        }
        nextIndex_ = k;
        store.lock(1);
        seekTo(store, sampleIndex_[k].offset);
        store.unlock(1);
        seekDone_ = true;
        resendConfigs_ = true;
        {
            CriticalSectionGuard guard(state_);
            flags_ &= ~kSeekPending;
        }
        pendingTrackSamples_.clear();
        if (parser_->hasText || parser_->hasImages) {
            for (size_t t = 0; t < parser_->tracks.size(); ++t) {
                for (size_t i = k + 1; i-- > 0;) {
                    const SampleIndexEntry& s = sampleIndex_[i];
                    if (s.track == t && (s.type == kMp4Text || s.type == kMp4Image)) {
                        pendingTrackSamples_.push_back(i);
                        break;
                    }
                }
            }
        }
        return;
    }
    if (parseMode_ != 1) return;
    if (!tagIndex_.empty() && tagIndex_.back().time >= target) {
        size_t k = 0;
        for (size_t i = 0; i < tagIndex_.size() && tagIndex_[i].time <= target; ++i) k = i;
        const bool v8 = contentVersion_ >= contentversion::kStreamSoundAndDisplay;
        const auto backOverEqual = [&] {
            while (v8 && k > 0 && tagIndex_[k - 1].time == tagIndex_[k].time) --k;
        };
        backOverEqual();
        bool found = true;
        if (videoSeen_) {
            while (k < tagIndex_.size() && !tagIndex_[k].keyframe) ++k;
            found = k < tagIndex_.size();
            if (found) backOverEqual();
        }
        if (found) {
            nextIndex_ = k;
            store.lock(1);
            int64_t at = 0;
            const bool ok =
                store.seek(tagIndex_[k].offset, ByteStore::kFromStart, &at) && at == tagIndex_[k].offset;
            store.unlock(ok ? 1 : 0);
            {
                CriticalSectionGuard guard(state_);
                flags_ &= ~kSeekPending;
            }
            if (v8) seekDone_ = true;
            resendConfigs_ = true;
            return;
        }
    }
    // Beyond the part read: one tag forward a pass.
    store.lock(1);
    uint8_t h[11];
    uint32_t got = 0;
    int64_t before = 0;
    store.tell(&before);
    bool ok = store.read(h, 11, &got) && got == 11;
    uint8_t data[2] = {0, 0};
    const uint32_t length = ok ? bytes::loadBe24(h + 1) : 0;
    if (ok && length)
        ok = store.read(data, std::min<uint32_t>(length, 2), &got) && got == std::min<uint32_t>(length, 2);
    if (ok) {
        lastTagPosition_ = before;
        lastTagTime_ = int32_t(bytes::loadBe24(h + 4) | uint32_t(h[7]) << 24);
        if ((h[0] == 8 || h[0] == 40) && length > 1 && (data[0] >> 4) == 0xA && data[1] == 0)
            lastTagSequenceKind_ = 9;
        if (h[0] == 9 || h[0] == 41) {
            videoSeen_ = true;
            lastTagKeyframe_ = (data[0] >> 4) == 1;
            if (length > 1 && (data[0] & 0x0F) == 7 && data[1] == 0) lastTagSequenceKind_ = 6;
        }
        const int64_t next = before + 11 + int64_t(length) + 4;
        if (next > store.currentSize())
            ok = false;
        else
            seekTo(store, next);
        if (ok) {
            if (storeAtEnd(false)) endReached_ = true;
            store.unlock(1);
            idle_ = false;
            if (contentVersion_ == contentversion::kSeekDoneAtOnce) seekDone_ = true;
            return;
        }
        lastTagTime_ = -1;
    }
    // A short read: the target lies beyond the data read so far.
    if (storeAtEnd(false)) endReached_ = true;
    store.unlock(0);
    if (contentVersion_ >= contentversion::kStreamSoundAndDisplay) {
        uint32_t time = 0;
        if (videoSeen_) {
            for (size_t i = tagIndex_.size(); i-- > 0;)
                if (tagIndex_[i].keyframe) {
                    time = uint32_t(tagIndex_[i].time);
                    break;
                }
        } else if (!tagIndex_.empty()) {
            time = uint32_t(tagIndex_.back().time);
        }
        CriticalSectionGuard guard(state_);
        invalidSeekTime_ = time;
        seekFailed_ = true;
    }
}

// ---- The main thread

void ProgressiveSource::pumpToBuffer() {
    StreamBuffer& buffer = owner_->buffer();
    const uint32_t limit = std::max(buffer.bufferTime(), owner_->minProgressiveBufferMs());
    // Read before the buffer's lock: the decode lock comes first (the
    // feeder holds it while it takes the buffer's).
    const bool hasAudio = owner_->decoding().configuredAudioFormat() != NetStreamCore::kNoCodec;
    int passes = 0;
    bool pushed = false;
    for (; passes < kRingSize; ++passes) {
        CriticalSectionGuard guard(buffer.lock());
        const uint32_t length = buffer.lengthMs(false);
        const bool audioWanted = hasAudio && (buffer.laneSpanMs(0) < buffer.bufferTime() || !buffer.head(0));
        if (!audioWanted && !(length <= limit || length == 0xFFFFFFFFu || buffer.buffering)) break;
        StreamMessage* tag = takeTag();
        if (!tag) break;
        const uint8_t type = tag->type();
        if (isRtmpMedia(type)) {
            buffer.push(tag, false);
            pushed = true;
        } else {
            delete tag;
        }
    }
    if (passes == kRingSize || pushed) wake_.signal();
}

void ProgressiveSource::pumpPreload() {
    StreamBuffer& buffer = owner_->buffer();
    if (!buffer.bufferTime()) return;
    for (int passes = 0; passes < kRingSize; ++passes) {
        StreamMessage* tag = takeTag();
        if (!tag) {
            // A file that ends within its first instant has all of its
            // embedded data read.
            if (!preloadGapSent_ && (flags() & kEndReached)) {
                CriticalSectionGuard guard(buffer.lock());
                buffer.pushData(newTag(kRtmpData, 0, 0));
                preloadGapSent_ = true;
            }
            break;
        }
        const uint8_t type = tag->type();
        CriticalSectionGuard guard(buffer.lock());
        if (isRtmpData(type)) {
            buffer.pushData(tag);
            preloadGapSent_ = false;
        } else {
            if (tag->timestamp() != 0 && !preloadGapSent_) {
                buffer.pushData(newTag(kRtmpData, 0, 0));
                preloadGapSent_ = true;
            }
            delete tag;
        }
        wake_.signal();
    }
}

void ProgressiveSource::tick() {
    // Bytes held back from a sleeping reader go to it at every step.
    wakeHeldBack();
    // A chunk the store refused (memory or disk full): the stream closes.
    if (writeFailed_.exchange(false) && owner_) {
        owner_->close(false);
        return;
    }
    uint32_t noted = 0;
    bool handOver = false;
    {
        CriticalSectionGuard guard(state_);
        if (readIndex_ == writeIndex_ && flags_ == 0) return;
        if (flags_) {
            if (flags_ & kHandOver) {
                flags_ = kHandOver;
                handOver = true;
            }
            const uint32_t bits = kPlayStarted | kStreamNotFound | kSeekFailed | kSeekDone |
                                  kStructureInvalid | kNoSupportedTrack;
            noted = flags_ & bits;
            flags_ &= ~bits;
        }
    }
    const auto seekText = [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%g", invalidSeekTime_ / 1000.0);
        return std::string(text);
    };
    if (flags() & kSeekPending) {
        if ((noted & kPlayStarted) && !postStatus("NetStream.Play.Start", "status")) return;
        if ((noted & kStreamNotFound) && !postStatus("NetStream.Play.StreamNotFound", "error")) return;
        if ((noted & kSeekFailed) && !postStatus("NetStream.Seek.InvalidTime", "error", seekText().c_str()))
            return;
        if ((noted & kSeekDone) && !postStatus("NetStream.Seek.Notify", "status")) return;
        wake_.signal();
        return;
    }
    bool ended = false;
    StreamBuffer& buffer = owner_->buffer();
    if (buffer.bufferTime() != 0) {
        pumpToBuffer();
        bool check = false;
        if (flags()) {
            CriticalSectionGuard bufferGuard(buffer.lock());
            CriticalSectionGuard guard(state_);
            if (flags_ & kEndReached) {
                const uint32_t length = buffer.lengthMs(true);
                if (readIndex_ == writeIndex_) {
                    buffer.latchFlush();
                    if (length == 0) {
                        flags_ &= ~kEndReached;
                        ended = true;
                    }
                }
                if (!ended) check = true;
            }
        }
        if (check) buffer.checkFull(nullptr);
    }
    if (handOver) {
        // The platform's video path is not on this device; the stream stays
        // where it is.
        return;
    }
    if ((noted & kPlayStarted) && !postStatus("NetStream.Play.Start", "status")) return;
    if ((noted & kStreamNotFound) && !postStatus("NetStream.Play.StreamNotFound", "error")) return;
    if ((noted & kSeekFailed) && !postStatus("NetStream.Seek.InvalidTime", "error", seekText().c_str()))
        return;
    if ((noted & kSeekDone) && !postStatus("NetStream.Seek.Notify", "status")) return;
    if (ended) {
        if (contentVersion_ < contentversion::kNoFlushAtEnd &&
            !postStatus("NetStream.Buffer.Flush", "status"))
            return;
        if (!postStatus("NetStream.Play.Stop", "status")) return;
    }
    if ((noted & kStructureInvalid) && !postStatus("NetStream.Play.FileStructureInvalid", "status")) return;
    if ((noted & kNoSupportedTrack) && !postStatus("NetStream.Play.NoSupportedTrackFound", "status")) return;
}

} // namespace player

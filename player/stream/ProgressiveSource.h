// The source of a stream that plays a file rather than a server stream: a
// local file or a download. It keeps the file's bytes in a byte store,
// recognises the container (QVD, the MP4 family or a media playlist) and,
// on a reader thread of its own, turns the file into media tags: QVD tags
// as they stand, MP4 samples wrapped in synthesised audio and video tag
// headers, and the MP4 metadata, XMP, timed text and images as script-data
// tags. The stream's tick moves finished tags into its buffer and posts
// the play's status events. Seeks land inside the part of the file read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"

namespace player {

class ByteStore;
class CorePlayer;
class CTFileManager;
class Mp4Parser;
class NetStreamCore;
class SecurityContext;
class StreamMessage;
class XmpBoxScanner;

class ProgressiveSource {
public:
    // Event bits between the reader and the tick.
    enum : uint32_t {
        kOpenRequested = 0x1,
        kSeekPending = 0x4,
        kPlayStarted = 0x8,
        kEndReached = 0x10,
        kStreamNotFound = 0x20,
        kSeekFailed = 0x40,
        kSeekDone = 0x80,
        kStructureInvalid = 0x100,
        kNoSupportedTrack = 0x200,
        kHandOver = 0x400,
        // What ends a play before it started.
        kFailureBits = kStreamNotFound | kStructureInvalid | kNoSupportedTrack | kHandOver,
    };
    static constexpr int kRingSize = 256;
    static constexpr size_t kPendingLimit = size_t(64) << 20;
    static constexpr int64_t kReserveAhead = int64_t(16) << 20;
    static constexpr int64_t kWakeBatch = 524288;
    // How long a reader whose download has not begun waits before it looks
    // again, in ms, when no bytes wake it (tests make it long, to tell the
    // wake of the first bytes from the next look).
    static std::atomic<int> lookAgainMs;
    // A download's temporary file is written in aligned pieces of this size.
    static constexpr uint32_t kDownloadStage = 1048576;
    static constexpr int32_t kReaderPriority = 102;

    struct TagIndexEntry {
        int32_t time;
        int64_t offset;
        uint16_t keyframe;
        uint16_t sequenceKind;
    };
    // 24 bytes a sample.
    struct SampleIndexEntry {
        int64_t offset;
        int32_t time;
        uint32_t size;
        int32_t compositionOffset;
        uint8_t type;
        uint8_t track;
        uint8_t flags; // bits 2-3: the sync kind
        int syncKind() const { return (flags >> 2) & 3; }
    };

    ProgressiveSource(NetStreamCore* owner, CorePlayer* player, int32_t contentVersion);
    ProgressiveSource(const ProgressiveSource&) = delete;
    ProgressiveSource& operator=(const ProgressiveSource&) = delete;

    void retain() { refs_.fetch_add(1); }
    // The owner let the source go (a close or another play): a tick under
    // way posts nothing more.
    void orphan() { orphaned_ = true; }
    // Drops a reference; the last one destroys the source.
    void release();

    // A new play of the URL; a local one names a file (its path).
    bool open(const std::string& url, const std::string& localPath);
    // A chunk of the download (none: the download ended); total is the
    // size the file will have when positive. A reader that sleeps until its
    // next tag is whole is woken once kWakeBatch more bytes came, or by the
    // next tick or takeTag that finds no tag, whichever is first: a fast
    // download wakes it once a batch rather than with every chunk.
    void receiveData(const uint8_t* data, size_t length, int64_t total);
    // The URL the last open was given.
    std::string url();
    // The security context of the place the media comes from (main
    // thread): it decides whether script may read the samples it plays.
    SecurityContext* securityContext() const { return securityContext_; }
    void setSecurityContext(SecurityContext* context) { securityContext_ = context; }
    // What the media's policy lets script read of its samples (a
    // MixerChannel sample-access mode; by its context until a check asked
    // for answers).
    int sampleAccessMode() const { return sampleAccessMode_; }
    void setSampleAccessMode(int mode) { sampleAccessMode_ = mode; }
    void requestSeek(int32_t targetMs);
    void clearTags();
    // The main thread's step: tags into the stream's buffer, status posts.
    void tick();
    // The main thread's step while the stream preloads the file's embedded
    // data: the data tags into the buffer's data lane, the others dropped;
    // the first tag past time 0 is marked by an empty data tag (the end of
    // what is embedded at the start).
    void pumpPreload();
    // The oldest finished tag, or null (the tick's pump takes them so).
    StreamMessage* takeTag();
    // True while the reader sleeps with nothing left to do (no pending
    // chunk, nothing produced in its last pass); a reader that sleeps with
    // bytes held back from it (receiveData) is woken instead.
    bool readerIdle();
    // Wakes the reader and waits, at most limitMs, until it has done all it
    // can with what it has (it then sleeps for room in the ring, for more of
    // a download or for a request), or has ended: on a clock that only the
    // platform moves the reader would otherwise race the frames. False when
    // the limit passed first.
    bool settle(int32_t limitMs);

    int64_t received();
    int64_t expectedTotal();
    // The download is kept in a temporary file rather than in memory.
    bool usesTempFile();
    uint32_t flags();
    bool playlistSeen();
    // The room the MP4 sample index was given, in entries.
    size_t sampleIndexCapacity();
    // The owner's status post, holding a reference: false when the source
    // went away during it (the caller stops at once).
    bool postStatus(const char* code, const char* level, const char* details = nullptr);

private:
    ~ProgressiveSource();
    static int32_t readerEntry(void* self);
    void readerMain();
    bool flushPending();
    // The store a download's first chunk makes (store-pointer lock held, not
    // the state lock); tempFile tells whether it is a temporary file.
    std::unique_ptr<ByteStore> makeDownloadStore(bool* tempFile);
    // Appends a chunk under the store-pointer lock; the store's size after
    // it (and the reader's saved place), or -1 without a store.
    int64_t appendToStore(const uint8_t* data, size_t length, int64_t* saved = nullptr);
    // Wakes the reader for a store of `size` bytes (-1: none), or holds the
    // bytes back for a batch.
    void wakeFor(int64_t size);
    // Wakes a reader that sleeps with bytes held back from it; false when
    // none were.
    bool wakeHeldBack();
    // How far past its end a download's store should have room made (state
    // lock held; 0: none).
    int64_t roomToReserve() const;
    bool openStore();
    void detectFormat();
    void readNextTag();
    void readNextQvdTag();
    void readNextMp4Tag();
    void seekToTarget();
    void resendMp4Configs(int32_t time);
    void resendQvdConfigs(int32_t time);
    void queueEndOfSequence();
    void queueTag(StreamMessage* tag);
    void queueData(std::vector<uint8_t> body, int32_t time);
    bool storeAtEnd(bool whenUnknown);
    void pumpToBuffer();
    int freeSlots() const;

    NetStreamCore* owner_;
    CorePlayer* player_;
    int32_t contentVersion_;
    bool qmf3_;
    std::atomic<int> refs_{1};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> orphaned_{false};
    std::atomic<bool> readerWaiting_{false};
    // settle's requests, and the last one the reader was idle after (all
    // of them once it has ended); passEpoch_: the request its pass began
    // under (reader).
    std::atomic<uint64_t> workEpoch_{0};
    std::atomic<uint64_t> settledEpoch_{0};
    uint64_t passEpoch_ = 0;
    std::atomic<bool> writeFailed_{false};
    // The store size the reader's next QVD tag needs while it waits for the
    // download to bring it (set under the store's lock); 0 when any chunk
    // may let it go on. A chunk that leaves the store short of it does not
    // wake the reader.
    std::atomic<int64_t> wantedSize_{0};
    // A chunk brought the reader's next tag but did not wake it (a batch
    // was not complete yet): the next tick or empty takeTag does.
    std::atomic<bool> heldBack_{false};

    // Lock order: the store pointer's lock, then the store's own lock, then
    // the state lock (the stream buffer's lock may come before the state
    // lock). The pointer is set and cleared holding both of its locks.
    PlatformCriticalSection state_;
    // Held while the store is made or destroyed, and by a writer for the
    // length of its write (a reader ending after a hand-over never frees a
    // store a download chunk is still being written into).
    PlatformCriticalSection storePointer_;
    // The file manager of a download's temporary file when the source has
    // no player (declared before the store, which it outlives).
    std::unique_ptr<CTFileManager> downloadFiles_;
    std::unique_ptr<ByteStore> store_;
    // A download goes into a temporary file unless none can be made.
    bool preferTempFile_ = true;
    bool usesTempFile_ = false;
    // Chunks waiting for the reader to write them (those that came while
    // others waited); an end entry marks the end of the download.
    struct PendingChunk {
        std::vector<uint8_t> bytes;
        bool end = false;
    };
    std::deque<PendingChunk> pending_;
    size_t pendingBytes_ = 0;
    // The reader is writing a chunk it took off the queue.
    bool pendingWriting_ = false;
    std::array<StreamMessage*, kRingSize> ring_{};
    int writeIndex_ = 0, readIndex_ = 0;

    std::string url_;
    std::string localPath_;
    SecurityContext* securityContext_ = nullptr;
    int sampleAccessMode_ = 0;
    uint32_t flags_ = 0;
    int32_t seekTarget_ = 0;
    int64_t expectedTotal_ = -1;
    int64_t received_ = 0;
    uint32_t invalidSeekTime_ = 0;

    // Reader state.
    std::unique_ptr<CTFileManager> files_;
    bool idle_ = false;
    int parseMode_ = 0; // 1 QVD, 2 MP4
    bool readError_ = false;
    // The download's end was written to the store.
    std::atomic<bool> downloadEnded_{false};
    bool videoSeen_ = false;
    bool detectionDone_ = false;
    bool isMp4_ = false, isQvd_ = false, isPlaylist_ = false;
    std::vector<SampleIndexEntry> sampleIndex_;
    std::vector<TagIndexEntry> tagIndex_;
    std::vector<size_t> pendingTrackSamples_;
    std::vector<size_t> configList_;
    size_t configExamined_ = 0;
    bool resendConfigs_ = false;
    size_t nextIndex_ = 0;
    bool endOfSequencePending_ = false;
    bool sequenceEnded_ = false; // the last AVC picture tag read was its end of sequence
    int32_t endOfSequenceTime_ = 0;
    int lastVideoCodec_ = -1;
    std::unique_ptr<Mp4Parser> parser_;
    std::unique_ptr<XmpBoxScanner> xmp_;
    bool xmpPending_ = true, xmpResend_ = true;
    // The header of the QVD tag at nextHeaderAt_, read with the tag before
    // it (-1: none kept).
    int64_t nextHeaderAt_ = -1;
    uint8_t nextHeader_[11] = {};
    int32_t lastTagTime_ = -1;
    int64_t lastTagPosition_ = 0;
    bool lastTagKeyframe_ = false;
    uint16_t lastTagSequenceKind_ = 0;
    bool seekDone_ = false, endReached_ = false, seekFailed_ = false;
    bool preloadGapSent_ = false; // main thread

    WaitEvent wake_;
    TSafeThread reader_;
};

} // namespace player

// The reader behind an input media stream: a worker thread loads the data
// source once per open and makes its bytes readable 8,192 at a time, each
// step to script once the main thread handles its notice; each step is
// announced to the main thread by one completion message at a time
// (the statuses travel in the reader, not the message), which raises the
// stream's "progress", "complete", "close" and "ioError". The worker waits
// only when a progress notice has been pending for four of its passes.
//
// The reader holds its script object (through the client) exactly while
// work is in flight: from an open until the worker's last notice has been
// handled (also between two steps), or while a stop is requested;
// otherwise the object is free to go, and a stream whose object is gone
// stops itself. Holding and releasing happen on the main thread only (the
// worker's changes are always followed by a notice).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "player/foundation/NetworkASync.h"
#include "player/media/MediaDataSource.h"

namespace player {

// What a notice carries to the script side, in the order it is raised.
struct MediaStreamNotice {
    bool ioError = false; // "ioError", id 2032
    bool progress = false;
    bool complete = false;
    bool close = false;
    uint32_t loaded = 0;
    uint32_t total = 0;
};

// The stream's script side, on the main thread inside the player.
class MediaStreamClient {
public:
    virtual ~MediaStreamClient() = default;
    // Takes (true) or drops (false) the counted reference to the object.
    virtual void holdStream(bool hold) = 0;
    virtual void streamNotice(const MediaStreamNotice& notice) = 0;
    // The reader is deleted (the player that reaps it shut down first).
    virtual void streamReaderGone() {}
};

class MediaStreamReader : public NetworkASync {
public:
    static constexpr uint32_t kStep = 8192;
    static constexpr int kPassesBeforeWaiting = 4;
    static constexpr int32_t kStreamError = 2032;

    MediaStreamReader(ASyncManager& manager, ASyncPlayer* player, MediaStreamClient* client);
    // Ends the worker (it stops at its next pass) and deletes the source.
    ~MediaStreamReader() override;

    // The source to read (owned); the total is its size until it loads.
    void attachSource(std::unique_ptr<MediaDataSource> source);

    // Starts loading when closed; a stream that completed reads its data
    // again from the start.
    void open();
    // Asks the worker to stop; "close" follows once it has.
    void close();
    // The script object went: stops, cancels, forgets the client.
    void forgetClient();

    bool isLoaded();
    uint32_t bytesAvailable();
    // n bytes at the read position into destination; false (and nothing
    // read) when fewer are available.
    bool read(void* destination, uint32_t n);
    uint32_t total();
    bool closed();

    // The shared data-input settings (byte order 0 big-endian, 1 little).
    int byteOrder = 0;
    int objectEncoding = 3;

    // On the main thread, from the notice message.
    void handleNotice();

private:
    class Notice;

    void work();
    // Under the lock: whether a notice must go (none is outstanding); it is
    // then marked outstanding and sent, outside the lock, by sendNotice.
    bool noticeDue();
    void sendNotice();
    // Under the lock: what the counted reference should be.
    bool wantsHold() const;
    // Main thread, outside the lock.
    void updateHold(bool want);

    MediaStreamClient* client_;
    std::unique_ptr<MediaDataSource> source_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread worker_;

    bool stopRequested_ = false;
    bool loadingStarted_ = false;
    bool working_ = false; // a worker runs and has not posted its last notice
    bool noticeOutstanding_ = false;
    bool workerWaiting_ = false;
    bool progressStatus_ = false;
    bool closeStatus_ = false;
    bool completeStatus_ = false;
    bool errorStatus_ = false;
    uint32_t available_ = 0;
    // What the main thread has been told of: the most script may read, and
    // whether a notice has told it the source is loaded.
    uint32_t announced_ = 0;
    bool loadAnnounced_ = false;
    uint32_t position_ = 0;
    uint32_t total_ = 0;
    bool closed_ = true;
    bool held_ = false;
};

} // namespace player

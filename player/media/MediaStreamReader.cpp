#include "player/media/MediaStreamReader.h"

#include <algorithm>
#include <system_error>

#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

// Carries nothing: the statuses are in the reader.
class MediaStreamReader::Notice : public NetworkASyncMessageImpl {
public:
    void deliver(NetworkASync* target) override { static_cast<MediaStreamReader*>(target)->handleNotice(); }
};

MediaStreamReader::MediaStreamReader(ASyncManager& manager, ASyncPlayer* player, MediaStreamClient* client)
    : NetworkASync(manager, player), client_(client) {}

MediaStreamReader::~MediaStreamReader() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (client_) client_->streamReaderGone();
}

void MediaStreamReader::attachSource(std::unique_ptr<MediaDataSource> source) {
    std::lock_guard<std::mutex> hold(lock_);
    source_ = std::move(source);
    total_ = source_ ? source_->availableSize() : 0;
}

bool MediaStreamReader::wantsHold() const {
    return client_ && !isCancelled() && (noticeOutstanding_ || stopRequested_ || loadingStarted_ || working_);
}

void MediaStreamReader::updateHold(bool want) {
    if (want == held_ || !client_) return;
    held_ = want;
    client_->holdStream(want);
}

bool MediaStreamReader::noticeDue() {
    if (noticeOutstanding_) return false;
    noticeOutstanding_ = true;
    return true;
}

void MediaStreamReader::sendNotice() {
    postCompletion(new Notice);
}

void MediaStreamReader::open() {
    bool want = false;
    bool send = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (!closed_) return;
        stopRequested_ = false;
        if (!loadingStarted_) {
            // A worker still ending after a close stops before a new one
            // reads from the start; its "close" is not for this open.
            if (worker_.joinable()) {
                stopRequested_ = true;
                wake_.notify_all();
                hold.unlock();
                worker_.join();
                hold.lock();
                stopRequested_ = false;
                closeStatus_ = false;
            }
            available_ = 0;
            announced_ = 0;
            position_ = 0;
            loadingStarted_ = true;
            working_ = true;
            setDone(false);
            try {
                worker_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                setDone(true);
                loadingStarted_ = false;
                working_ = false;
                errorStatus_ = true;
                send = noticeDue();
            }
        }
        closed_ = false;
        want = wantsHold();
    }
    if (send) sendNotice();
    updateHold(want);
}

void MediaStreamReader::close() {
    bool want = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) return;
        // Only a worker can see the request (and answer it with "close").
        if (!isDone()) {
            stopRequested_ = true;
            wake_.notify_all();
        }
        closed_ = true;
        want = wantsHold();
    }
    updateHold(want);
}

void MediaStreamReader::forgetClient() {
    close();
    {
        std::lock_guard<std::mutex> hold(lock_);
        client_ = nullptr;
        held_ = false;
    }
    cancel();
}

bool MediaStreamReader::isLoaded() {
    std::lock_guard<std::mutex> hold(lock_);
    return loadAnnounced_ && source_ && source_->isLoaded();
}

uint32_t MediaStreamReader::bytesAvailable() {
    std::lock_guard<std::mutex> hold(lock_);
    return announced_ - position_;
}

bool MediaStreamReader::read(void* destination, uint32_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    if (announced_ - position_ < n || !source_) return false;
    if (n && !source_->read(destination, position_, n)) return false;
    position_ += n;
    return true;
}

uint32_t MediaStreamReader::total() {
    std::lock_guard<std::mutex> hold(lock_);
    return total_;
}

bool MediaStreamReader::closed() {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
}

void MediaStreamReader::work() {
    MediaDataSource* source = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        source = source_.get();
    }
    const bool loaded = source && source->load();
    // The notices are sent outside the reader's lock (the player's queue
    // and the registry have locks of their own).
    bool send = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (!loaded) {
            loadingStarted_ = false;
            errorStatus_ = true;
            send = noticeDue();
        } else {
            total_ = source->availableSize();
            loadingStarted_ = false;
            int pending = 0;
            for (;;) {
                if (stopRequested_) {
                    stopRequested_ = false;
                    closeStatus_ = true;
                    send = noticeDue();
                    break;
                }
                if (progressStatus_) {
                    // The main thread has not taken the last step yet.
                    if (++pending >= kPassesBeforeWaiting) {
                        workerWaiting_ = true;
                        wake_.wait(hold);
                        workerWaiting_ = false;
                    } else {
                        hold.unlock();
                        std::this_thread::yield();
                        hold.lock();
                    }
                    continue;
                }
                // Empty data completes without a step of progress.
                if (total_ == 0) {
                    completeStatus_ = true;
                    send = noticeDue();
                    break;
                }
                progressStatus_ = true;
                available_ = uint32_t(std::min<uint64_t>(uint64_t(available_) + kStep, total_));
                if (available_ == total_) {
                    completeStatus_ = true;
                    send = noticeDue();
                    break;
                }
                if (noticeDue()) {
                    hold.unlock();
                    sendNotice();
                    hold.lock();
                }
                pending = 0;
            }
        }
        // The last notice is on its way: once it is handled the object is
        // free to go.
        working_ = false;
    }
    if (send) sendNotice();
    // The last touch of the reader: once done (and cancelled) it may go.
    setDone(true);
}

void MediaStreamReader::handleNotice() {
    if (!client_) {
        close();
        return;
    }
    MediaStreamNotice notice;
    {
        std::lock_guard<std::mutex> hold(lock_);
        noticeOutstanding_ = false;
        if (errorStatus_) {
            errorStatus_ = completeStatus_ = progressStatus_ = false;
            notice.ioError = true;
        } else {
            // The step's status stays until its listeners have run, so the
            // worker does not move on while they read what it made readable.
            if (progressStatus_) notice.progress = available_ != position_ || completeStatus_;
            if (completeStatus_) {
                completeStatus_ = false;
                closed_ = true;
                notice.complete = true;
            }
            if (closeStatus_) {
                closeStatus_ = false;
                closed_ = true;
                notice.close = true;
            }
        }
        notice.loaded = available_;
        notice.total = total_;
        // What the worker made readable becomes the script's with the
        // notice that tells of it, never between two of its statements.
        announced_ = available_;
        if (!notice.ioError) loadAnnounced_ = true;
    }
    // The object stays held through its events; the listeners may open or
    // close the stream again.
    client_->streamNotice(notice);
    {
        std::lock_guard<std::mutex> hold(lock_);
        progressStatus_ = false;
        if (workerWaiting_) wake_.notify_all();
    }
    // An error ends the reader: it stops (there is no worker left to ask).
    if (notice.ioError) close();
    bool want = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        want = wantsHold();
    }
    updateHold(want);
}

} // namespace player

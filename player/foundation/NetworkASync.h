// The base of everything whose work finishes away from the main thread. Each
// object registers in the process's ASyncManager under a fresh id at
// construction; background threads report through postCompletion, and the
// main thread delivers a report only while its sender is registered and not
// cancelled. An owner never deletes its object: it cancels it, and the
// manager's reaper deletes it once its background work is done.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/HiddenPointer.h"

namespace player {

class ASyncManager;
class ASyncPlayer;
class ASyncSocketStream;
class ASyncStream;
class NetworkASyncMessageImpl;
class ScriptPlayer;

class NetworkASync {
public:
    // Registers the object with manager; player may be null.
    NetworkASync(ASyncManager& manager, ASyncPlayer* player);
    // Does not unlink: the manager unlinks before it deletes.
    virtual ~NetworkASync() = default;
    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    // Done and cancelled: the reaper may delete the object.
    virtual bool isDisposable() const { return isDone() && isCancelled(); }
    virtual void onCancel() {}
    // The network stream that embeds the object, if any.
    virtual ASyncStream* stream() { return nullptr; }
    // The player socket that embeds the object, if any.
    virtual ASyncSocketStream* socketStream() { return nullptr; }
    // The player is closing: stop background work (the job worker shuts
    // down, streams and sockets stop their threads).
    virtual void onPlayerClosing() {}
    // Called while the closing player waits for the object's work to end.
    virtual void waitForClose(uint32_t remainingMs, uint32_t totalMs) {
        (void)remainingMs;
        (void)totalMs;
    }

    // Sets cancelled (never cleared), then onCancel.
    void cancel();

    // From any thread. Takes message over: released at once when the
    // sender is cancelled or there is no player to post to (neither the
    // given one nor the sender's); otherwise stamped and queued.
    void postCompletion(NetworkASyncMessageImpl* message, ASyncPlayer* to = nullptr);

    int32_t id() const { return id_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // A subclass clears done when it starts its thread and sets it when the
    // thread's body has returned.
    void setDone(bool done) { done_.store(done, std::memory_order_release); }

    ASyncPlayer* player() const { return player_.load(std::memory_order_acquire); }
    bool hasPlayer() const { return hasPlayer_; }
    ASyncManager& manager() const { return *manager_; }
    ScriptPlayer* contentFile() const { return contentFile_.get(); }
    void setContentFile(ScriptPlayer* file) { contentFile_.set(file); }

private:
    friend class ASyncManager;

    std::atomic<bool> done_{true};
    std::atomic<bool> cancelled_{false};
    int32_t id_ = 0;
    NetworkASync* next_ = nullptr; // the manager's list, under its lock
    std::atomic<ASyncPlayer*> player_;
    bool hasPlayer_;
    HiddenPointer<ScriptPlayer> contentFile_;
    ASyncManager* manager_;
};

} // namespace player

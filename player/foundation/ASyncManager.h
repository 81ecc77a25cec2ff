// The process's registry of asynchronous objects: ids, lookups by id that
// fail once an object is cancelled, the reaper that deletes finished
// objects, and the cancellation of every object of a closing player or an
// unloaded content file. Objects are pushed at the head under the lock from
// any thread and unlinked only by the reaper on the main thread, so the main
// thread may walk the list without the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class ASyncPlayer;
class NetworkASync;
class ScriptPlayer;

class ASyncManager {
public:
    ASyncManager() = default;
    // Deletes the objects still registered (the globals cancel all first).
    ~ASyncManager();
    ASyncManager(const ASyncManager&) = delete;
    ASyncManager& operator=(const ASyncManager&) = delete;

    // The registered, uncancelled object with that id; null otherwise.
    NetworkASync* findById(int32_t id);
    // The object with that id only while it is cancelled.
    NetworkASync* findCancelledById(int32_t id);

    // Deletes every disposable object that has no player or belongs to
    // `player` (all of them when player is null). Kept objects of a player
    // that is closing or has hit a content error get their stream stopped.
    void reap(ASyncPlayer* player);
    // A player shuts down: its in-flight work is stopped and waited for (at
    // most 60 s on the player clock), its objects are cancelled, the
    // messages of other senders in its queue are kept, and it is reaped.
    void cancelForPlayer(ASyncPlayer* player);
    // A content file is unloaded: the consumers of its streams are aborted;
    // mode 1 also closes the sockets that work for it.
    void cancelForMovie(ScriptPlayer* file, int32_t mode);
    // Aborts the unfinished consumers of a player's streams (every player's
    // with null), but those of kept.
    void stopStreams(ASyncPlayer* player, const NetworkASync* kept = nullptr);
    // Cancels every object (the globals shut down).
    void cancelAll();

    // The objects of one player (all with null) in list order, under the
    // manager's lock for the iterator's whole life.
    class Iterator {
    public:
        Iterator(ASyncManager& manager, ASyncPlayer* player);
        NetworkASync* next();

    private:
        CriticalSectionGuard hold_;
        ASyncPlayer* player_;
        NetworkASync* at_;
    };

    // The wait for a closing player's work ends at this limit.
    static constexpr uint32_t kCloseWaitMs = 60000;
    static constexpr uint32_t kCloseWaitPollMs = 20;

private:
    friend class NetworkASync;

    void add(NetworkASync* object);
    // Cancels an object of a closing player and aborts its stream's consumer.
    static void cancelClosing(NetworkASync* object);

    // Newest first. Pushed under the lock from any thread; unlinked only by
    // the reaper on the main thread, which may also walk it without the lock.
    std::atomic<NetworkASync*> head_{nullptr};
    int32_t nextId_ = 0;
    PlatformCriticalSection lock_;
};

} // namespace player

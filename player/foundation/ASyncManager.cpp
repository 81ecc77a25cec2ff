#include "player/foundation/ASyncManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/ASyncStream.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/WaitClock.h"

namespace player {

ASyncManager::~ASyncManager() {
    // Objects whose work still runs are left alone: their threads may
    // still use them.
    CriticalSectionGuard hold(lock_);
    NetworkASync* previous = nullptr;
    for (NetworkASync* object = head_.load(); object;) {
        NetworkASync* next = object->next_;
        if (object->isDone()) {
            if (previous)
                previous->next_ = next;
            else
                head_.store(next);
            delete object;
        } else {
            previous = object;
        }
        object = next;
    }
}

void ASyncManager::add(NetworkASync* object) {
    CriticalSectionGuard hold(lock_);
    // Ids run 1, 2, 3 ... and skip 0 and the negatives after a wrap.
    nextId_ = nextId_ == INT32_MAX ? 1 : nextId_ + 1;
    object->id_ = nextId_;
    object->next_ = head_.load(std::memory_order_relaxed);
    head_.store(object, std::memory_order_release);
}

NetworkASync* ASyncManager::findById(int32_t id) {
    CriticalSectionGuard hold(lock_);
    for (NetworkASync* object = head_.load(); object; object = object->next_)
        if (object->id_ == id) return object->isCancelled() ? nullptr : object;
    return nullptr;
}

NetworkASync* ASyncManager::findCancelledById(int32_t id) {
    CriticalSectionGuard hold(lock_);
    for (NetworkASync* object = head_.load(); object; object = object->next_)
        if (object->id_ == id) return object->isCancelled() ? object : nullptr;
    return nullptr;
}

void ASyncManager::reap(ASyncPlayer* player) {
    CriticalSectionGuard hold(lock_);
    NetworkASync* previous = nullptr;
    for (NetworkASync* object = head_.load(); object;) {
        NetworkASync* next = object->next_;
        ASyncPlayer* owner = object->player();
        if (object->isDisposable() && (!object->hasPlayer() || !owner || !player || owner == player)) {
            if (previous)
                previous->next_ = next;
            else
                head_.store(next, std::memory_order_release);
            delete object;
        } else {
            if (object->hasPlayer() && owner && (owner->isClosing() || owner->hasContentError()))
                if (ASyncStream* stream = object->stream()) stream->stop(0);
            previous = object;
        }
        object = next;
    }
}

void ASyncManager::cancelClosing(NetworkASync* object) {
    if (ASyncStream* stream = object->stream())
        if (ASyncStreamConsumer* consumer = stream->consumer()) consumer->abort();
    object->cancelled_.store(true, std::memory_order_release);
    object->onCancel();
}

void ASyncManager::cancelForPlayer(ASyncPlayer* player) {
    // A walk in progress elsewhere ends first; the walks below need no lock,
    // as nothing but this thread unlinks.
    { CriticalSectionGuard hold(lock_); }
    bool inFlight = false;
    for (NetworkASync* object = head_.load(std::memory_order_acquire); object; object = object->next_) {
        if (object->player() != player || object->isDone()) continue;
        object->onPlayerClosing();
        inFlight = true;
    }
    player->dropForeignMessages();
    if (!inFlight) {
        for (NetworkASync* object = head_.load(std::memory_order_acquire); object; object = object->next_)
            if (object->player() == player && !object->isCancelled()) cancelClosing(object);
    } else {
        // The objects are detached from the player on the first walk, so
        // the wait is kept on the work of those objects, not on what the
        // player still owns; work that finishes later posts to nobody.
        // The wait ends a minute in, by the player's clock or by the time
        // spent polling, whichever says more: a player on a clock that does
        // not move while it shuts down (a virtual one) still gives up.
        std::vector<NetworkASync*> detached;
        const uint64_t start = player->clockMs();
        uint64_t polled = 0;
        for (;;) {
            for (NetworkASync* object = head_.load(std::memory_order_acquire); object;
                 object = object->next_) {
                if (object->player() != player) continue;
                if (!object->isCancelled()) cancelClosing(object);
                object->player_.store(nullptr, std::memory_order_release);
                detached.push_back(object);
            }
            const uint64_t now = player->clockMs();
            const uint64_t elapsed = std::max(now > start ? now - start : 0, polled);
            const uint32_t remaining = elapsed < kCloseWaitMs ? uint32_t(kCloseWaitMs - elapsed) : 0;
            bool working = false;
            for (NetworkASync* object : detached) {
                if (object->isDone()) continue;
                object->waitForClose(remaining, kCloseWaitMs);
                working = true;
            }
            if (!working || remaining == 0) break;
            waitClock().sleepMs(kCloseWaitPollMs);
            polled += kCloseWaitPollMs;
        }
        // What the work posted before it saw the cancel goes too.
        player->dropForeignMessages();
    }
    reap(player);
}

void ASyncManager::cancelForMovie(ScriptPlayer* file, int32_t mode) {
    std::vector<std::pair<ASyncStream*, ASyncSocketStream*>> selected;
    {
        CriticalSectionGuard hold(lock_);
        for (NetworkASync* object = head_.load(); object; object = object->next_) {
            ASyncStream* stream = object->stream();
            ASyncStreamConsumer* consumer = stream ? stream->consumer() : nullptr;
            if ((consumer && consumer->contentFile() == file) || (mode == 1 && object->contentFile() == file))
                selected.emplace_back(stream, object->socketStream());
        }
    }
    for (auto [stream, socket] : selected) {
        if (stream) {
            if (ASyncStreamConsumer* consumer = stream->consumer()) consumer->abort();
        } else if (mode == 1 && socket) {
            socket->setState(0);
        }
    }
}

void ASyncManager::stopStreams(ASyncPlayer* player, const NetworkASync* kept) {
    Iterator objects(*this, player);
    while (NetworkASync* object = objects.next()) {
        if (object == kept) continue;
        ASyncStream* stream = object->stream();
        ASyncStreamConsumer* consumer = stream ? stream->consumer() : nullptr;
        if (consumer && !consumer->isFinished()) consumer->abort();
    }
}

void ASyncManager::cancelAll() {
    CriticalSectionGuard hold(lock_);
    for (NetworkASync* object = head_.load(); object; object = object->next_) {
        object->cancelled_.store(true, std::memory_order_release);
        object->onCancel();
    }
}

ASyncManager::Iterator::Iterator(ASyncManager& manager, ASyncPlayer* player)
    : hold_(manager.lock_), player_(player), at_(manager.head_.load()) {}

NetworkASync* ASyncManager::Iterator::next() {
    while (NetworkASync* object = at_) {
        at_ = object->next_;
        if (!player_ || object->player() == player_) return object;
    }
    return nullptr;
}

} // namespace player

// The player-entry protocol. Every call from the platform into a player runs
// inside enterPlayer: a close check, the heap's enter lock, a heap frame
// whose out-of-memory abort ends only the call, the collector and the VM
// core entered, and the platform's entry guard. Once the heap has aborted
// the next entry closes the player instead: the player is marked closed and
// the platform player told (destroy), which deletes it when the call that
// closed it has returned.
//
// Code that only enters a player needs this header, not the player's.
#pragma once

#include <utility>

#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/PlayerQvmCoreAutoEnter.h"
#include "player/foundation/HeapEntry.h"

namespace HXgc {
class GC;
}

namespace qvmplus {
class QvmCore;
}

namespace player {

class CorePlayer;

// Runs work as a platform call into player; false when the call closed the
// player instead, the heap refused entry or an out-of-memory abort ended it.
template <class Work>
bool enterPlayer(CorePlayer& player, Work&& work);

// The steps of the protocol that read the player (PlayerEntry.cpp).
class PlayerEntry {
    // Steps 2 to 7 of the protocol, without the close check: the player's
    // constructor (a half-made player cannot be closed) and the platform's
    // shutdown enter this way (CorePlayer::enterHeap).
    template <class Work>
    static bool enterHeap(CorePlayer& player, Work&& work);

    // Closes the player when a close is pending; whether it did.
    static bool closeIfPending(CorePlayer& player);
    static HXgc::GC* collector(CorePlayer& player);
    static qvmplus::QvmCore* vmCore(CorePlayer& player);

    // The platform's entry guard, placed after the collector and VM-core
    // scopes and left before them; it counts the entry.
    class Guard {
    public:
        explicit Guard(CorePlayer& player);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CorePlayer& player_;
    };

    friend class CorePlayer;
    template <class Work>
    friend bool enterPlayer(CorePlayer& player, Work&& work);
};

template <class Work>
bool PlayerEntry::enterHeap(CorePlayer& player, Work&& work) {
    // An out-of-memory abort comes back to the frame with the scopes below
    // undone; only the frame is left to leave.
    bool completed = false;
    runInHeapFrame(
        [&] {
            HXgc::GCAutoEnter collectorScope(collector(player));
            PlayerQvmCoreAutoEnter coreScope(vmCore(player));
            Guard guard(player);
            work();
        },
        &completed);
    return completed;
}

template <class Work>
bool enterPlayer(CorePlayer& player, Work&& work) {
    if (PlayerEntry::closeIfPending(player)) return false;
    return PlayerEntry::enterHeap(player, std::forward<Work>(work));
}

} // namespace player

// What asynchronous work reaches of a player: its message queue with the
// lock that guards it, posting from any thread, the budgeted pump on the
// main thread, its job worker, and the player states the registry asks
// about. The player object derives from it and fills in the entry protocol
// and its close and error states.
#pragma once

#include <cstdint>
#include <thread>

#include "player/foundation/MessageQueue.h"
#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class ASyncManager;
class BackgroundWorkManager;
class NetworkASync;

class ASyncPlayer {
public:
    explicit ASyncPlayer(ASyncManager& manager) : manager_(&manager) {}
    // Releases the messages still queued, undelivered.
    virtual ~ASyncPlayer();
    ASyncPlayer(const ASyncPlayer&) = delete;
    ASyncPlayer& operator=(const ASyncPlayer&) = delete;

    // From any thread: appends a message stamped by sender (null: a sender
    // that is gone). On the queue's change from empty to non-empty, asks the
    // shell for a pump when the sender was not cancelled. Takes no lock but
    // the queue's, so a sender may post while it holds its own: the
    // manager's lock is taken around calls into the objects, and taking it
    // here would order the two locks both ways.
    void postMessage(NetworkASyncMessageImpl* message, const NetworkASync* sender);
    // On the main thread: delivers queued messages of live senders until
    // the queue is empty or more than budgetMs of the player clock went by.
    // Returns at once when processing runs further up the stack.
    void pumpMessages(uint32_t budgetMs);
    // On a virtual clock, whose frames wait for the network, the messages
    // a frame finds are delivered by sender (the one made first first), not
    // in the order the threads happened to post them, so that every run
    // delivers them alike. What other threads post meanwhile waits for the
    // clock's next move (VirtualClockHold's clock point): a load that ends
    // while a frame runs is seen by the next, whichever pump of the frame
    // came first. The thread that calls this is the player's own; what it
    // posts itself is queued at once.
    void setDeliveryBySender(bool on);
    // Queues what other threads posted since the last clock point (called
    // at each clock point while delivery by sender is on).
    void admitArrived();
    // Keeps only the messages of live senders of other players that are not
    // disposable; releases the rest.
    void dropForeignMessages();

    virtual bool isClosing() const { return false; }
    virtual bool hasContentError() const { return false; }
    // A close requested while a message was being processed; the pump
    // carries it out instead of delivering further.
    virtual bool isClosePending() const { return false; }
    virtual void carryOutPendingClose() {}
    // Delivers message to sender inside the player-entry protocol; the
    // base does the heap's part (refused while the heap blocks entry, an
    // abort ends the delivery).
    virtual void enterAndDeliver(NetworkASyncMessageImpl* message, NetworkASync* sender);
    // The player clock in milliseconds, unwrapped.
    virtual uint64_t clockMs() const;
    // The clock only moves when the platform moves it (a headless run on
    // virtual time): work that other threads do for a frame is waited for
    // instead of racing the clock.
    virtual bool clockIsVirtual() const { return false; }

    ASyncManager& asyncManager() const { return *manager_; }
    // The job worker, created on first use; main thread only.
    BackgroundWorkManager* worker() const { return worker_; }
    void setWorker(BackgroundWorkManager* worker) { worker_ = worker; }

    // For tests and diagnostics.
    bool hasQueuedMessages() const;

private:
    ASyncManager* manager_;
    BackgroundWorkManager* worker_ = nullptr;
    mutable PlatformCriticalSection messageLock_;
    MessageQueue queue_;
    // Posted by other threads since the last clock point, with delivery by
    // sender on; guarded by the message lock.
    MessageQueue arrived_;
    bool deliveryBySender_ = false;
    std::thread::id owner_;
    int32_t clockPoint_ = 0;
};

} // namespace player

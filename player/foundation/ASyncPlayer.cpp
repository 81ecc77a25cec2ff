#include "player/foundation/ASyncPlayer.h"

#include "host/foundation/VirtualClockHold.h"

#include "player/foundation/ASyncManager.h"
#include "player/foundation/HeapEntry.h"
#include "player/foundation/MessagePumpRequest.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/PlayerClock.h"

namespace player {

namespace {

// The chain of second after that of first; both are left empty.
NetworkASyncMessageImpl* takeBoth(MessageQueue& first, MessageQueue& second) {
    NetworkASyncMessageImpl* tail = first.tail;
    NetworkASyncMessageImpl* chain = first.takeAll();
    NetworkASyncMessageImpl* rest = second.takeAll();
    if (!chain) return rest;
    tail->next = rest;
    return chain;
}

} // namespace

ASyncPlayer::~ASyncPlayer() {
    if (clockPoint_) hostfoundation::VirtualClockHold::removeClockPoint(clockPoint_);
    NetworkASyncMessageImpl* chain;
    {
        CriticalSectionGuard hold(messageLock_);
        chain = takeBoth(queue_, arrived_);
    }
    while (chain) {
        NetworkASyncMessageImpl* next = chain->next;
        chain->release();
        chain = next;
    }
}

void ASyncPlayer::setDeliveryBySender(bool on) {
    {
        CriticalSectionGuard hold(messageLock_);
        if (deliveryBySender_ == on) return;
        deliveryBySender_ = on;
        owner_ = std::this_thread::get_id();
    }
    if (on) {
        clockPoint_ = hostfoundation::VirtualClockHold::addClockPoint([this] { admitArrived(); });
    } else {
        hostfoundation::VirtualClockHold::removeClockPoint(clockPoint_);
        clockPoint_ = 0;
        admitArrived();
    }
}

void ASyncPlayer::admitArrived() {
    bool wasEmpty;
    {
        CriticalSectionGuard hold(messageLock_);
        if (arrived_.isEmpty()) return;
        wasEmpty = queue_.isEmpty();
        NetworkASyncMessageImpl* chain = arrived_.takeAll();
        while (chain) {
            NetworkASyncMessageImpl* next = chain->next;
            queue_.append(chain);
            chain = next;
        }
    }
    if (wasEmpty) requestMessagePump(this);
}

uint64_t ASyncPlayer::clockMs() const {
    return timerMsUnwrapped();
}

bool ASyncPlayer::hasQueuedMessages() const {
    CriticalSectionGuard hold(messageLock_);
    return !queue_.isEmpty() || !arrived_.isEmpty();
}

void ASyncPlayer::postMessage(NetworkASyncMessageImpl* message, const NetworkASync* sender) {
    // Read before the append: once queued, the main thread may deliver the
    // message and then reap its sender. A cancel that comes between costs
    // a pump that finds nothing to deliver.
    const bool live = sender && !sender->isCancelled();
    bool wasEmpty;
    {
        CriticalSectionGuard hold(messageLock_);
        // Another thread's message is queued, and a pump asked for, at the
        // next clock point; so is the player's own thread's behind a message
        // of its sender that waits there, which keeps each sender's order.
        if (deliveryBySender_ &&
            (std::this_thread::get_id() != owner_ || arrived_.holdsSender(message->senderId))) {
            arrived_.append(message);
            return;
        }
        wasEmpty = queue_.append(message);
    }
    if (wasEmpty && live) requestMessagePump(this);
}

void ASyncPlayer::enterAndDeliver(NetworkASyncMessageImpl* message, NetworkASync* sender) {
    runInHeapFrame([&] { message->deliver(sender); });
}

void ASyncPlayer::pumpMessages(uint32_t budgetMs) {
    const uint64_t start = clockMs();
    uint64_t elapsed = 0;
    for (bool first = true;; first = false) {
        NetworkASyncMessageImpl* message = nullptr;
        bool outOfBudget = false;
        {
            CriticalSectionGuard hold(messageLock_);
            if (first && queue_.pumping) return;
            if (queue_.isEmpty()) {
                queue_.pumping = false;
                return;
            }
            outOfBudget = elapsed > budgetMs;
            queue_.pumping = !outOfBudget;
            if (!outOfBudget) message = deliveryBySender_ ? queue_.popLowestSender() : queue_.popHead();
        }
        if (outOfBudget) {
            // Out of budget with messages left: ask for another pump while
            // the player still has asynchronous objects.
            bool hasObjects;
            {
                ASyncManager::Iterator objects(*manager_, this);
                hasObjects = objects.next() != nullptr;
            }
            if (hasObjects) requestMessagePump(this);
            return;
        }
        if (NetworkASync* sender = manager_->findById(message->senderId)) {
            if (isClosePending()) {
                message->release();
                {
                    CriticalSectionGuard hold(messageLock_);
                    queue_.pumping = false;
                }
                carryOutPendingClose(); // may delete the player
                return;
            }
            enterAndDeliver(message, sender);
        }
        message->release();
        elapsed = clockMs() - start;
    }
}

void ASyncPlayer::dropForeignMessages() {
    NetworkASyncMessageImpl* chain;
    {
        CriticalSectionGuard hold(messageLock_);
        queue_.pumping = true;
        chain = takeBoth(queue_, arrived_);
    }
    MessageQueue kept;
    while (chain) {
        NetworkASyncMessageImpl* next = chain->next;
        NetworkASync* sender = manager_->findById(chain->senderId);
        if (sender && sender->player() != this && !sender->isDisposable())
            kept.append(chain);
        else
            chain->release();
        chain = next;
    }
    CriticalSectionGuard hold(messageLock_);
    // Ahead of what was posted meanwhile, which is newer.
    if (kept.head) {
        kept.tail->next = queue_.head;
        queue_.head = kept.head;
        if (!queue_.tail) queue_.tail = kept.tail;
    }
    queue_.pumping = false;
}

} // namespace player

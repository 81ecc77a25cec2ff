// A player's queue of completion messages, guarded by the player's message
// lock (ASyncPlayer holds both).
#pragma once

#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

class MessageQueue {
public:
    // True when the queue was empty before.
    bool append(NetworkASyncMessageImpl* message) {
        message->next = nullptr;
        bool wasEmpty = head == nullptr;
        if (wasEmpty)
            head = message;
        else
            tail->next = message;
        tail = message;
        return wasEmpty;
    }
    NetworkASyncMessageImpl* popHead() {
        NetworkASyncMessageImpl* message = head;
        if (!message) return nullptr;
        head = message->next;
        if (!head) tail = nullptr;
        message->next = nullptr;
        return message;
    }
    // The first message of the lowest sender id: senders made earlier go
    // first, each sender's messages in their order.
    NetworkASyncMessageImpl* popLowestSender() {
        NetworkASyncMessageImpl* chosen = head;
        NetworkASyncMessageImpl* before = nullptr;
        for (NetworkASyncMessageImpl *m = head, *previous = nullptr; m; previous = m, m = m->next)
            if (m->senderId < chosen->senderId) {
                chosen = m;
                before = previous;
            }
        if (!chosen) return nullptr;
        if (before)
            before->next = chosen->next;
        else
            head = chosen->next;
        if (tail == chosen) tail = before;
        chosen->next = nullptr;
        return chosen;
    }
    // Detaches the whole chain.
    NetworkASyncMessageImpl* takeAll() {
        NetworkASyncMessageImpl* chain = head;
        head = tail = nullptr;
        return chain;
    }
    bool isEmpty() const { return head == nullptr; }
    bool holdsSender(int32_t senderId) const {
        for (const NetworkASyncMessageImpl* m = head; m; m = m->next)
            if (m->senderId == senderId) return true;
        return false;
    }

    NetworkASyncMessageImpl* head = nullptr;
    NetworkASyncMessageImpl* tail = nullptr;
    // Processing runs further up the main thread's stack.
    bool pumping = false;
};

} // namespace player

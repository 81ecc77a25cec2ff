// A singly linked list of messages, oldest first, through the messages'
// `next` field, with its count and payload bytes; and the append that keeps
// a list within its owner's limit by dropping from the head.
#pragma once

#include <cstdint>

namespace player {

class StreamMessage;

struct MessageList {
    StreamMessage* head = nullptr;
    StreamMessage* tail = nullptr;
    uint32_t count = 0;
    uint64_t bytes = 0;

    MessageList() = default;
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;
    ~MessageList() { clear(); }

    bool empty() const { return head == nullptr; }
    void pushBack(StreamMessage* m);
    StreamMessage* popFront();
    // Unlinks the first message the predicate accepts; null when none.
    template <class Pred>
    StreamMessage* takeFirst(Pred accept);
    // Releases every message.
    void clear();
};

// Bounds of a list that a peer fills: past either, the oldest messages go.
struct MessageListBounds {
    uint32_t maxMessages = 1024;
    uint64_t maxBytes = uint64_t(64) << 20;
};

// With a limit other than -1, when the list holds at least `limit`
// messages and dropCount is positive, dropCount messages are released from
// the head; then the message goes to the tail. Answers the count dropped.
uint32_t appendWithLimit(MessageList& list, StreamMessage* message, int32_t limit, int32_t dropCount);
// Drops from the head until the list is within the bounds; the newest
// message stays. Answers the count dropped.
uint32_t trimToBounds(MessageList& list, const MessageListBounds& bounds);

} // namespace player

#include "player/net/rtmp/MessageList-inline.h"

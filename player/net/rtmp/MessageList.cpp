#include "player/net/rtmp/MessageList.h"

#include "player/media/StreamMessage.h"

namespace player {

void MessageList::pushBack(StreamMessage* m) {
    m->next = nullptr;
    (tail ? tail->next : head) = m;
    tail = m;
    ++count;
    bytes += m->payloadLength();
}

StreamMessage* MessageList::popFront() {
    StreamMessage* m = head;
    if (!m) return nullptr;
    head = m->next;
    if (!head) tail = nullptr;
    m->next = nullptr;
    --count;
    bytes -= m->payloadLength();
    return m;
}

void MessageList::clear() {
    while (StreamMessage* m = popFront()) delete m;
}

uint32_t appendWithLimit(MessageList& list, StreamMessage* message, int32_t limit, int32_t dropCount) {
    uint32_t dropped = 0;
    if (limit != -1 && list.count >= uint32_t(limit) && dropCount > 0) {
        for (int32_t i = 0; i < dropCount && !list.empty(); ++i, ++dropped) delete list.popFront();
    }
    list.pushBack(message);
    return dropped;
}

uint32_t trimToBounds(MessageList& list, const MessageListBounds& bounds) {
    uint32_t dropped = 0;
    while (list.head != list.tail && (list.count > bounds.maxMessages || list.bytes > bounds.maxBytes)) {
        delete list.popFront();
        ++dropped;
    }
    return dropped;
}

} // namespace player

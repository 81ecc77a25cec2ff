#pragma once

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageList.h"

namespace player {

template <class Pred>
StreamMessage* MessageList::takeFirst(Pred accept) {
    StreamMessage* before = nullptr;
    for (StreamMessage* m = head; m; before = m, m = m->next) {
        if (!accept(m)) continue;
        (before ? before->next : head) = m->next;
        if (tail == m) tail = before;
        m->next = nullptr;
        --count;
        bytes -= m->payloadLength();
        return m;
    }
    return nullptr;
}

} // namespace player

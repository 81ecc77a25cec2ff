// One lane of stream messages, oldest first, linked forward through each
// message's next link and back through next2; the buffers of a stream keep
// one per media kind. Not locked: its owner's lock guards it.
#pragma once

#include <cstdint>

#include "player/media/StreamMessage.h"

namespace player {

struct MessageLane {
    StreamMessage* head = nullptr;
    StreamMessage* tail = nullptr;
    // Payload bytes of the lane's messages.
    uint64_t payloadBytes = 0;

    bool empty() const { return head == nullptr; }
    void append(StreamMessage* m) {
        m->next = nullptr;
        m->next2 = tail;
        if (tail)
            tail->next = m;
        else
            head = m;
        tail = m;
        payloadBytes += m->payloadLength();
    }
    StreamMessage* pop() {
        StreamMessage* m = head;
        if (!m) return nullptr;
        head = m->next;
        if (head)
            head->next2 = nullptr;
        else
            tail = nullptr;
        m->next = m->next2 = nullptr;
        payloadBytes -= m->payloadLength();
        return m;
    }
    void clear() {
        while (StreamMessage* m = pop()) delete m;
    }
    // The tail's timestamp minus the head's; 1 when they are equal or the
    // head's is unknown; 0 for an empty lane.
    double span() const {
        if (!head) return 0;
        const uint32_t first = head->timestamp(), last = tail->timestamp();
        if (first == last || first == 0xFFFFFFFFu) return 1;
        return double(last) - double(first);
    }
    double bytes() const { return double(payloadBytes); }
};

// What the lanes of one buffer hold at most: past it the oldest messages
// of the lane that grows go (nothing takes them while no decoder reads).
constexpr uint64_t kMaxLaneBytes = 64u << 20;

// The span over several lanes: 0 when all are empty, 1 when the oldest
// head and the newest tail carry one time, else newest minus oldest.
inline uint32_t spanOfLanes(const MessageLane* lanes, int count) {
    bool any = false;
    uint32_t oldest = 0xFFFFFFFFu, newest = 0;
    for (int i = 0; i < count; ++i) {
        if (lanes[i].empty()) continue;
        any = true;
        if (lanes[i].head->timestamp() < oldest) oldest = lanes[i].head->timestamp();
        if (lanes[i].tail->timestamp() > newest) newest = lanes[i].tail->timestamp();
    }
    if (!any) return 0;
    if (oldest == newest) return 1;
    return newest > oldest ? newest - oldest : 0;
}

} // namespace player

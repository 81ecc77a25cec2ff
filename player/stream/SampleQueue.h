// A queue of decode units between the stream's decode side and a decoder,
// oldest at the front, with its nodes recycled through a pool. The lock is
// held for each whole operation.
#pragma once

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"
#include "player/stream/MediaComponent.h"
#include "player/stream/PointerArray.h"

namespace player {

class SampleQueue {
public:
    SampleQueue() = default;
    ~SampleQueue();
    SampleQueue(const SampleQueue&) = delete;
    SampleQueue& operator=(const SampleQueue&) = delete;

    void push(DecodeUnit* unit);
    DecodeUnit* popFront();
    // The unit due at stream time t: a late queue jumps to the newest due
    // key frame, releasing what lies before it (counted in dropped).
    DecodeUnit* popForDecode(int32_t t, int32_t* dropped);
    // Releases every unit; with keepFormat the first format change stays.
    void flush(bool keepFormat);
    int32_t span();
    int32_t bytes();
    bool empty() {
        CriticalSectionGuard guard(lock_);
        return front_ == nullptr;
    }
    uint32_t pooledNodes() {
        CriticalSectionGuard guard(lock_);
        return pool_.count();
    }

private:
    struct Node {
        DecodeUnit* unit;
        Node* older;
        Node* newer;
    };
    Node* takeNode();
    // Unlinks the node, returns it to the pool and answers its unit.
    DecodeUnit* unlink(Node* node);

    Node* front_ = nullptr;
    Node* back_ = nullptr;
    int32_t bytes_ = 0;
    PointerArray<Node*> pool_;
    PlatformCriticalSection lock_;
};

} // namespace player

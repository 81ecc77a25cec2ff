#include "player/stream/SampleQueue.h"

namespace player {

SampleQueue::~SampleQueue() {
    flush(false);
    while (pool_.count()) delete pool_.removeLast();
}

SampleQueue::Node* SampleQueue::takeNode() {
    if (pool_.count()) return pool_.removeLast();
    return new Node{nullptr, nullptr, nullptr};
}

DecodeUnit* SampleQueue::unlink(Node* node) {
    if (node->older)
        node->older->newer = node->newer;
    else
        front_ = node->newer;
    if (node->newer)
        node->newer->older = node->older;
    else
        back_ = node->older;
    DecodeUnit* unit = node->unit;
    bytes_ -= unit->size;
    *node = Node{nullptr, nullptr, nullptr};
    pool_.append(node);
    return unit;
}

void SampleQueue::push(DecodeUnit* unit) {
    if (!unit) return;
    CriticalSectionGuard guard(lock_);
    Node* node = takeNode();
    *node = Node{unit, back_, nullptr};
    if (back_)
        back_->newer = node;
    else
        front_ = node;
    back_ = node;
    bytes_ += unit->size;
}

DecodeUnit* SampleQueue::popFront() {
    CriticalSectionGuard guard(lock_);
    return front_ ? unlink(front_) : nullptr;
}

DecodeUnit* SampleQueue::popForDecode(int32_t t, int32_t* dropped) {
    CriticalSectionGuard guard(lock_);
    if (!front_) return nullptr;
    Node* stop = front_;
    while (stop != back_ && stop->unit->frameClass != DecodeUnit::kNeedsNoKey && stop->unit->timeMs < t)
        stop = stop->newer;
    Node* candidate = stop->unit->timeMs <= t || !stop->older ? stop : stop->older;
    if (candidate->unit->frameClass != DecodeUnit::kNeedsNoKey)
        while (candidate != front_ && candidate->unit->frameClass != DecodeUnit::kKeyFrame)
            candidate = candidate->older;
    while (front_ != candidate) {
        unlink(front_)->release();
        if (dropped) ++*dropped;
    }
    return unlink(candidate);
}

void SampleQueue::flush(bool keepFormat) {
    CriticalSectionGuard guard(lock_);
    bool kept = false;
    for (Node* node = front_; node;) {
        Node* newer = node->newer;
        if (keepFormat && !kept && node->unit->isFormatChange())
            kept = true;
        else
            unlink(node)->release();
        node = newer;
    }
}

int32_t SampleQueue::span() {
    CriticalSectionGuard guard(lock_);
    return front_ ? back_->unit->timeMs - front_->unit->timeMs : 0;
}

int32_t SampleQueue::bytes() {
    CriticalSectionGuard guard(lock_);
    return bytes_;
}

} // namespace player

#include "player/net/rtmp/NetEventQueue.h"

namespace player {

NetEventRecord::~NetEventRecord() {
    for (ScriptAtom& value : keyValues) ScriptAtom::release(&value);
}

void NetEventQueue::append(NetEventRecord* record) {
    record->next = nullptr;
    if (tail_)
        tail_->next = record;
    else
        head_ = record;
    tail_ = record;
}

void NetEventQueue::uncount(const NetEventRecord* record) {
    if (!record->droppable) return;
    --droppableRecords_;
    droppableBytes_ -= record->data.size();
}

void NetEventQueue::push(NetEventRecord* record) {
    if (!record) return;
    record->droppable = false;
    CriticalSectionGuard guard(lock_);
    append(record);
}

bool NetEventQueue::pushDroppable(NetEventRecord* record) {
    if (!record) return false;
    {
        CriticalSectionGuard guard(lock_);
        if (droppableRecords_ < kMaxDroppableRecords &&
            droppableBytes_ + record->data.size() <= kMaxDroppableBytes) {
            record->droppable = true;
            ++droppableRecords_;
            droppableBytes_ += record->data.size();
            append(record);
            return true;
        }
        ++dropped_;
    }
    delete record;
    return false;
}

uint64_t NetEventQueue::dropped() {
    CriticalSectionGuard guard(lock_);
    return dropped_;
}

NetEventRecord* NetEventQueue::pop() {
    CriticalSectionGuard guard(lock_);
    NetEventRecord* record = head_;
    if (!record) return nullptr;
    head_ = record->next;
    if (!head_) tail_ = nullptr;
    record->next = nullptr;
    uncount(record);
    return record;
}

void NetEventQueue::clear() {
    NetEventRecord* chain;
    {
        CriticalSectionGuard guard(lock_);
        chain = head_;
        head_ = tail_ = nullptr;
        droppableRecords_ = 0;
        droppableBytes_ = 0;
    }
    while (NetEventRecord* record = chain) {
        chain = record->next;
        delete record;
    }
}

bool NetEventQueue::empty() {
    CriticalSectionGuard guard(lock_);
    return head_ == nullptr;
}

} // namespace player

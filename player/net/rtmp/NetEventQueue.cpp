#include "player/net/rtmp/NetEventQueue.h"

namespace player {

NetEventRecord::~NetEventRecord() {
    for (ScriptAtom& value : keyValues) ScriptAtom::release(&value);
}

void NetEventQueue::push(NetEventRecord* record) {
    if (!record) return;
    record->next = nullptr;
    CriticalSectionGuard guard(lock_);
    if (tail_)
        tail_->next = record;
    else
        head_ = record;
    tail_ = record;
}

NetEventRecord* NetEventQueue::pop() {
    CriticalSectionGuard guard(lock_);
    NetEventRecord* record = head_;
    if (!record) return nullptr;
    head_ = record->next;
    if (!head_) tail_ = nullptr;
    record->next = nullptr;
    return record;
}

void NetEventQueue::clear() {
    NetEventRecord* chain;
    {
        CriticalSectionGuard guard(lock_);
        chain = head_;
        head_ = tail_ = nullptr;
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

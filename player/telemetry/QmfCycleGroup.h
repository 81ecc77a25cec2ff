// Containers that refer to each other in a cycle share one reference count:
// the references from outside the group. When it reaches zero every member
// is destroyed and freed together; references between members are not
// counted, and releasing them while the group is destroyed does nothing.
#pragma once

#include <cstdint>

#include "player/telemetry/QmfObject.h"

namespace player {

class QmfCycleGroup {
public:
    QmfCycleGroup() = default;
    QmfCycleGroup(const QmfCycleGroup&) = delete;
    QmfCycleGroup& operator=(const QmfCycleGroup&) = delete;

    // The member's own count joins the group's.
    void add(QmfCounted* member) {
        member->group_ = this;
        member->groupNext_ = members_;
        members_ = member;
        count_ += member->count_;
        ++size_;
    }
    // Takes out the references members hold on each other; a group that no
    // longer has any outside reference is destroyed at once.
    void close(int32_t internalReferences) {
        count_ -= internalReferences;
        if (count_ <= 0) destroyAll();
    }
    void retain() { ++count_; }
    void release() {
        if (destroying_) return;
        if (--count_ == 0) destroyAll();
    }
    int32_t referenceCount() const { return count_; }
    int32_t size() const { return size_; }
    template <class Fn>
    void forEachMember(Fn&& fn) const {
        for (const QmfCounted* member = members_; member; member = member->groupNext_) fn(member);
    }

private:
    // Every member first lets go of what it holds (releases of members are
    // no-ops now), then each is deleted.
    void destroyAll() {
        destroying_ = true;
        for (QmfCounted* member = members_; member; member = member->groupNext_) member->releaseContents();
        for (QmfCounted* member = members_; member;) {
            QmfCounted* next = member->groupNext_;
            delete member;
            member = next;
        }
        delete this;
    }

    QmfCounted* members_ = nullptr;
    int32_t count_ = 0;
    int32_t size_ = 0;
    bool destroying_ = false;
};

} // namespace player

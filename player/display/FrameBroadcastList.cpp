#include "player/display/FrameBroadcastList.h"

#include <algorithm>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "gc/GCWeakRef.h"

namespace player {

namespace {
void* broadcastReferent(const HXgc::GCWeakRef* ref) {
    return ref ? ref->referent() : nullptr;
}
} // namespace

bool FrameBroadcastList::contains(const void* object) const {
    if (!object) return false;
    for (const HXgc::GCWeakRef* ref : entries_)
        if (broadcastReferent(ref) == object) return true;
    return false;
}

void FrameBroadcastList::add(void* object) {
    if (!object || contains(object)) return;
    HXgc::GCWeakRef* ref = HXgc::GC::weakRefFor(object);
    entries_.push_back(ref);
    // The list's owner may have been traced in this cycle already; a new
    // reference is traced from it all the same, or it would be freed with an
    // object that dies in the cycle while the entry still names it.
    HXgc::memberBarrier(this, ref);
}

void FrameBroadcastList::remove(const void* object) {
    if (!object) return;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (broadcastReferent(*it) == object) {
            entries_.erase(it);
            return;
        }
}

void FrameBroadcastList::copyLive(std::vector<void*>& out) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const HXgc::GCWeakRef* ref) { return !broadcastReferent(ref); }),
                   entries_.end());
    out.reserve(out.size() + entries_.size());
    for (const HXgc::GCWeakRef* ref : entries_) out.push_back(broadcastReferent(ref));
}

void FrameBroadcastList::trace(HXgc::GC* gc) const {
    for (HXgc::GCWeakRef* ref : entries_) gc->tracePointer(ref);
}

} // namespace player

#include "player/display/RenderListenerRegistry.h"

#include <algorithm>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

namespace player {

void* RenderListenerRegistry::Entry::referent() const {
    return object ? object->referent() : nullptr;
}

int32_t RenderListenerRegistry::find(const void* object, const SecurityContext* context) const {
    for (size_t i = 0; i < entries_.size(); i++)
        if (entries_[i].context == context && object && entries_[i].referent() == object) return int32_t(i);
    return -1;
}

void RenderListenerRegistry::add(void* object, SecurityContext* context, int32_t contentVersion) {
    if (!object) return;
    const int32_t at = find(object, context);
    if (at >= 0) {
        if (contentVersion >= kCountingVersion) entries_[size_t(at)].count++;
        return;
    }
    entries_.push_back(Entry{HXgc::GC::weakRefFor(object), context, 1});
}

void RenderListenerRegistry::remove(const void* object, const SecurityContext* context,
                                    int32_t contentVersion) {
    const int32_t at = find(object, context);
    if (at < 0) return;
    Entry& entry = entries_[size_t(at)];
    if (contentVersion >= kCountingVersion && entry.count > 1) {
        entry.count--;
        return;
    }
    entries_.erase(entries_.begin() + at);
}

void RenderListenerRegistry::copyLive(std::vector<Entry>& out) {
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.referent(); }),
        entries_.end());
    out.reserve(out.size() + entries_.size());
    out.insert(out.end(), entries_.begin(), entries_.end());
}

void RenderListenerRegistry::trace(HXgc::GC* gc) const {
    for (const Entry& e : entries_) gc->tracePointer(e.object);
}

} // namespace player

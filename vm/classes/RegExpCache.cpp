#include "vm/classes/RegExpCache.h"

#include <new>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

void RegExpCache::Entry::empty() {
    source.clear();
    flags.clear();
    compiled.clear();
    stamp = 0;
    uses = 0;
    options = 0;
    global = hasNamedGroups = false;
}

RegExpCache* RegExpCache::of(QvmCore* core) {
    if (HXgc::GCTraceableBase* mine = core->extension(QvmCore::Extension::kRegExpCache))
        return static_cast<RegExpCache*>(mine);
    void* p = core->gc()->allocate(sizeof(RegExpCache), HXgc::GC::kZero | HXgc::GC::kFinalize |
                                                            HXgc::GC::kContainsPointers | HXgc::GC::kExact);
    auto* made = new (p) RegExpCache();
    core->setExtension(QvmCore::Extension::kRegExpCache, made);
    return made;
}

RegExpCache::Entry* RegExpCache::lookup(String* source, String* flags, bool* found) {
    *found = false;
    if (disabled_) return nullptr;
    int victim = 0;
    for (int i = 0; i < kEntries; ++i) {
        Entry& e = entries_[i];
        if (e.source.get() == source && e.flags.get() == flags && e.compiled) {
            e.stamp = ++clock_;
            e.uses += 1;
            *found = true;
            return &e;
        }
        if (e.stamp < entries_[victim].stamp) victim = i;
    }
    Entry& v = entries_[victim];
    if (v.uses == 1)
        evictedOnce_ += 1;
    else if (v.uses >= 2)
        evictedReuses_ += v.uses - 1;
    if (clock_ > 1000 && evictedOnce_ > 10 * evictedReuses_) disabled_ = true;
    v.empty();
    v.stamp = ++clock_;
    v.uses = 1;
    return &v;
}

void RegExpCache::clear() {
    for (Entry& e : entries_) e.empty();
    clock_ = evictedOnce_ = evictedReuses_ = 0;
    disabled_ = false;
}

bool RegExpCache::gcTrace(HXgc::GC* gc, size_t) {
    for (const Entry& e : entries_) {
        e.source.trace(gc);
        e.flags.trace(gc);
        e.compiled.trace(gc);
    }
    regExpClass_.trace(gc);
    return false;
}

} // namespace qvmplus
